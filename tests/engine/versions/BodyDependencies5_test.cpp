// Bodies in the language of Firebird 4.0 and 5.0, made on a private 5.0
// server and extracted from it: what the body parser finds each of them to
// use is what the server recorded in RDB$DEPENDENCIES.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/access/dbcConnection_FIB.h"
#include "engine/extract/dbcIBDatabaseExtract.h"
#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "platform/FbAccess.h"
#include "platform/StrUtils.h"
#include "support/fbtest.h"

namespace {

using Set = std::set<std::string>;

const char* const kSchema =
    "CREATE DOMAIN D_MONEY AS NUMERIC(15,2);\n"
    "CREATE TABLE T1 (ID INTEGER, F1 INTEGER, PRICE D_MONEY, QTY INTEGER, NAME VARCHAR(20));\n"
    "CREATE TABLE T2 (ID INTEGER, F2 INTEGER, T1_ID INTEGER);\n"
    "CREATE SEQUENCE G_ID;\n"
    "CREATE EXCEPTION E1 'x';\n"
    "COMMIT;\n";

struct TServerCase {
  const char* Name;  // the object made, a view, procedure, function or trigger
  const char* Ddl;   // its CREATE statement, ended by "^"
};

// One body for each shape of the 4.0/5.0 language that uses something.
const TServerCase kCases[] = {
    {"V_LATERAL",
     "CREATE VIEW V_LATERAL AS SELECT A.ID, L.M FROM T1 A CROSS JOIN LATERAL (SELECT MAX(F2) M "
     "FROM T2 WHERE T2.T1_ID = A.ID) L^"},
    {"V_LATERAL_LEFT",
     "CREATE VIEW V_LATERAL_LEFT AS SELECT A.ID, L.M FROM T1 A LEFT JOIN LATERAL (SELECT F2 M "
     "FROM T2 WHERE T2.T1_ID = A.ID ROWS 1) L ON TRUE^"},
    {"V_FRAMES",
     "CREATE VIEW V_FRAMES AS SELECT SUM(QTY) OVER (PARTITION BY NAME ORDER BY ID ROWS BETWEEN "
     "UNBOUNDED PRECEDING AND CURRENT ROW) S, AVG(PRICE) OVER (ORDER BY ID RANGE BETWEEN 1 "
     "PRECEDING AND 2 FOLLOWING) A FROM T1^"},
    {"V_WINDOW",
     "CREATE VIEW V_WINDOW AS SELECT SUM(QTY) OVER W S, NTH_VALUE(NAME, 2) FROM LAST OVER W NV "
     "FROM T1 WINDOW W AS (PARTITION BY F1 ORDER BY ID)^"},
    {"P_SKIP_LOCKED",
     "CREATE PROCEDURE P_SKIP_LOCKED RETURNS (X INTEGER) AS BEGIN FOR SELECT ID FROM T1 WITH "
     "LOCK SKIP LOCKED INTO :X DO SUSPEND; UPDATE T2 SET F2 = 0 ROWS 10 SKIP LOCKED; DELETE FROM "
     "T2 WHERE ID = 1 SKIP LOCKED; END^"},
    {"P_MERGE",
     "CREATE PROCEDURE P_MERGE AS BEGIN MERGE INTO T2 D USING T1 S ON D.ID = S.ID WHEN MATCHED "
     "THEN UPDATE SET F2 = S.QTY WHEN NOT MATCHED BY TARGET THEN INSERT (ID) VALUES (S.ID) WHEN "
     "NOT MATCHED BY SOURCE AND D.F2 = 0 THEN DELETE WHEN NOT MATCHED BY SOURCE THEN UPDATE SET "
     "T1_ID = NULL; END^"},
    {"P_RETURNING",
     "CREATE PROCEDURE P_RETURNING RETURNS (X INTEGER, Y INTEGER, Z INTEGER) AS BEGIN UPDATE T2 "
     "SET F2 = 1 WHERE ID = 1 RETURNING OLD.* INTO :X, :Y, :Z; INSERT INTO T2 DEFAULT VALUES "
     "RETURNING * INTO X, Y, Z; END^"},
    {"P_SUBROUTINES",
     "CREATE PROCEDURE P_SUBROUTINES RETURNS (R INTEGER) AS DECLARE FUNCTION SUBF (X INTEGER) "
     "RETURNS INTEGER AS BEGIN RETURN X + GEN_ID(G_ID, 1); END DECLARE PROCEDURE SUBP (X "
     "INTEGER) RETURNS (Y INTEGER) AS BEGIN SELECT QTY FROM T1 WHERE ID = :X INTO :Y; IF (Y IS "
     "NULL) THEN EXCEPTION E1; SUSPEND; END BEGIN R = SUBF(1); SELECT Y FROM SUBP(2) INTO :R; "
     "END^"},
    {"P_BUILTINS",
     "CREATE PROCEDURE P_BUILTINS RETURNS (S VARCHAR(200)) AS DECLARE TZ TIMESTAMP WITH TIME "
     "ZONE; DECLARE DF DECFLOAT(34); DECLARE I INT128 = 170141183460469231731687303715884105727; "
     "DECLARE B VARBINARY(16); BEGIN SELECT FIRST_DAY(OF MONTH FROM CURRENT_DATE) || "
     "CRYPT_HASH(NAME USING SHA256) || HASH(NAME USING CRC32) || LPAD(NAME, 30) FROM T1 ROWS 1 "
     "INTO :S; TZ = CURRENT_TIMESTAMP AT TIME ZONE 'UTC'; TZ = TZ AT LOCAL; DF = "
     "QUANTIZE((SELECT MAX(PRICE) FROM T1), 0.01); B = CAST(S AS VARBINARY(16)); S = "
     "ENCRYPT('abc' USING AES MODE OFB KEY '0123456701234567' IV '0123456701234567') || "
     "EXTRACT(TIMEZONE_HOUR FROM TZ); END^"},
    {"F_INVOKER",
     "CREATE FUNCTION F_INVOKER (A INTEGER) RETURNS INTEGER SQL SECURITY INVOKER AS BEGIN "
     "RETURN (SELECT COUNT(*) FROM T2 WHERE T1_ID = :A); END^"},
    {"TR_DEFINER",
     "CREATE TRIGGER TR_DEFINER FOR T1 BEFORE INSERT SQL SECURITY DEFINER AS DECLARE FUNCTION "
     "SUBF (X INTEGER) RETURNS INTEGER AS BEGIN RETURN X + GEN_ID(G_ID, 1); END BEGIN NEW.ID = "
     "SUBF(1); SELECT MAX(F2) FROM T2 INTO NEW.F1; END^"},
};

// "name" for an object, "name.field" for a column of a table or view.
Set ParserUses(const TDbObj* o, Set* domains) {
  Set u;
  for (const TDependObj* e : o->UseOf()) {
    if (auto* f = dynamic_cast<TFldData*>(e->Obj)) {
      u.insert(f->OwnName + "." + f->ObjName());
    } else {
      u.insert(e->Obj->ObjName());
      if (dynamic_cast<TDmnData*>(e->Obj)) domains->insert(e->Obj->ObjName());
    }
  }
  return u;
}

TEST(BodyDependencies5, ParserFindsWhatTheServerRecords) {
  UPZ_REQUIRE_VERSION_SERVER(srv, 5);
  fbtest::NoEnvCredentials noEnvCredentials;
  fbtest::ServerDatabase db(srv);
  std::string script = kSchema;
  script += "SET TERM ^ ;\n";
  for (const TServerCase& c : kCases) script += std::string(c.Ddl) + "\n";
  script += "SET TERM ; ^\n";
  ASSERT_TRUE(db.RunScript(script));

  // What the server recorded, by dependent: the kinds of object the model
  // links (no character sets or collations).
  std::map<std::string, Set> server;
  {
    fbtest::ServerQuery s(db);
    TFbDataSet& q = s.q;
    q.SetSQLText(
        "select trim(RDB$DEPENDENT_NAME), trim(RDB$DEPENDED_ON_NAME), trim(RDB$FIELD_NAME) "
        "from RDB$DEPENDENCIES where RDB$DEPENDENT_TYPE in (1, 2, 5, 15) and "
        "RDB$DEPENDED_ON_TYPE in (0, 1, 5, 7, 9, 10, 14, 15, 18, 19) and "
        "RDB$DEPENDED_ON_NAME not starting with 'RDB$'");
    q.Open();
    while (!q.Eof()) {
      std::string on = q.Fields(1).AsString();
      if (!q.Fields(2).IsNull()) on += "." + q.Fields(2).AsString();
      server[q.Fields(0).AsString()].insert(on);
      q.Next();
    }
    q.Close();
    s.tr.Commit();
    s.cn.Close();
  }

  // What the extraction's body parser found.
  TFbDatabase cnn;
  db.Configure(cnn);
  TDBCConnectionFIB cn;
  cn.SetDatabase(&cnn);
  TDBStructure structure;
  TIBDBExtract ext;
  ext.SetDBCConnection(&cn);
  ext.SetDBStructure(&structure);
  std::vector<std::string> errors;
  ext.SetOnErrorMessage([&errors](TObject*, const std::string& t) { errors.push_back(t); });
  ASSERT_TRUE(ext.ExtractDatabase()) << (errors.empty() ? "" : errors.front());
  // A body the parser could not read would take the server's record instead.
  for (const auto& m : ext.MsgManager()->Messages()) ADD_FAILURE() << m->Msg;
  TObjs& objs = *structure.Metadata();

  for (const TServerCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    const TDbObj* o = objs.GetView(c.Name);
    if (!o) o = objs.GetProcedure(c.Name);
    if (!o) o = objs.GetPsqlFunction(c.Name);
    if (!o) o = objs.GetTrigger(c.Name);
    ASSERT_NE(o, nullptr);
    Set domains;
    const Set parsed = ParserUses(o, &domains);
    const Set& recorded = server[c.Name];
    ASSERT_FALSE(recorded.empty());
    // Everything the server recorded is found.
    for (const std::string& r : recorded) EXPECT_TRUE(parsed.contains(r)) << "missing " << r;
    // Every object found is recorded too, but the domains of a view's
    // tables; a column the server does not record is one a view selects as
    // it stands (recorded as the view column's base, not as a dependency).
    for (const std::string& p : parsed) {
      if (recorded.contains(p) || domains.contains(p)) continue;
      const bool column = p.find('.') != std::string::npos;
      EXPECT_TRUE(column && objs.GetView(c.Name)) << "not recorded: " << p;
    }
  }
}

}  // namespace
