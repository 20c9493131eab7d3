/*
 * Tests the statement list that the script engine builds and runs. They cover how Add and its
 * variants store a statement's attributes, split its text and pick its terminator. They also cover
 * how the OnStatementCreate and OnStatementAdd handlers can replace or refuse a statement before
 * it is stored, and which statement kinds mark the script as an update. Further tests check that
 * Delete and Clear free the owned statements and reset the owned options, and that error, log,
 * progress and execute events reach their handlers. The last tests show how loading from a file, a
 * handler or a stream passes the text to LoadScript, and how AddDescription builds statements from
 * model objects.
 */
#include "engine/script/dbcSQL_Exec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/script/dbcIBSQLExec.h"

namespace {

using Lines = std::vector<std::string>;

// A statement that counts its destructions, to see who frees it.
struct CountingStatement : TStatement {
  // Holds a reference to a counter owned by the test, which must outlive the statement; the
  // destructor increments that counter so the test sees exactly when the list frees the statement.
  explicit CountingStatement(int& freed) : fFreed(freed) {}
  ~CountingStatement() override { ++fFreed; }
  int& fFreed;
};

}  // namespace

// ---------------------------------------------------------------------------
// Statement caption

TEST(StatementCaption, ByKindAndOperation) {
  // Each row sets the four attributes Caption reads plus the statement text; the expected caption
  // is also streamed as the failure label.
  struct Case {
    TDbObject objType;
    TDbOperation op;
    const char *objName, *ownName, *text, *expected;
  };
  const Case cases[] = {
      {dboTable, odbCreate, "T", "", "x", "T: create"},
      {dboTable, odbAlter, "T", "", "x", "T: alter"},
      {dboIndex, odbDrop, "I", "", "x", "I: drop"},
      {dboProcedure, odbEmpty, "P", "", "x", "P: empty body"},
      {dboProcedure, odbRestore, "P", "", "x", "P: restore body"},
      {dboProcedure, odbEmptyCreate, "P", "", "x", "P: create empty"},
      {dboTrigger, odbEmptyDrop, "TR", "", "x", "TR: empty before drop"},
      {dboTable, odbDescription, "T", "", "x", "T: description"},
      {dboTable, odbInsert, "T", "", "x", "T: insert"},
      {dboTable, odbUpdate, "T", "", "x", "T: update"},
      {dboTable, odbDelete, "T", "", "x", "T: delete"},
      // Operations without a text leave the name alone.
      {dboUnknown, odbComment, "/*  */", "", "/* c */", "/*  */"},
      {dboUnknown, odbCommit, "COMMIT WORK", "", "COMMIT WORK;", "COMMIT WORK"},
      {dboDatabase, odbSet, "WIN1258", "", "SET NAMES WIN1258", "WIN1258"},
      // A field is always "owner (field): alter", whatever the operation.
      {dboField, odbCreate, "F", "T", "x", "T (F): alter"},
      {dboField, odbDrop, "F", "T", "x", "T (F): alter"},
      {dboField, odbUnknown, "", "", "x", " (): alter"},
      // No name and no operation text: the first line of the text, or nothing.
      {dboUnknown, odbUnknown, "", "", "SET AUTODDL ON\r\nsecond", "SET AUTODDL ON"},
      {dboUnknown, odbUnknown, "", "", "", ""},
  };
  // A bare TStatement, not yet added to any list, is enough here, because Caption depends only on
  // the fields set in this loop.
  for (const auto& c : cases) {
    TStatement st;
    st.ObjType = c.objType;
    st.Operation = c.op;
    st.ObjName = c.objName;
    st.OwnName = c.ownName;
    st.Text.SetText(c.text);
    EXPECT_EQ(st.Caption(), c.expected) << c.expected;
  }
}

// ---------------------------------------------------------------------------
// Adding statements

TEST(StatementAdd, StoresTheAttributesAndSplitsTheText) {
  TIBSQLExec exec;
  // The text mixes a lone LF with a CR LF, so the split and the rebuilt SQLText can be checked
  // against the CR LF rule.
  TStatement* st = exec.Add("ALTER TABLE T\nADD X INTEGER\r\nNOT NULL", stStatement, "X", dboField,
                            odbCreate, "T", "");
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->SQLExec(), &exec);
  // Lines end at CR LF only: a lone line feed stays in its line, so that the
  // text (a literal's line breaks included) reaches the server as written.
  EXPECT_EQ(st->Text.Lines(), (Lines{"ALTER TABLE T\nADD X INTEGER", "NOT NULL"}));
  // SQLText rejoins the two stored lines with CR LF after each one, so the lone LF in the first
  // line passes through unchanged.
  EXPECT_EQ(st->SQLText(), "ALTER TABLE T\nADD X INTEGER\r\nNOT NULL\r\n");
  EXPECT_EQ(st->Len, 2);
  EXPECT_EQ(st->Typ, stStatement);
  EXPECT_EQ(st->ObjName, "X");
  EXPECT_EQ(st->ObjType, dboField);
  EXPECT_EQ(st->Operation, odbCreate);
  EXPECT_EQ(st->OwnName, "T");
  EXPECT_EQ(st->Term, ";\r\n");
  EXPECT_FALSE(st->Disabled);
  EXPECT_EQ(exec.StatementsCount(), 1);
  EXPECT_EQ(exec.GetStatement(0), st);
  // Line advances by the statement's line count plus one: 2 + 1 = 3 here. The one-line generator
  // statement then adds 1 + 1 and gives 5.
  EXPECT_EQ(exec.Line, 3);  // Len + 1

  exec.Add("CREATE GENERATOR G", stStatement, "G", dboGenerator, odbCreate);
  EXPECT_EQ(exec.Line, 5);
  EXPECT_EQ(exec.GetStatement(1)->ObjName, "G");
}

TEST(StatementAdd, Terminator) {
  struct Case {
    TDatabaseType db;
    TStatType typ;
    const char *term, *expected;
  };
  // An empty terminator selects the dialect default; "^" is stored exactly as given, without an
  // added CR LF. A comment gets no default terminator at all.
  const Case cases[] = {
      {dbInterBase, stStatement, "", ";\r\n"},
      {dbInterBase, stStatement, "^", "^"},
      {dbInterBase, stProcedure, "", ";\r\n"},
      {dbInterBase, stComment, "", ""},          // a comment has no terminator of its own
      {dbInterBase, stComment, "--", "--"},      // unless one is given
      {dbMSSQL, stStatement, "", "\r\nGO\r\n"},  // the dialect's default
      {dbAbstract, stSet, "", ";\r\n"},
  };
  for (const auto& c : cases) {
    TSQLExec exec;
    exec.SetDatabaseType(c.db);
    TStatement* st = exec.Add("x", c.typ, "", dboUnknown, odbUnknown, "", c.term);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->Term, c.expected) << ValueName(c.typ) << " " << c.term;
  }
}

// The header comment is added first, so the loop can check that each refused empty statement
// leaves the count, Line and the update flag as they were after it.
TEST(StatementAdd, EmptyTextAddsNothingExceptForAComment) {
  TIBSQLExec exec;
  exec.AddComment("/* Create table... */");
  const int line = exec.Line;
  ASSERT_FALSE(exec.IsUpdateScript());

  // Each statement kind other than a comment returns null for empty text and adds nothing to the
  // list.
  for (TStatType t : {stStatement, stProcedure, stConnect, stSet, st_Commit, stDescription}) {
    EXPECT_EQ(exec.Add("", t, "N", dboTable, odbCreate), nullptr) << ValueName(t);
    EXPECT_EQ(exec.StatementsCount(), 1);
    EXPECT_EQ(exec.Line, line);
    EXPECT_FALSE(exec.IsUpdateScript());
  }

  // An empty comment is kept as a single empty line with no terminator, which is how a section end
  // is rendered.
  TStatement* st = exec.Add("", stComment);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->Text.Lines(), Lines{""});
  EXPECT_EQ(st->Term, "");
  EXPECT_EQ(exec.StatementsCount(), 2);
}

TEST(StatementAdd, OnlyStatementsThatChangeTheDatabaseMarkAnUpdateScript) {
  // Walks every TStatType value through EnumCount. Exactly the seven kinds listed below mark a
  // one-statement script as an update; every other kind, from connect to comment, leaves it
  // unmarked.
  for (size_t i = 0; i < EnumCount<TStatType>(); ++i) {
    auto t = static_cast<TStatType>(i);
    const bool update = t == stStatement || t == stProcedure || t == stTrigger ||
                        t == stDescription || t == stInsert || t == stUpdate || t == stDelete;
    TIBSQLExec exec;
    exec.Add("x", t);
    EXPECT_EQ(exec.IsUpdateScript(), update) << ValueName(t);
  }

  // The header of a script alone is no update; one DDL statement makes it one.
  TIBSQLExec exec;
  exec.AddComment("/* info */\r\n");
  exec.Add("SET NAMES WIN1258", stSetNames, "WIN1258");
  exec.Add("SET SQL DIALECT 3", stSqlDialect, "3");
  exec.Add("CONNECT 'a.fdb'", stConnect);
  exec.Add("SET AUTODDL ON", stSet);
  EXPECT_FALSE(exec.IsUpdateScript());
  exec.Add("CREATE DOMAIN D INTEGER", stStatement, "D", dboDomain, odbCreate);
  EXPECT_TRUE(exec.IsUpdateScript());

  // The kind that counts is the one the statement has once OnStatementAdd accepted it.
  struct Retype {
    TStatType added, accepted;
    bool update;
  };
  // A handler that changes Typ during OnStatementAdd decides the flag. A statement added as
  // stStatement but accepted as a comment leaves the script unmarked, and the reverse marks it.
  for (const Retype& r :
       {Retype{stStatement, stComment, false}, Retype{stComment, stTrigger, true}}) {
    TIBSQLExec retyped;
    retyped.SetOnStatementAdd([&](TStatement* st, bool&) { st->Typ = r.accepted; });
    ASSERT_NE(retyped.Add("x", r.added), nullptr);
    EXPECT_EQ(retyped.IsUpdateScript(), r.update) << ValueName(r.added);
  }
}

TEST(StatementAdd, RefusedStatementIsFreedAndTheListUnchanged) {
  int freed = 0;
  TIBSQLExec exec;
  // The creation handler receives an empty pointer and fills it, so the list stores the handler's
  // subclass instead of a plain TStatement.
  exec.SetOnStatementCreate([&](TObject* Sender, std::unique_ptr<TStatement>& st) {
    EXPECT_EQ(Sender, &exec);
    EXPECT_EQ(st, nullptr);
    st = std::make_unique<CountingStatement>(freed);
  });
  TStatement* seen = nullptr;
  // Accept arrives as true, so a handler that never writes it accepts every statement.
  exec.SetOnStatementAdd([&](TStatement* st, bool& Accept) {
    EXPECT_TRUE(Accept);
    seen = st;
    Accept = st->ObjName != "REFUSED";
  });

  TStatement* kept = exec.Add("CREATE TABLE A (X INTEGER)", stStatement, "A", dboTable);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(seen, kept);
  EXPECT_NE(dynamic_cast<CountingStatement*>(kept), nullptr);  // the handler's object is used
  EXPECT_EQ(kept->SQLExec(), &exec);
  const int line = exec.Line;

  // The refused statement is destroyed before Add returns null; the count of 1 and the earlier
  // Line show that it was never stored.
  EXPECT_EQ(exec.Add("CREATE TABLE B (X INTEGER)", stStatement, "REFUSED", dboTable), nullptr);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(exec.StatementsCount(), 1);
  EXPECT_EQ(exec.Line, line);

  // A refused update statement does not mark the script.
  TIBSQLExec other;
  // Refusing an update statement must leave the update flag unset and Line at 0, so the flag is
  // set only after acceptance.
  other.SetOnStatementAdd([](TStatement*, bool& Accept) { Accept = false; });
  EXPECT_EQ(other.Add("DROP TABLE A", stStatement, "A", dboTable, odbDrop), nullptr);
  EXPECT_FALSE(other.IsUpdateScript());
  EXPECT_EQ(other.Line, 0);
}

TEST(StatementAdd, CommentCommitAndReconnectStatements) {
  TIBSQLExec exec;
  TStatement* c = exec.AddComment("/* Create index... */");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Typ, stComment);
  EXPECT_EQ(c->ObjName, "/*  */");
  EXPECT_EQ(c->ObjType, dboUnknown);
  EXPECT_EQ(c->Operation, odbComment);
  EXPECT_EQ(c->OwnName, "");
  EXPECT_EQ(c->Term, "");

  // Add_Commit stores its text with the semicolon but names the statement without it, and a commit
  // does not mark the script as an update.
  exec.Add_Commit();
  TStatement* k = exec.GetStatement(1);
  EXPECT_EQ(k->Text.Lines(), Lines{"COMMIT WORK;"});
  EXPECT_EQ(k->Typ, st_Commit);
  EXPECT_EQ(k->ObjName, "COMMIT WORK");
  EXPECT_EQ(k->Operation, odbCommit);
  EXPECT_FALSE(exec.IsUpdateScript());
}

TEST(StatementAdd, Reconnect) {
  struct Case {
    TDatabaseType db;
    bool useReconnect;
    const char* database;
    const char* expectedText;  // nullptr: nothing added
    TStatType expectedTyp;
  };
  // With UseRECONNECT in the InterBase dialect, RECONNECT is added even when no database name is
  // set. Without it, a CONNECT is built from the database and user names, and nothing is added
  // when the database name is empty. The other dialects add nothing here.
  const Case cases[] = {
      {dbInterBase, true, "a.fdb", "RECONNECT", stReconnect},
      {dbInterBase, true, "", "RECONNECT", stReconnect},
      {dbInterBase, false, "a.fdb", "CONNECT 'a.fdb' USER 'SYSDBA'", stConnect},
      {dbInterBase, false, "", nullptr, stConnect},
      {dbAbstract, true, "a.fdb", nullptr, stConnect},
      {dbMSSQL, false, "a.fdb", nullptr, stConnect},
  };
  for (const auto& c : cases) {
    TSQLExec exec;
    exec.SetDatabaseType(c.db);
    exec.IBServerOptions().IBCompareOptions().SetUseRECONNECT(c.useReconnect);
    exec.ConnectionOptions().SetDatabaseName(c.database);
    exec.ConnectionOptions().SetUserName("SYSDBA");
    exec.AddReConnect();
    if (!c.expectedText) {
      EXPECT_EQ(exec.StatementsCount(), 0) << c.database;
      continue;
    }
    ASSERT_EQ(exec.StatementsCount(), 1);
    TStatement* st = exec.GetStatement(0);
    EXPECT_EQ(st->Text.Lines(), Lines{c.expectedText});
    EXPECT_EQ(st->Typ, c.expectedTyp);
    EXPECT_EQ(st->ObjName, "");
    EXPECT_EQ(st->ObjType, dboUnknown);
    EXPECT_EQ(st->Operation, odbUnknown);
  }
}

TEST(StatementList, ClearDeleteAndIndexChecks) {
  int freed = 0;
  TIBSQLExec exec;
  // Every statement is a CountingStatement, so the freed counter tracks each deletion the list
  // makes.
  exec.SetOnStatementCreate([&](TObject*, std::unique_ptr<TStatement>& st) {
    st = std::make_unique<CountingStatement>(freed);
  });
  exec.Add("A", stStatement, "A");
  exec.Add("B", stStatement, "B");
  exec.Add("C", stStatement, "C");

  // Deleting the middle statement frees it and shifts C down to index 1.
  exec.Delete(1);
  EXPECT_EQ(freed, 1);
  ASSERT_EQ(exec.StatementsCount(), 2);
  EXPECT_EQ(exec.GetStatement(1)->ObjName, "C");
  // -1 and 2, the count after the delete, are both out of range. Delete and GetStatement throw for
  // them and leave both statements in place.
  for (int bad : {-1, 2}) {
    EXPECT_THROW(exec.Delete(bad), Exception) << bad;
    EXPECT_THROW(exec.GetStatement(bad), Exception) << bad;
  }
  EXPECT_EQ(exec.StatementsCount(), 2);

  // Clear frees the two statements still held (3 in total with the earlier delete) and resets Line
  // and the update flag.
  exec.Clear();
  EXPECT_EQ(freed, 3);
  EXPECT_EQ(exec.StatementsCount(), 0);
  EXPECT_EQ(exec.Line, 0);
  EXPECT_FALSE(exec.IsUpdateScript());
}

TEST(StatementList, ClearResetsTheOwnedOptions) {
  TIBSQLExec exec;
  auto& ib = exec.IBServerOptions();
  ib.SetSQLServerVersion(st_Firebird_25);
  ib.SetSQLDialect(1);
  ib.SetDBCharSet("win1258");
  ib.IBDatabaseOptions().ODSMajorVersion = 11;
  ib.IBCompareOptions().SetUseRECONNECT(false);
  ib.IBCompareOptions().SetGenerateCOMMIT(true);
  exec.ConnectionOptions().SetDatabaseName("a.fdb");
  exec.ConnectionOptions().SetUserName("SYSDBA");

  // Clear resets the dialect, charset, ODS version, UseRECONNECT and connection names to their
  // defaults. GenerateCOMMIT and the server version survive, because the respective option resets
  // leave them unchanged.
  exec.Clear();
  EXPECT_EQ(ib.SQLDialect(), 3);
  EXPECT_EQ(ib.DBCharSet(), "");
  EXPECT_EQ(ib.IBDatabaseOptions().ODSMajorVersion, 0);
  EXPECT_TRUE(ib.IBCompareOptions().UseRECONNECT());
  EXPECT_TRUE(ib.IBCompareOptions().GenerateCOMMIT());  // kept by the compare options' reset
  EXPECT_EQ(ib.SQLServerVersion(), st_Firebird_25);     // kept by the server options' reset
  EXPECT_EQ(exec.ConnectionOptions().DatabaseName(), "");
  EXPECT_EQ(exec.ConnectionOptions().UserName(), "");
  EXPECT_EQ(exec.ConnectionOptions().Protocol(), ptLocal);
}

TEST(StatementList, CreationDefaults) {
  TCustomSQLExec base;
  EXPECT_EQ(base.DatabaseType(), dbAbstract);
  EXPECT_TRUE(base.AutoDDL());
  EXPECT_FALSE(base.BreakOnError());
  EXPECT_EQ(base.StatementsCount(), 0);
  EXPECT_NE(base.MsgManager(), nullptr);
  // The base knows no comment or script text.
  EXPECT_EQ(base.AddComment("/* x */"), nullptr);
  base.Add("CREATE TABLE T (X INTEGER)", stStatement);
  TStringList out;
  base.GetScript(out, true);
  EXPECT_EQ(out.Count(), 0);

  TIBSQLExec ib;
  EXPECT_EQ(ib.DatabaseType(), dbInterBase);
  TSQLExec generic;
  EXPECT_EQ(generic.DatabaseType(), dbAbstract);
}

// ---------------------------------------------------------------------------
// Events and errors

namespace {
// Exposes the statement being executed, which execution sets.
struct ExecWithCurrent : TIBSQLExec {
  // fStatement is the statement currently being executed; setting it directly lets the test reach
  // the branch where DoErrorMessage stores the text on that statement.
  void SetCurrent(TStatement* st) { fStatement = st; }
};
}  // namespace

TEST(StatementEvents, ErrorsAreCountedWithOrWithoutAHandler) {
  ExecWithCurrent exec;
  std::vector<std::string> handled;
  exec.SetOnErrorMessage([&](TObject* Sender, const std::string& text) {
    EXPECT_EQ(Sender, &exec);
    handled.push_back(text);
  });
  // An error raised with no current statement is still passed to the handler and counted.
  exec.DoErrorMessage("first");
  TStatement* st = exec.Add("CREATE TABLE T (X INTEGER)", stStatement, "T", dboTable);
  exec.SetCurrent(st);
  exec.DoErrorMessage("table T exists");
  EXPECT_EQ(st->ErrMsg, "table T exists");
  EXPECT_EQ(handled, (std::vector<std::string>{"first", "table T exists"}));
  EXPECT_EQ(exec.Errors(), 2);

  // Without a handler the text goes to the message fallback and still counts.
  std::vector<std::string> shown;
  // With the handler cleared, the text goes to the engine message hook. The hook is removed
  // straight away so later tests do not collect messages.
  SetShowEngineMessageHook([&](const std::string& t) { shown.push_back(t); });
  exec.SetOnErrorMessage(nullptr);
  exec.DoErrorMessage("unhandled");
  SetShowEngineMessageHook(nullptr);
  EXPECT_EQ(shown, std::vector<std::string>{"unhandled"});
  EXPECT_EQ(exec.Errors(), 3);

  // Deleting the statement being executed leaves no current statement behind.
  exec.SetOnErrorMessage([](TObject*, const std::string&) {});
  // Statement 0 is the current one. After the delete, DoErrorMessage must not touch it, yet the
  // error is still counted.
  exec.Delete(0);
  exec.DoErrorMessage("after delete");
  EXPECT_EQ(exec.Errors(), 4);

  TCustomSQLExec base;
  base.SetOnErrorMessage([](TObject*, const std::string&) {});
  base.DoErrorMessage("x");
  EXPECT_EQ(base.Errors(), 1);
  // The base ExecuteScript returns true and resets the error count to 0.
  EXPECT_TRUE(base.ExecuteScript());
  EXPECT_EQ(base.Errors(), 0);
}

TEST(StatementEvents, LogProgressAndExecuteEventsCarryTheSender) {
  TIBSQLExec exec;
  std::vector<std::string> seen;
  exec.SetOnLogNextLine([&](TObject* s, const std::string& t) {
    EXPECT_EQ(s, &exec);
    seen.push_back("log " + t);
  });
  exec.SetOnProgressUpdate([&](TObject* s, std::int32_t v, std::int32_t m) {
    EXPECT_EQ(s, &exec);
    seen.push_back("progress " + std::to_string(v) + "/" + std::to_string(m));
  });
  exec.SetOnBeforeStatementExecute([&](TObject* s, int i) {
    EXPECT_EQ(s, &exec);
    seen.push_back("before " + std::to_string(i));
  });
  exec.SetOnAfterStatementExecute([&](TObject* s, int i) {
    EXPECT_EQ(s, &exec);
    seen.push_back("after " + std::to_string(i));
  });
  // Each Do method passes the list as sender and forwards its arguments unchanged, CR LF included,
  // in the order the calls were made.
  exec.DoLogNextLine("line\r\ntwo");
  exec.DoProgressUpdate(1, 5);
  exec.DoBeforeStatementExecute(3);
  exec.DoAfterStatementExecute(3);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"log line\r\ntwo", "progress 1/5", "before 3", "after 3"}));

  // A list without handlers must accept every event call without failing.
  TIBSQLExec quiet;  // no handlers: nothing happens
  quiet.DoLogNextLine("x");
  quiet.DoProgressUpdate(0, 0);
  quiet.DoBeforeStatementExecute(0);
  quiet.DoAfterStatementExecute(0);
}

// ---------------------------------------------------------------------------
// Loading hands the script text to LoadScript

namespace {
struct LoadingExec : TIBSQLExec {
  // Records each call and its lines instead of parsing, so the tests see exactly what loading
  // passes on.
  void LoadScript(const TStringList& aScript) override {
    ++loads;
    loaded = aScript.Lines();
  }
  int loads = 0;
  Lines loaded;
};

struct TempFile {
  // The process id keeps the file name apart from other test processes running at the same time.
  // The binary mode writes the BOM and the CR LF bytes unchanged.
  explicit TempFile(const std::string& content) {
    path = std::filesystem::temp_directory_path() /
           ("upz_statements_" + std::to_string(::getpid()) + ".sql");
    std::ofstream(path, std::ios::binary) << content;
  }
  ~TempFile() { std::filesystem::remove(path); }
  std::filesystem::path path;
};
}  // namespace

TEST(StatementLoad, FromFileStreamOrHandler) {
  {  // a missing file is an error; nothing is loaded
    LoadingExec exec;
    std::vector<std::string> errors;
    exec.SetOnErrorMessage([&](TObject*, const std::string& t) { errors.push_back(t); });
    exec.SetScriptFileName("old.sql");
    // The failed load reports the path through the error handler and clears the earlier
    // ScriptFileName; LoadScript is never called.
    exec.LoadFromFile("/nonexistent/dir/x.sql");
    EXPECT_EQ(errors, std::vector<std::string>{"File not found: /nonexistent/dir/x.sql"});
    EXPECT_EQ(exec.loads, 0);
    EXPECT_EQ(exec.ScriptFileName(), "");
  }
  {  // a file: its text without the byte order mark, its line breaks kept
     // as they are (split at CR LF only, a lone LF stays in its line)
    TempFile f(
        "\xEF\xBB\xBF"
        "CREATE TABLE T (X INTEGER);\r\nCOMMIT;\nEND");
    LoadingExec exec;
    exec.LoadFromFile(f.path.string());
    EXPECT_EQ(exec.loads, 1);
    // The UTF-8 byte order mark is dropped, and only CR LF ends a line, so "COMMIT;\nEND" stays
    // one line.
    EXPECT_EQ(exec.loaded, (Lines{"CREATE TABLE T (X INTEGER);", "COMMIT;\nEND"}));
    EXPECT_EQ(exec.ScriptFileName(), f.path.string());
  }
  {  // a handler supplies the text; the file itself is not read
    LoadingExec exec;
    // When a handler is set it fills the list from the file name and nothing is read from disk.
    // Loaded is ignored, and the name is kept as ScriptFileName.
    exec.SetOnLoadScript([](TObject*, const std::string& name, TStringList& script, bool& Loaded) {
      script.Add("-- from " + name);
      Loaded = false;  // not consulted
    });
    exec.LoadFromFile("virtual.sql");
    EXPECT_EQ(exec.loads, 1);
    EXPECT_EQ(exec.loaded, Lines{"-- from virtual.sql"});
    EXPECT_EQ(exec.ScriptFileName(), "virtual.sql");
  }
  {  // streams
    LoadingExec exec;
    std::istringstream in("A\r\nB\r\n");
    exec.LoadFromStream(&in);
    EXPECT_EQ(exec.loaded, (Lines{"A", "B"}));
    // A null stream still calls LoadScript, with an empty list, so the count reaches 2 and the
    // captured lines are cleared.
    exec.LoadFromStream(nullptr);
    EXPECT_EQ(exec.loads, 2);
    EXPECT_TRUE(exec.loaded.empty());
  }
}

// ---------------------------------------------------------------------------
// Description statements

TEST(StatementAdd, DescriptionOfObjectsFieldsAndParameters) {
  TObjs objs;
  objs.SetDatabaseType(dbInterBase);
  TTblData tbl(&objs);
  tbl.SetObjName("T");
  tbl.SetDescription("it's T");
  TFldData* fld = tbl.AddField([&] {
    auto f = std::make_unique<TFldData>(&objs);
    f->SetObjName("F");
    f->SetDescription("field F");
    return f;
  }());
  TPrcData prc(&objs);
  prc.SetObjName("P");
  TFldData* prm = prc.AddParam([&] {
    auto p = std::make_unique<TFldData>(&objs);
    p->SetObjName("A");
    p->SetDescription("param A");
    return p;
  }());
  // Its OwnName is set by hand, but no owner object holds it, so the statement gets an empty owner
  // rather than "SOMEWHERE".
  TFldData loose(&objs);  // a field whose owner object is unknown
  loose.SetObjName("L");
  loose.OwnName = "SOMEWHERE";
  loose.SetDescription("loose");

  struct Case {
    TDbObj* obj;
    TDbObject objType;
    const char* ownName;
  };
  // The object kind and owner name of each statement come from the model object. A table has no
  // owner, a field belongs to its table and a parameter to its procedure.
  const Case cases[] = {
      {&tbl, dboTable, ""},
      {fld, dboField, "T"},
      {prm, dboParam, "P"},
      {&loose, dboField, ""},
  };
  for (const auto& c : cases) {
    TIBSQLExec exec;
    const std::string def = c.obj->DescriptionDef();
    ASSERT_FALSE(def.empty()) << c.obj->ObjName();
    TStatement* st = exec.AddDescription(c.obj);
    ASSERT_NE(st, nullptr) << c.obj->ObjName();
    TStringList defLines;
    defLines.SetText(def);
    // The statement text is the object's DescriptionDef split into lines the same way Add splits
    // any statement text.
    EXPECT_EQ(st->Text.Lines(), defLines.Lines());
    EXPECT_EQ(st->Typ, stDescription);
    EXPECT_EQ(st->ObjName, c.obj->ObjName());
    EXPECT_EQ(st->ObjType, c.objType);
    EXPECT_EQ(st->Operation, odbDescription);
    EXPECT_EQ(st->OwnName, c.ownName) << c.obj->ObjName();
    EXPECT_EQ(st->Description, c.obj->Description());
    EXPECT_TRUE(exec.IsUpdateScript());
  }

  // Without coDescription among the compared kinds there is no text: nothing is added.
  TIBSQLExec exec;
  // Removing coDescription from the compared kinds makes the table's description text empty, so
  // AddDescription returns null; a null object returns null as well.
  objs.SetCompareObjects(AllCmpObjs - TCmpObjSetType{coDescription});
  EXPECT_EQ(exec.AddDescription(&tbl), nullptr);
  EXPECT_EQ(exec.AddDescription(nullptr), nullptr);
  EXPECT_EQ(exec.StatementsCount(), 0);
}
