// The closing extraction step on a real database: the bodies the extraction
// reads are parsed and the uses they hold become dependencies.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/extract/IBExtractFixture.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Tbl.h"

namespace {

std::vector<std::string> Uses(const TDbObj* o) {
  std::vector<std::string> u;
  for (const TDependObj* e : o->UseOf()) {
    auto* f = dynamic_cast<TFldData*>(e->Obj);
    u.push_back(f ? f->OwnName + "." + f->ObjName() : e->Obj->ObjName());
  }
  std::sort(u.begin(), u.end());
  return u;
}

// A computed column depends on the columns of its table that it reads, a
// column typed by a domain on the domain; the step logs both of its lines.
TEST(ParseBodiesStep, ComputedColumnsAndDomainsOfARealDatabase) {
  ExtractRig rig;
  ASSERT_TRUE(
      rig.Run("CREATE DOMAIN D_QTY AS INTEGER DEFAULT 0 CHECK (VALUE >= 0);\n"
              "CREATE TABLE ORDERS (ID INTEGER NOT NULL, PRICE NUMERIC(15,2), QTY D_QTY,\n"
              "  \"Note\" VARCHAR(10),\n"
              "  TOTAL COMPUTED BY (PRICE * QTY),\n"
              "  LABEL COMPUTED BY (\"Note\" || ' ' || ID));\n"))
      << (rig.ev.errors.empty() ? "" : rig.ev.errors.front());
  EXPECT_TRUE(rig.ev.errors.empty()) << rig.ev.errors.front();
  TTblData* t = rig.objs().GetTable("ORDERS");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Uses(t->FieldByName("TOTAL")),
            (std::vector<std::string>{"ORDERS.PRICE", "ORDERS.QTY"}));
  EXPECT_EQ(Uses(t->FieldByName("LABEL")), (std::vector<std::string>{"ORDERS.ID", "ORDERS.Note"}));
  EXPECT_EQ(Uses(t->FieldByName("QTY")), (std::vector<std::string>{"D_QTY"}));
  auto& logs = rig.ev.logs;
  auto parsing = std::find(logs.begin(), logs.end(), "Parsing bodies...");
  auto linking = std::find(logs.begin(), logs.end(), "Linking dependencies...");
  ASSERT_NE(parsing, logs.end());
  ASSERT_NE(linking, logs.end());
  EXPECT_LT(parsing, linking);
  EXPECT_FALSE(rig.ext.MsgManager()->IsErr());
}

}  // namespace
