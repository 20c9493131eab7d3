// The closing extraction step on a real database: the bodies the extraction
// reads are parsed and the uses they hold become dependencies.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/extract/IBExtractFixture.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/script/dbcIBExParser.h"
#include "platform/StrUtils.h"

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

// A trigger read from a script is the trigger a catalogue holds: table,
// database and DDL triggers of every event shape give the same text (their
// type decoded from the words the script has).
TEST(ParseBodiesStep, TriggersOfAScriptAreThoseOfTheCatalogue) {
  const std::string script =
      "CREATE TABLE T1 (ID INTEGER);\n"
      "SET TERM ^ ;\n"
      "CREATE TRIGGER T1_BI FOR T1 ACTIVE BEFORE INSERT POSITION 0 AS BEGIN END^\n"
      "CREATE TRIGGER T1_AUD FOR T1 INACTIVE AFTER UPDATE OR DELETE POSITION 3 AS BEGIN END^\n"
      "CREATE TRIGGER T1_ALL ACTIVE BEFORE INSERT OR UPDATE OR DELETE ON T1 AS BEGIN END^\n"
      "CREATE TRIGGER TR_CONNECT ACTIVE ON CONNECT POSITION 1 AS BEGIN END^\n"
      "CREATE TRIGGER TR_ROLLBACK INACTIVE ON TRANSACTION ROLLBACK AS BEGIN END^\n"
      "CREATE TRIGGER TR_DDL ACTIVE BEFORE CREATE TABLE OR ALTER TABLE POSITION 2 AS BEGIN END^\n"
      "CREATE TRIGGER TR_ANY INACTIVE AFTER ANY DDL STATEMENT AS BEGIN END^\n"
      "CREATE TRIGGER TR_PKG after create package body or drop mapping AS BEGIN END^\n"
      "SET TERM ; ^\n";
  ExtractRig rig;
  ASSERT_TRUE(rig.Run(script)) << (rig.ev.errors.empty() ? "" : rig.ev.errors.front());

  TObjs parsed;
  parsed.SetDatabaseType(dbInterBase);
  parsed.IBServerOptions().Assign(&rig.objs().IBServerOptions());
  TIbExParser p;
  p.IBServerOptions().Assign(&rig.objs().IBServerOptions());
  std::vector<std::string> errors;
  p.SetOnErrorMessage([&errors](TObject*, const std::string& t) { errors.push_back(t); });
  TStringList lines;
  lines.SetText(script);
  p.ParseScript(lines, &parsed);
  EXPECT_TRUE(errors.empty()) << errors.front();

  ASSERT_EQ(rig.objs().Trg.Count(), 8);
  for (TTrgData* fromCatalogue : rig.objs().Trg) {
    TTrgData* fromScript = parsed.GetTrigger(fromCatalogue->ObjName());
    ASSERT_NE(fromScript, nullptr) << fromCatalogue->ObjName();
    EXPECT_EQ(fromScript->Typ, fromCatalogue->Typ) << fromCatalogue->ObjName();
    EXPECT_EQ(fromScript->EventType, fromCatalogue->EventType) << fromCatalogue->ObjName();
    EXPECT_EQ(fromScript->OwnName(), fromCatalogue->OwnName()) << fromCatalogue->ObjName();
    // The bodies are the same text; the catalogue keeps it as written.
    EXPECT_EQ(upz::Trim(fromScript->EmptyDef()), upz::Trim(fromCatalogue->EmptyDef()))
        << fromCatalogue->ObjName();
  }
}

// The bodies of a Firebird 3 catalogue are read with Firebird 3's words
// (ROWS, X'..'), not those of the options' default version: they are parsed,
// no warning, what they use found by the parser.
TEST(ParseBodiesStep, BodiesAreReadInTheLanguageOfTheirServer) {
  ExtractRig rig;
  ASSERT_TRUE(
      rig.Run("CREATE TABLE T (ID INTEGER, QTY INTEGER, B CHAR(2) CHARACTER SET OCTETS);\n"
              "SET TERM ^;\n"
              "CREATE PROCEDURE P RETURNS (X INTEGER) AS BEGIN SELECT QTY FROM T WHERE B = "
              "X'00FF' ROWS 1 INTO :X; END^\n"
              "SET TERM ;^\n"))
      << (rig.ev.errors.empty() ? "" : rig.ev.errors.front());
  for (const auto& m : rig.ext.MsgManager()->Messages()) ADD_FAILURE() << m->Msg;
  TDbObj* p = rig.objs().GetProcedure("P");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Uses(p), (std::vector<std::string>{"T", "T.B", "T.QTY"}));
}

// A body nested deeper than the parser reads, which Firebird takes, does not
// stop the extraction: each such object is said once, as a warning naming it
// and the parse error, and what it uses is what the server recorded.
TEST(ParseBodiesStep, UnreadableBodiesTakeWhatTheyUseFromTheServer) {
  auto deep = [](const std::string& x) {
    return std::string(3000, '(') + x + std::string(3000, ')');
  };
  ExtractRig rig;
  ASSERT_TRUE(
      rig.Run("CREATE TABLE T (ID INTEGER NOT NULL, QTY INTEGER, NAME VARCHAR(10));\n"
              "CREATE SEQUENCE G;\n"
              "CREATE EXCEPTION E 'x';\n"
              "CREATE VIEW V (A, B) AS SELECT " +
              deep("QTY") +
              ", NAME FROM T;\n"
              "ALTER TABLE T ADD CONSTRAINT CHK CHECK (" +
              deep("QTY") +
              " > -1);\n"
              "SET TERM ^;\n"
              "CREATE PROCEDURE P AS DECLARE X INTEGER; BEGIN SELECT " +
              deep("QTY") +
              " FROM T ROWS 1 INTO :X; X = GEN_ID(G, 1); IF (X < 0) THEN EXCEPTION E; END^\n"
              "CREATE TRIGGER TR FOR T BEFORE INSERT AS BEGIN NEW.ID = " +
              deep("NEW.QTY") +
              "; END^\n"
              "SET TERM ;^\n"))
      << (rig.ev.errors.empty() ? "" : rig.ev.errors.front());
  EXPECT_TRUE(rig.ev.errors.empty()) << rig.ev.errors.front();
  EXPECT_FALSE(rig.ext.MsgManager()->IsErr());

  struct TUnread {
    TDbObj* Obj;
    std::string Warning;  // how its warning begins
    std::vector<std::string> Uses;
  };
  TCustomObjs& o = rig.objs();
  TCtrData* chk = nullptr;
  for (TCtrData* c : o.Ctr)
    if (c->ObjName() == "CHK") chk = c;
  const std::vector<TUnread> table = {
      {o.GetView("V"), "View V: Nesting too deep", {"T", "T.NAME", "T.QTY"}},
      {o.GetProcedure("P"), "Procedure P: Nesting too deep", {"E", "G", "T", "T.QTY"}},
      {o.GetTrigger("TR"), "Trigger TR: Nesting too deep", {"T.ID", "T.QTY"}},
      {chk, "Check-constraint CHK: Nesting too deep", {"T", "T.QTY"}}};
  for (const TUnread& u : table) {
    ASSERT_NE(u.Obj, nullptr) << u.Warning;
    int said = 0;
    for (const auto& m : rig.ext.MsgManager()->Messages())
      if (m->Obj == u.Obj) {
        ++said;
        EXPECT_EQ(m->MsgType, mt_Wrn);
        EXPECT_TRUE(m->Msg.starts_with(u.Warning)) << m->Msg;
      }
    EXPECT_EQ(said, 1) << u.Warning;
    std::vector<std::string> uses = Uses(u.Obj);
    uses.erase(std::unique(uses.begin(), uses.end()), uses.end());
    EXPECT_EQ(uses, u.Uses) << u.Warning;
  }
}

}  // namespace
