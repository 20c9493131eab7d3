// Resources found by type and name.
#include "platform/Resources.h"

#include <gtest/gtest.h>

namespace {

TEST(Resources, ProgramWithoutTableFindsNothingUntilOneIsAdded) {
  // Test programs are linked without the resource table of the updater.
  EXPECT_FALSE(FindProgramResource("SP", "CHUANMETA").has_value());

  AddResource("SP", "CHUANMETA", {1, 2, 3});
  const auto found = FindProgramResource("SP", "CHUANMETA");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(std::vector<uint8_t>(found->begin(), found->end()), (std::vector<uint8_t>{1, 2, 3}));
  // Type and name compare exactly.
  EXPECT_FALSE(FindProgramResource("sp", "CHUANMETA").has_value());
  EXPECT_FALSE(FindProgramResource("SP", "CHUANMETA.E2").has_value());
  EXPECT_FALSE(FindProgramResource("RCDATA", "CHUANMETA").has_value());

  AddResource("SP", "CHUANMETA", {});
  ASSERT_TRUE(FindProgramResource("SP", "CHUANMETA").has_value());
  EXPECT_TRUE(FindProgramResource("SP", "CHUANMETA")->empty());
  RemoveResource("SP", "CHUANMETA");
  EXPECT_FALSE(FindProgramResource("SP", "CHUANMETA").has_value());
}

}  // namespace
