// Master and target read on two threads at once: the same structures (every
// object, its definition, description and dependencies), the same log lines
// and errors in the same order, as when they are read one after the other;
// and the master's events are raised on the calling thread.
#include "engine/extract/dbcExtractPair.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/compare/dbcSyncPair.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Exc.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "support/fbtest.h"

namespace {

// A long text in numbered lines of 80 times c: isql reads lines of a few
// thousand characters at most.
std::string Lines(int n, char c) {
  // Each line is a newline, "line", its number and 80 copies of c. For n = 100 that comes to about
  // 8,900 characters, and the last line is unique to the text it ends.
  std::string s;
  for (int i = 1; i <= n; ++i) s += "\nline " + std::to_string(i) + std::string(80, c);
  return s;
}

// Every kind the extractor reads, with texts longer than what is read inline
// (a trigger body, a view body, a procedure body, a parameter's default, a
// check and descriptions) beside short ones.
std::string Schema(bool aMaster) {
  // The view check and the trigger ORD_BIG share this text, so the test can look for its last line
  // followed by each one's own tail.
  const std::string longText = Lines(100, 'x');
  std::string s = R"SQL(
CREATE DOMAIN D_MONEY AS NUMERIC(18,2) DEFAULT 0 CHECK (VALUE >= 0);
CREATE DOMAIN D_NAME AS VARCHAR(60) NOT NULL;
CREATE GENERATOR G_ID;
CREATE EXCEPTION E_NEG 'negative amount';
CREATE TABLE CUST (ID INTEGER NOT NULL, NAME D_NAME, CODE VARCHAR(10),
  CONSTRAINT PK_CUST PRIMARY KEY (ID), CONSTRAINT UQ_CUST_CODE UNIQUE (CODE));
CREATE TABLE ORD (ID INTEGER NOT NULL, CUST_ID INTEGER, AMOUNT D_MONEY, QTY INTEGER,
  PRICE NUMERIC(15,4), TOTAL COMPUTED BY (QTY * PRICE),
  PRIMARY KEY (ID) USING DESC INDEX IX_ORD_PK,
  CONSTRAINT FK_ORD_CUST FOREIGN KEY (CUST_ID) REFERENCES CUST (ID) ON DELETE CASCADE,
  CONSTRAINT CK_ORD_QTY CHECK (QTY > 0));
CREATE TABLE LINE (ORD_ID INTEGER NOT NULL, LNO INTEGER NOT NULL, NOTE VARCHAR(100),
  CONSTRAINT PK_LINE PRIMARY KEY (ORD_ID, LNO),
  CONSTRAINT FK_LINE_ORD FOREIGN KEY (ORD_ID) REFERENCES ORD (ID));
CREATE TABLE LINK (A INTEGER NOT NULL, B INTEGER NOT NULL, PRIMARY KEY (A, B));
CREATE TABLE LINK_USE (X INTEGER, Y INTEGER, FOREIGN KEY (X, Y) REFERENCES LINK (A, B));
CREATE INDEX IX_ORD_AMOUNT ON ORD (AMOUNT, QTY);
CREATE DESCENDING INDEX IX_CUST_NAME ON CUST (NAME);
CREATE INDEX IX_CUST_UPPER ON CUST COMPUTED BY (UPPER(NAME));
CREATE VIEW V_ORD (ID, CUST, AMOUNT) AS
  SELECT O.ID, C.NAME, O.AMOUNT FROM ORD O JOIN CUST C ON C.ID = O.CUST_ID;
CREATE VIEW V_BIG AS SELECT ID FROM CUST WHERE CODE <> ')SQL" +
                  longText + R"SQL(' WITH CHECK OPTION;
SET TERM ^ ;
CREATE PROCEDURE P_TOTAL (ID INTEGER) RETURNS (T NUMERIC(18,2)) AS
BEGIN
  SELECT SUM(AMOUNT) FROM ORD WHERE CUST_ID = :ID INTO :T;
  SUSPEND;
END^
CREATE PROCEDURE P_CALL AS
DECLARE VARIABLE T NUMERIC(18,2);
BEGIN
  EXECUTE PROCEDURE P_TOTAL 1 RETURNING_VALUES :T;
  IF (T < 0) THEN EXCEPTION E_NEG;
END^
CREATE PROCEDURE P_LONG (A VARCHAR(2000) = ')SQL" +
                  std::string(1100, 'e') + R"SQL(', B INTEGER = 7)
  RETURNS (R VARCHAR(10)) AS
BEGIN
  /*)SQL" + Lines(100, 'p') +
                  R"SQL( */
  R = SUBSTRING(A FROM 1 FOR B);
  SUSPEND;
END^
CREATE TRIGGER ORD_BI FOR ORD BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(G_ID, 1);
END^
CREATE TRIGGER ORD_BIG FOR ORD AFTER UPDATE AS
BEGIN
  IF (NEW.QTY < 0 AND OLD.QTY <> 0 AND ')SQL" +
                  longText +
                  R"SQL(' <> '') THEN EXCEPTION E_NEG;
END^
SET TERM ; ^
CREATE ROLE R_CLERK;
GRANT SELECT, INSERT ON ORD TO R_CLERK;
GRANT UPDATE (NAME, CODE) ON CUST TO USER CLERK1;
GRANT R_CLERK TO USER CLERK1;
GRANT EXECUTE ON PROCEDURE P_TOTAL TO PROCEDURE P_CALL;
COMMENT ON TABLE CUST IS 'customers';
COMMENT ON INDEX IX_ORD_AMOUNT IS ')SQL" +
                  std::string(1500, 'd') + R"SQL(';
COMMENT ON EXCEPTION E_NEG IS 'raised below zero';
COMMENT ON VIEW V_ORD IS 'orders with names';
COMMENT ON TRIGGER ORD_BI IS 'numbering';
COMMENT ON ROLE R_CLERK IS 'clerks';
)SQL";
  // Only the master gets EXTRA with its long check, V_EXTRA and E_EXTRA, so the two structures
  // differ and a mix-up between master and target would show.
  if (aMaster)
    s += R"SQL(
CREATE TABLE EXTRA (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(5) CHECK (V <> ')SQL" +
         Lines(60, 'c') + R"SQL('));
CREATE VIEW V_EXTRA AS SELECT ID, V FROM EXTRA;
CREATE EXCEPTION E_EXTRA 'extra';
)SQL";
  return s;
}

// A list of the structure, one entry per object, in list order: its key,
// definition, description and the dependencies on both sides (of its fields
// too).
std::vector<std::string> Dump(TCustomObjs& o) {
  std::vector<std::string> r;
  // Each UseOf entry becomes ">" plus name/field and each UseIn entry "<" plus name/field, so a
  // dependency lost or added on either side changes the entry.
  auto deps = [](const TDbObj& x) {
    std::string d;
    for (const TDependObj* e : x.UseOf()) d += " >" + e->ObjName() + "/" + e->ObjField;
    for (const TDependObj* e : x.UseIn()) d += " <" + e->ObjName() + "/" + e->ObjField;
    return d;
  };
  // Walks one list by index, using the list's key rather than the object name, and appends the
  // fields of tables and views with their own dependencies.
  auto add = [&](const char* kind, auto& list) {
    for (int i = 0; i < list.Count(); ++i) {
      const TDbObj& x = *list.Object(i);
      std::string e = std::string(kind) + " " + list.Key(i) + "\n" + x.Def() + "\n" +
                      x.Description() + "\n" + deps(x);
      if (auto* t = dynamic_cast<const TTblData*>(&x))
        for (const TFldData* f : t->Flds) e += "\n  " + f->ObjName() + deps(*f);
      if (auto* v = dynamic_cast<const TViwData*>(&x))
        for (const TFldData* f : v->Flds) e += "\n  " + f->ObjName() + deps(*f);
      r.push_back(e);
    }
  };
  // The fixed order of the lists lets two dumps be compared element by element with vector
  // equality.
  add("domain", o.Dmn);
  add("function", o.Udf);
  add("trigger", o.Trg);
  add("procedure", o.Prc);
  add("table", o.Tbl);
  add("exception", o.Exc);
  add("generator", o.Gnr);
  add("index", o.Idx);
  add("view", o.Viw);
  add("role", o.Rol);
  add("grant", o.Gnt);
  add("constraint", o.Ctr);
  return r;
}

struct TRun {
  std::vector<std::string> events;  // log lines and errors, in order
  std::vector<std::string> master, target;
  bool ok = false;
  // Stays true only while every log and error callback runs on the thread that called Extract.
  bool eventsOnCaller = true;
};

// Reads both databases through a TSyncPair with parallel extraction on or off. Log lines and
// errors are recorded in one sequence tagged by kind, and both structures are dumped whatever the
// outcome, so failed runs can still be compared.
TRun Extract(const std::string& aMaster, const std::string& aTarget, bool aParallel) {
  TRun r;
  TSyncLogin m, t;
  m.DatabaseName = aMaster;
  t.DatabaseName = aTarget;
  TSyncPair p(m, t);
  const std::thread::id caller = std::this_thread::get_id();
  p.SetHandlers(
      [&r, caller](TObject*, const std::string& t) {
        r.events.push_back("log: " + t);
        r.eventsOnCaller = r.eventsOnCaller && std::this_thread::get_id() == caller;
      },
      [&r, caller](TObject*, const std::string& t) {
        r.events.push_back("error: " + t);
        r.eventsOnCaller = r.eventsOnCaller && std::this_thread::get_id() == caller;
      });
  // This flag is the only thing that differs between the two runs each test makes.
  p.Comparer.SetParallelExtract(aParallel);
  r.ok = p.Extract();
  r.master = Dump(*p.Master.Structure.Objs());
  r.target = Dump(*p.Target.Structure.Objs());
  return r;
}

class ExtractPair : public ::testing::Test {
 protected:
  // Both databases are built once for the whole suite and deleted in TearDownTestSuite, so every
  // test reads the same two files.
  static void SetUpTestSuite() {
    master = new fbtest::TempDatabase("UTF8", 3, "master.fdb");
    target = new fbtest::TempDatabase("UTF8", 3, "target.fdb");
    ASSERT_TRUE(master->RunScript(Schema(true)));
    ASSERT_TRUE(target->RunScript(Schema(false)));
  }
  static void TearDownTestSuite() {
    delete master;
    delete target;
  }
  static fbtest::TempDatabase* master;
  static fbtest::TempDatabase* target;
};
fbtest::TempDatabase* ExtractPair::master = nullptr;
fbtest::TempDatabase* ExtractPair::target = nullptr;

TEST_F(ExtractPair, TwoThreadsGiveTheStructuresAndEventsOfOneAfterTheOther) {
  // The sequential run is the reference that the parallel run must reproduce exactly.
  const TRun seq = Extract(master->path(), target->path(), false);
  const TRun par = Extract(master->path(), target->path(), true);
  ASSERT_TRUE(seq.ok);
  ASSERT_TRUE(par.ok);
  EXPECT_EQ(par.master, seq.master);
  EXPECT_EQ(par.target, seq.target);
  EXPECT_EQ(par.events, seq.events);
  EXPECT_TRUE(par.eventsOnCaller);
  // The two databases differ, and each structure holds what its database has,
  // the long texts whole.
  EXPECT_NE(seq.master, seq.target);
  auto has = [](const std::vector<std::string>& d, const std::string& what) {
    for (const std::string& e : d)
      if (e.find(what) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has(par.master, "table EXTRA"));
  EXPECT_FALSE(has(par.target, "table EXTRA"));
  // The final line of longText: finding it followed by each statement's tail shows the trigger
  // condition and the view check were read to their ends.
  const std::string last = "line 100" + std::string(80, 'x');
  EXPECT_TRUE(has(par.target, last + "' <> '')"));
  EXPECT_TRUE(has(par.target, last + "' WITH CHECK OPTION"));
  // 1500 copies of d make up the description of IX_ORD_AMOUNT.
  EXPECT_TRUE(has(par.target, std::string(1500, 'd')));
  EXPECT_TRUE(has(par.master, "line 60" + std::string(80, 'c') + "'"));
  // A procedure's long body and a parameter's long default, beside short ones.
  EXPECT_TRUE(has(par.target, "line 100" + std::string(80, 'p') + " */"));
  // The 1100 copies of e are P_LONG's default for A; "B INTEGER = 7" checks the short default
  // beside it.
  EXPECT_TRUE(has(par.target, "'" + std::string(1100, 'e') + "'"));
  EXPECT_TRUE(has(par.target, "B INTEGER = 7"));
}

TEST_F(ExtractPair, AMissingTargetDropsTheMastersEventsAsWhenItWasNotRead) {
  // A file name in the master's directory that the suite never creates.
  const std::string missing = master->dir().path() + "/missing.fdb";
  const TRun seq = Extract(master->path(), missing, false);
  const TRun par = Extract(master->path(), missing, true);
  EXPECT_FALSE(seq.ok);
  EXPECT_FALSE(par.ok);
  // Equal event lists mean the parallel run reports nothing from the master that the sequential
  // run did not.
  EXPECT_EQ(par.events, seq.events);
  EXPECT_TRUE(par.eventsOnCaller);
}

TEST_F(ExtractPair, AMissingMasterIsReportedAfterTheTarget) {
  const std::string missing = master->dir().path() + "/missing.fdb";
  const TRun seq = Extract(missing, target->path(), false);
  const TRun par = Extract(missing, target->path(), true);
  EXPECT_FALSE(seq.ok);
  EXPECT_FALSE(par.ok);
  EXPECT_EQ(par.events, seq.events);
  // The target exists and is read, so its parallel structure must match the sequential one even
  // though the master failed.
  EXPECT_EQ(par.target, seq.target);
  EXPECT_TRUE(par.eventsOnCaller);
}

}  // namespace
