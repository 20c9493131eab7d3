// The updater window's two buttons, hidden as laid out: "Quay ra" closes the
// window. ("Cập nhật" starts a whole run; the end-to-end tests cover the run.)
#include <gtest/gtest.h>

#include "app/upZEM10F.h"

namespace {

TEST(UpdaterButtons, QuayRaClosesTheWindowAndBothStayHidden) {
  TUpZem10Form form;
  EXPECT_EQ(form.Button1.Caption, "Quay ra");
  EXPECT_EQ(form.Button2.Caption, "Cập nhật");
  EXPECT_FALSE(form.Button1.Visible);
  EXPECT_FALSE(form.Button2.Visible);
  EXPECT_EQ(form.Button1.Parent(), &form.Panel1);
  ASSERT_FALSE(form.Closed());
  form.Button1.Click();
  EXPECT_TRUE(form.Closed());
}

}  // namespace
