// The access layer against real Firebird 3: embedded for local files.
#include "platform/FbAccess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "platform/StrUtils.h"
#include "platform/VirtualFiles.h"
#include "support/fbtest.h"

namespace {

// Substring test behind every error-text check below. An empty part always matches, because find
// of an empty string returns 0.
bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// A connected database with one transaction, the pattern of the components of
// the updater window.
struct Connected {
  TFbDatabase db;
  TFbTransaction tr;
  // Configure must run before Open so that the temp database's name and parameters, with lcCtype
  // as the connection character set, are in place. The transaction is only bound here, not
  // started: statements start it through auto-start, and datasets start it on Open.
  explicit Connected(const fbtest::TempDatabase& t, const std::string& lcCtype = "UTF8") {
    t.Configure(db, lcCtype);
    db.Open();
    tr.SetDefaultDatabase(&db);
  }
  // Runs one statement in its own committed transaction.
  void Exec(const std::string& sql) {
    // A fresh statement on every call, so no prepared text or parameter values carry over between
    // calls. With auto-start and auto-commit both set, tr is inactive again once ExecQuery
    // returns, which is what the tests rely on before reading.
    TFbStatement s;
    s.SetDatabase(&db);
    s.SetTransaction(&tr);
    s.SetAutoStartTransaction(true);
    s.SetAutoCommit(true);
    s.SetSQLText(sql);
    s.ExecQuery();
  }
  // Reads only column 0 of the first row. It maps "no row" and SQL null to marker strings, so a
  // test can tell both apart from an empty value. It does not commit.
  std::string Scalar(const std::string& sql) {
    TFbDataSet q;
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
    q.SetSQLText(sql);
    q.Open();
    // Eof is tested first because an empty result has no current row whose field could be read.
    std::string v = q.Eof() ? "<no row>" : q.Fields(0).IsNull() ? "<null>" : q.Fields(0).AsString();
    q.Close();
    return v;
  }
};

// The fixture's member is built before each test body runs, so anything a test body changes in the
// environment comes after it.
class FbEmbedded : public ::testing::Test {
 protected:
  // Credentials come from DBParams in these tests.
  fbtest::NoEnvCredentials noEnvCredentials_;
};

}  // namespace

TEST_F(FbEmbedded, OpensLocalFileInProcessAndReadsItsFacts) {
  fbtest::TempDatabase t("UTF8");
  Connected c(t);
  EXPECT_TRUE(c.db.Connected());
  EXPECT_EQ(c.db.ConnectionCharSet(), "UTF8");
  TFbDatabaseFacts f = c.db.DatabaseFacts();
  EXPECT_TRUE(Contains(f.ServerVersion, "Firebird 3.0")) << f.ServerVersion;
  // ODS 12 is the on-disk structure that Firebird 3 writes, so this checks the engine that created
  // the temp file.
  EXPECT_EQ(f.ODSMajorVersion, 12);
  EXPECT_GE(f.ODSMinorVersion, 0);
  EXPECT_GT(f.PageSize, 0);
  EXPECT_GT(f.NumBuffers, 0);
  EXPECT_EQ(f.DBSQLDialect, 3);
  EXPECT_EQ(f.ReadOnly, 0);
  EXPECT_GT(f.DBImplementationNo, 0);
  // In process: no network protocol, even though a server may run on this machine.
  EXPECT_EQ(c.Scalar("select mon$remote_protocol from mon$attachments "
                     "where mon$attachment_id = current_connection"),
            "<null>");
  // After Close, ConnectionCharSet reports an empty string. It reflects the live attachment, not
  // the lc_ctype that was configured.
  c.db.Close();
  EXPECT_FALSE(c.db.Connected());
  EXPECT_EQ(c.db.ConnectionCharSet(), "");
}

TEST_F(FbEmbedded, CachePagesSizeTheInProcessPageCacheOfTheFirstAttachment) {
  fbtest::TempDatabase t("UTF8");
  // Each call makes its own attachment and closes it again. An empty aPages leaves cache_pages
  // out, so the engine default applies.
  const auto buffersWith = [&](const std::string& aPages) {
    TFbDatabase db;
    t.Configure(db, "UTF8");
    if (!aPages.empty()) db.SetDBParam("cache_pages", aPages);
    db.Open();
    const int n = db.DatabaseFacts().NumBuffers;
    db.Close();
    return n;
  };
  const int byDefault = buffersWith("");
  // The default must exceed 100, so that the 100 asked for next can be told apart from it.
  EXPECT_GT(byDefault, 100);
  EXPECT_EQ(buffersWith("100"), 100);
  EXPECT_EQ(buffersWith(""), byDefault);  // the next first attachment has the default again
  // An attachment that joins an open database shares its cache.
  TFbDatabase first;
  // first stays attached until the test ends, so the attachment inside buffersWith joins an
  // already open database and its request for 100 pages is ignored.
  t.Configure(first, "UTF8");
  first.Open();
  EXPECT_EQ(buffersWith("100"), byDefault);
}

TEST_F(FbEmbedded, CreatesDatabasesWithCharacterSetDialectAndPageSize) {
  fbtest::TempDir dir;
  TFbDatabase db;
  db.SetDBName(dir.file("new.fdb"));
  db.SetSQLDialect(1);
  // The CREATE DATABASE clause lines that the engine adapter writes.
  db.DBParams().Add("USER 'SYSDBA'");
  db.DBParams().Add("PAGE_SIZE 16384");
  db.DBParams().Add("DEFAULT CHARACTER SET WIN1252");
  // CreateDatabase leaves the new database attached, which the ASSERT and the facts read below
  // depend on.
  db.CreateDatabase();
  ASSERT_TRUE(db.Connected());
  TFbDatabaseFacts f = db.DatabaseFacts();
  EXPECT_EQ(f.PageSize, 16384);
  EXPECT_EQ(f.DBSQLDialect, 1);
  TFbTransaction tr;
  tr.SetDefaultDatabase(&db);
  TFbDataSet q;
  q.SetDatabase(&db);
  q.SetTransaction(&tr);
  q.SetSQLText("SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE");
  q.Open();
  // RDB$CHARACTER_SET_NAME is space-padded CHAR, so only its first 7 characters, the length of
  // WIN1252, are compared.
  EXPECT_EQ(q.FieldByName("rdb$character_set_name").AsString().substr(0, 7), "WIN1252");
  q.Close();
  db.Close();
  // The same lines serve a plain attach (the clauses that only create are skipped).
  db.Open();
  EXPECT_TRUE(db.Connected());
}

TEST_F(FbEmbedded, ValuesTravelBothWaysInEveryColumnType) {
  fbtest::TempDatabase t("UTF8");
  Connected c(t);
  c.Exec(
      "create table v (i integer, b bigint, s smallint, n numeric(15,2), d double precision, "
      "vc varchar(20), ch char(5), dt date, tm time, ts timestamp, bo boolean, "
      "tb blob sub_type text, bb blob sub_type binary)");
  TFbStatement ins;
  ins.SetDatabase(&c.db);
  ins.SetTransaction(&c.tr);
  ins.SetAutoStartTransaction(true);
  ins.SetAutoCommit(true);
  ins.SetSQLText(
      "insert into v values (:i, :b, :s, :n, :d, :vc, :ch, :dt, :tm, :ts, :bo, :tb, :bb)");
  ins.ParamByName("i").SetAsInteger(-42);
  // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. An exact read back shows the
  // value never passed through floating point.
  ins.ParamByName("b").SetAsInt64(9007199254740993LL);
  ins.ParamByName("s").SetAsString("7");  // text converted by the server
  ins.ParamByName("n").SetAsString("-12.345");
  // 0.1 has no exact binary form. Reading back "0.1" expects AsString to print the shortest form
  // that round-trips, not 17 digits.
  ins.ParamByName("d").SetAsDouble(0.1);
  // This is 10 characters but more than 10 bytes. It fits varchar(20) because the length is
  // counted in characters.
  ins.ParamByName("vc").SetAsString("Tiếng Việt");
  ins.ParamByName("ch").SetAsString("ab");
  // A leap day, which the server's date check must accept.
  ins.ParamByName("dt").SetAsString("2024-02-29");
  // Firebird keeps time to 1/10000 of a second, so all four fractional digits survive.
  ins.ParamByName("tm").SetAsString("13:45:07.1234");
  // 1858-11-17 is day zero of Firebird's date count. One second past it exercises the lower edge.
  ins.ParamByName("ts").SetAsString("1858-11-17 00:00:01");
  ins.ParamByName("bo").SetAsString("true");
  // 70000 bytes is more than one blob segment of at most 65535 bytes, so the text must be written
  // and read in several segments. The trailing Đ shows the end is not cut off.
  ins.ParamByName("tb").SetAsString(std::string(70000, 'x') + "Đ");
  // Built with an explicit length of 4, so the leading zero byte does not end the string.
  ins.ParamByName("bb").SetAsBytes(std::string("\0\1\2\xff", 4));
  ins.ExecQuery();
  EXPECT_EQ(ins.RowsAffected(), 1);
  EXPECT_FALSE(c.tr.Active()) << "auto-commit ends the transaction";

  ins.Params(0).Clear();  // null in every type
  // Clearing keeps the prepared text and nulls every parameter. The second row this inserts sorts
  // after the first because of "nulls last".
  for (int i = 0; i < ins.ParamCount(); ++i) ins.Params(i).Clear();
  ins.ExecQuery();

  TFbDataSet q;
  q.SetDatabase(&c.db);
  q.SetTransaction(&c.tr);
  q.SetSQLText("select * from v order by i nulls last");
  q.Open();
  ASSERT_FALSE(q.Eof());
  struct Expect {
    const char* field;
    std::string text;
  };
  // The names are upper case, as Firebird stores unquoted identifiers. FieldByName matches
  // regardless of case, as the lower-case lookups below show.
  const Expect values[] = {
      {"I", "-42"},
      {"B", "9007199254740993"},
      {"S", "7"},
      {"N", "-12.35"},  // numeric(15,2) rounds on the server
      {"D", "0.1"},
      {"VC", "Tiếng Việt"},
      {"CH", "ab   "},  // CHAR keeps its declared length in characters
      {"DT", "2024-02-29"},
      {"TM", "13:45:07.1234"},
      {"TS", "1858-11-17 00:00:01"},
      {"BO", "TRUE"},
      {"BB", std::string("\0\1\2\xff", 4)},
  };
  for (const auto& e : values) {
    SCOPED_TRACE(e.field);
    EXPECT_FALSE(q.FieldByName(e.field).IsNull());
    EXPECT_EQ(q.FieldByName(e.field).AsString(), e.text);
  }
  EXPECT_EQ(q.FieldByName("tb").AsString(), std::string(70000, 'x') + "Đ");
  EXPECT_EQ(q.FieldByName("i").AsInteger(), -42);
  EXPECT_EQ(q.FieldByName("b").AsInt64(), 9007199254740993LL);
  // On a scaled field, AsInt64 yields the integer part, -12 for -12.35, while AsDouble keeps both
  // decimals.
  EXPECT_EQ(q.FieldByName("n").AsInt64(), -12);
  EXPECT_DOUBLE_EQ(q.FieldByName("n").AsDouble(), -12.35);
  EXPECT_EQ(q.FieldByName("s").AsInteger(), 7);
  // A boolean reads through AsInteger as 1 for TRUE.
  EXPECT_EQ(q.FieldByName("bo").AsInteger(), 1);
  EXPECT_EQ(q.FieldByName("n").Kind(), TFbField::TKind::Scaled);
  EXPECT_EQ(q.FieldByName("tb").Kind(), TFbField::TKind::TextBlob);
  EXPECT_THROW(q.FieldByName("b").AsInteger(), EFbError);  // does not fit 32 bits
  // Text that is not a number raises an error instead of reading as 0, unlike a null field further
  // down.
  EXPECT_THROW(q.FieldByName("vc").AsInteger(), EFbError);
  // An unknown name raises an error. FindField, used in the last test, returns nullptr instead.
  EXPECT_THROW(q.FieldByName("nosuch"), EFbError);

  q.Next();
  ASSERT_FALSE(q.Eof());
  // A null field reads as empty text and as 0, so only IsNull tells null apart from "" or zero.
  for (int i = 0; i < q.FieldCount(); ++i) {
    EXPECT_TRUE(q.Fields(i).IsNull()) << q.Fields(i).FieldName();
    EXPECT_EQ(q.Fields(i).AsString(), "");
    EXPECT_EQ(q.Fields(i).AsInt64(), 0);
  }
  q.Next();
  EXPECT_TRUE(q.Eof());
}

TEST_F(FbEmbedded, TextInOtherCharacterSetsIsConvertedAndRefusedWhenItCannotBeHeld) {
  // The database default is WIN1252, but this first attachment talks UTF8. The server converts
  // each literal into the column's set when storing it.
  fbtest::TempDatabase t("WIN1252");
  {
    // Scoped so that this UTF8 attachment is closed before the WIN1252 one opens.
    Connected c(t, "UTF8");
    c.Exec("create table w (a varchar(10), c char(4), b blob sub_type text)");
    c.Exec("insert into w values ('Grüße', 'é', 'café')");
  }
  Connected c(t, "WIN1252");
  EXPECT_EQ(c.db.ConnectionCharSet(), "WIN1252");
  EXPECT_EQ(c.Scalar("select a from w"), "Grüße");
  // CHAR(4) holding é is padded with three spaces: one character out of four.
  EXPECT_EQ(c.Scalar("select c from w"), "é   ");
  EXPECT_EQ(c.Scalar("select b from w"), "café");
  EXPECT_EQ(c.Scalar("select 'naïve' from rdb$database"), "naïve");  // statement text converted
  // ñ has a WIN1252 code, so it is stored and matched. ệ, inserted next, has none.
  c.Exec("insert into w (a) values ('ñ')");
  EXPECT_EQ(c.Scalar("select count(*) from w where a = 'ñ'"), "1");
  try {
    // The conversion fails, and the message must name the target character set.
    c.Exec("insert into w (a) values ('Việt')");
    FAIL() << "no error";
  } catch (const EFbError& e) {
    EXPECT_TRUE(Contains(e.what(), "WIN1252")) << e.what();
  }
}

// An attachment for catalogue reads takes a UTF8 connection as UNICODE_FSS,
// the catalogue's own character set: names and texts come as stored (an emoji
// of a comment too, which a UTF8 attachment turns into another character), a
// CHAR keeps its declared length in characters, and other character sets are
// left as asked.
TEST_F(FbEmbedded, CatalogueReadsTakeAUtf8ConnectionAsTheCataloguesOwnCharacterSet) {
  fbtest::TempDatabase t("UTF8");
  {
    Connected c(t);
    c.Exec("create table \"K\u1EBF_to\u00E1n\" (a char(3))");
    c.Exec("comment on table \"K\u1EBF_to\u00E1n\" is 'smile \U0001F600'");
    c.Exec("insert into \"K\u1EBF_to\u00E1n\" values ('\u4E2D')");
  }
  struct Case {
    const char* lcCtype;
    bool catalogue;
    const char* connection;   // the character set attached with
    const char* description;  // nullptr: not compared
    const char* column;       // nullptr: not compared
  };
  // In both UTF8 cases the CHAR(3) holding one CJK character comes back as that character plus two
  // spaces. That character takes 3 bytes in UTF-8, so padding counted in bytes would leave no
  // spaces.
  const Case cases[] = {
      {"UTF8", true, "UNICODE_FSS", "smile \U0001F600", "\u4E2D  "},
      {"UTF8", false, "UTF8", nullptr, "\u4E2D  "},
      {"NONE", true, "NONE", "smile \U0001F600", nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.lcCtype) + (k.catalogue ? " catalogue" : ""));
    TFbDatabase db;
    t.Configure(db, k.lcCtype);
    // Set before Open. ConnectionCharSet then reports the set the attachment was actually made
    // with.
    db.SetCatalogueReads(k.catalogue);
    db.Open();
    EXPECT_EQ(db.ConnectionCharSet(), k.connection);
    TFbTransaction tr;
    tr.SetDefaultDatabase(&db);
    // Started explicitly and committed below, so each case ends its transaction before Close.
    tr.StartTransaction();
    TFbDataSet q;
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
    q.SetSQLText(
        "select r.rdb$relation_name, r.rdb$description, t.a from rdb$relations r "
        "cross join \"K\u1EBF_to\u00E1n\" t where r.rdb$system_flag = 0");
    q.Open();
    ASSERT_FALSE(q.Eof());
    // RDB$RELATION_NAME is padded CHAR, hence the Trim.
    EXPECT_EQ(upz::Trim(q.Fields(0).AsString()), "K\u1EBF_to\u00E1n");
    if (k.description) {
      EXPECT_EQ(q.Fields(1).AsString(), k.description);
    }
    if (k.column) {
      EXPECT_EQ(q.Fields(2).AsString(), k.column);
    }
    q.Close();
    tr.Commit();
    db.Close();
  }
  // A set that converts, two bytes a character at most: the padding of a
  // CHAR(3) goes, and three characters come back.
  Connected gbk(t, "GBK");
  EXPECT_EQ(gbk.Scalar("select cast('\u4E2D' as char(3)) from rdb$database"), "\u4E2D  ");
}

TEST_F(FbEmbedded, NoWaitTransactionsFailAtOnceOnALockConflict) {
  fbtest::TempDatabase t;
  Connected a(t);
  a.Exec("create table k (id integer primary key, v integer)");
  a.Exec("insert into k values (1, 0)");

  TFbTransaction t1, t2;
  for (TFbTransaction* tr : {&t1, &t2}) {
    tr->SetDefaultDatabase(&a.db);
    // With concurrency and nowait, the second writer of a row gets an error at once instead of
    // waiting for the first transaction to end.
    tr->TRParams().Add("concurrency");
    tr->TRParams().Add("nowait");
  }
  t1.StartTransaction();
  t2.StartTransaction();
  TFbStatement u1, u2;
  // Both statements share one attachment but use different transactions, so the conflict is
  // between transactions, not connections.
  for (auto [s, tr] : {std::pair{&u1, &t1}, std::pair{&u2, &t2}}) {
    s->SetDatabase(&a.db);
    s->SetTransaction(tr);
    s->SetSQLText("update k set v = v + 1 where id = 1");
  }
  // u1 now holds the row's update, still uncommitted.
  u1.ExecQuery();
  try {
    u2.ExecQuery();
    FAIL() << "no lock conflict";
  } catch (const EFbError& e) {
    // Every line of Firebird's status vector is in the text.
    EXPECT_TRUE(Contains(e.what(), "update conflicts with concurrent update")) << e.what();
    // A newline followed by a dash starts each further line of the status vector in the message.
    EXPECT_TRUE(Contains(e.what(), "\n-")) << e.what();
  }
  t1.Commit();
  // Only t1's increment survives, so v goes from 0 to 1.
  t2.Rollback();
  EXPECT_FALSE(t1.Active());
  EXPECT_EQ(a.Scalar("select v from k"), "1");
}

TEST_F(FbEmbedded, ReadCommittedSeesCommitsThatASnapshotDoesNot) {
  fbtest::TempDatabase t;
  Connected a(t);
  a.Exec("create table r (x integer)");
  TFbTransaction snap, rc;
  snap.SetDefaultDatabase(&a.db);
  snap.TRParams().Add("concurrency");
  rc.SetDefaultDatabase(&a.db);
  rc.TRParams().Add("read_committed");
  // rec_version lets a read-committed reader see the latest committed version instead of being
  // blocked by uncommitted ones.
  rc.TRParams().Add("rec_version");
  rc.TRParams().Add("nowait");
  snap.StartTransaction();
  rc.StartTransaction();
  // The dataset is local to the lambda. The transaction passed in stays active between counts.
  auto count = [&](TFbTransaction& tr) {
    TFbDataSet q;
    q.SetDatabase(&a.db);
    q.SetTransaction(&tr);
    q.SetSQLText("select count(*) from r");
    q.Open();
    return q.Fields(0).AsInt64();
  };
  EXPECT_EQ(count(snap), 0);
  // Exec commits through a.tr, a third transaction, while snap and rc stay open.
  a.Exec("insert into r values (1)");
  // snap started before the insert, so it still counts 0. rc counts 1 because it sees every
  // commit.
  EXPECT_EQ(count(snap), 0);
  EXPECT_EQ(count(rc), 1);

  TFbTransaction bad;
  bad.SetDefaultDatabase(&a.db);
  // The misspelled parameter is refused when StartTransaction runs, and the error names the bad
  // word.
  bad.TRParams().Add("concurency");
  try {
    bad.StartTransaction();
    FAIL() << "no error";
  } catch (const EFbError& e) {
    EXPECT_TRUE(Contains(e.what(), "concurency")) << e.what();
  }
}

TEST_F(FbEmbedded, EndingATransactionClosesItsDatasetsAndDisconnectEndsTransactions) {
  fbtest::TempDatabase t;
  {
    Connected a(t);
    a.Exec("create table e (x integer)");
    a.Exec("insert into e values (1)");
    a.Exec("insert into e values (2)");

    TFbDataSet q;
    q.SetDatabase(&a.db);
    q.SetTransaction(&a.tr);
    q.SetSQLText("select x from e order by x");
    q.Open();  // starts the transaction itself
    EXPECT_TRUE(a.tr.Active());
    EXPECT_TRUE(q.Active());
    // Committing ends the transaction and closes every dataset bound to it, so q must be opened
    // again before further reads.
    a.tr.Commit();
    EXPECT_FALSE(q.Active());
    // Reopening starts a new transaction. After one Next, row 2 is current.
    q.Open();
    q.Next();
    EXPECT_EQ(q.Fields(0).AsInteger(), 2);

    // The database lists its transactions and datasets in binding order.
    ASSERT_EQ(a.db.TransactionCount(), 1);
    EXPECT_EQ(a.db.Transactions(0), &a.tr);
    ASSERT_EQ(a.db.DataSetCount(), 1);
    EXPECT_EQ(a.db.DataSets(0), &q);

    // Uncommitted work at disconnect: kept when the end action is commit ...
    TFbStatement s;
    s.SetDatabase(&a.db);
    s.SetTransaction(&a.tr);
    s.SetSQLText("insert into e values (3)");
    s.ExecQuery();
    a.tr.SetEndAction(TFbEndAction::Commit);
    a.db.Close();
    EXPECT_FALSE(a.tr.Active());
    EXPECT_FALSE(q.Active());
    // ... and dropped when it is rollback (the default).
    a.db.Open();
    a.tr.SetEndAction(TFbEndAction::Rollback);
    // Started explicitly because s has no auto-start.
    a.tr.StartTransaction();
    s.SetSQLText("insert into e values (4)");
    s.ExecQuery();
    a.db.Close();
  }
  // A fresh attachment sees 1,2,3: row 3 was committed at Close, and row 4 was rolled back.
  Connected b(t);
  EXPECT_EQ(b.Scalar("select list(x) from (select x from e order by x)"), "1,2,3");
}

TEST_F(FbEmbedded, StatementsNeedAnActiveTransactionUnlessTheyStartOne) {
  fbtest::TempDatabase t;
  Connected a(t);
  // Named "sql" so that errors identify it as TFbStatement(sql).
  TFbStatement s(nullptr);
  s.SetName("sql");
  s.SetDatabase(&a.db);
  s.SetTransaction(&a.tr);
  s.SetSQLText("create table s (x integer)");
  try {
    // tr was never started and auto-start is off, so ExecQuery raises an error saying the
    // transaction is not active.
    s.ExecQuery();
    FAIL() << "no error";
  } catch (const EFbError& e) {
    EXPECT_TRUE(Contains(e.what(), "TFbStatement(sql)")) << e.what();
    EXPECT_TRUE(Contains(e.what(), "not active")) << e.what();
  }
  s.SetAutoStartTransaction(true);
  s.SetAutoCommit(true);
  s.ExecQuery();
  EXPECT_FALSE(a.tr.Active());
  // A failing statement raises Firebird's whole text naming what is missing.
  s.SetSQLText("update nosuch set x = 1");
  try {
    s.ExecQuery();
    FAIL() << "no error";
  } catch (const EFbError& e) {
    EXPECT_TRUE(Contains(e.what(), "Table unknown")) << e.what();
    EXPECT_TRUE(Contains(e.what(), "NOSUCH")) << e.what();
    EXPECT_NE(e.GdsCode(), 0);
    // -204 is the SQLCODE Firebird gives for an unknown object.
    EXPECT_EQ(e.SqlCode(), -204);
  }
}

// One statement object run twice with the same DDL text makes two objects:
// Firebird 3 names an unnamed key's index when the statement is prepared, so
// the statement is prepared again for its second run.
TEST_F(FbEmbedded, SameDdlTextRunTwiceMakesTwoObjects) {
  fbtest::TempDatabase t;
  Connected a(t);
  a.Exec("create table p (id integer not null primary key)");
  a.Exec("create table c (p_id integer)");
  TFbStatement s;
  s.SetDatabase(&a.db);
  s.SetTransaction(&a.tr);
  s.SetAutoStartTransaction(true);
  s.SetAutoCommit(true);
  for (int i = 0; i < 2; ++i) {
    s.SetSQLText("alter table c add foreign key (p_id) references p (id)");
    EXPECT_NO_THROW(s.ExecQuery()) << "run " << i + 1;
  }
  // Two runs of one text must leave two FOREIGN KEY constraints on C, each with its own generated
  // index name.
  EXPECT_EQ(a.Scalar("select count(*) from rdb$relation_constraints where rdb$relation_name = 'C' "
                     "and rdb$constraint_type = 'FOREIGN KEY'"),
            "2");
}

TEST_F(FbEmbedded, DatasetReadsForwardAndStartsOverOnFirst) {
  fbtest::TempDatabase t;
  Connected a(t);
  a.Exec("create table f (x integer)");
  for (int i = 1; i <= 3; ++i) a.Exec("insert into f values (" + std::to_string(i) + ")");
  TFbDataSet q;
  q.SetDatabase(&a.db);
  q.SetTransaction(&a.tr);
  q.SetSQLText("select x from f where x >= :lo order by x");
  // Parameter names match regardless of case: declared as :lo, set here as LO and later as lo.
  q.ParamByName("LO").SetAsInteger(2);
  q.First();  // opens
  EXPECT_EQ(q.FieldByName("X").AsInteger(), 2);
  q.Next();
  EXPECT_EQ(q.FieldByName("X").AsInteger(), 3);
  q.Next();
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.FieldByName("X").AsInteger(), 3);  // the last row stays current
  q.First();
  EXPECT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("X").AsInteger(), 2);
  // Last reads to the end, leaving Eof set and the final row, 3, current.
  q.Last();
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.FieldByName("X").AsInteger(), 3);
  q.Close();
  // The parameter is changed while the dataset is closed. With lo = 9 no row qualifies, so Eof
  // holds straight after Open.
  q.ParamByName("lo").SetAsInteger(9);
  q.Open();
  EXPECT_TRUE(q.Eof());
  // A new text for an open dataset: Open runs the new one.
  q.SetSQLText("select x * 10 as y from f order by x");
  q.Open();
  EXPECT_EQ(q.FieldByName("Y").AsInteger(), 10);
}

TEST_F(FbEmbedded, ExecuteBlockKeepsItsVariablesAndReturnsRows) {
  fbtest::TempDatabase t;
  Connected a(t);
  a.Exec("create table m (id integer)");
  a.Exec("insert into m values (250)");
  TFbDataSet q;
  q.SetDatabase(&a.db);
  q.SetTransaction(&a.tr);
  q.SetSQLText(
      "execute block\nreturns (\n    MAXID bigint)\nas\ndeclare variable VMAX bigint;\n"
      "begin\n  MAXID=0;\n  execute statement ('SELECT MAX(id) FROM m') into :VMAX;\n"
      "  if (:VMAX>:MAXID) then\n    MAXID=:VMAX;\n suspend;\nend");
  // The colon names inside the block are PSQL variables, not statement parameters, so none are
  // counted.
  EXPECT_EQ(q.ParamCount(), 0);
  q.Open();
  EXPECT_EQ(q.FieldByName("MAXID").AsInt64(), 250);
}

TEST_F(FbEmbedded, StoredProcedureByNameWithNamedInputs) {
  fbtest::TempDatabase t;
  Connected a(t);
  a.Exec("create table p (nam integer, s varchar(100))");
  a.Exec(
      "create procedure PNAM2 (PNAM integer, PCNNSTR varchar(100)) returns (R integer) as "
      "begin insert into p values (:PNAM, :PCNNSTR); R = :PNAM + 1; end");
  TFbStoredProc sp;
  sp.SetName("sp");
  sp.SetDatabase(&a.db);
  sp.SetTransaction(&a.tr);
  sp.SetAutoStartTransaction(true);
  sp.SetAutoCommit(true);
  // The name is given in lower case. The parameters come back upper case, as declared.
  sp.SetStoredProcName("pnam2");
  // Prepare reads the input list, so ParamCount and the parameter names are known before any value
  // is set.
  sp.Prepare();
  ASSERT_EQ(sp.ParamCount(), 2);
  EXPECT_EQ(sp.Params(0).Name(), "PNAM");
  EXPECT_EQ(sp.Params(1).Name(), "PCNNSTR");
  sp.ParamByName("PNAM").SetAsInteger(2025);
  sp.ParamByName("PCNNSTR").SetAsString("/data/CHUAN.FDB");
  // The output row stays readable after auto-commit ends the transaction: R = 2025 + 1 = 2026.
  sp.ExecProc();
  EXPECT_FALSE(a.tr.Active()) << "auto-commit";
  EXPECT_EQ(sp.FieldByName("R").AsInteger(), 2026);
  sp.Close();
  EXPECT_EQ(a.Scalar("select s from p where nam = 2025"), "/data/CHUAN.FDB");
  EXPECT_THROW(sp.ParamByName("NOPE"), EFbError);

  sp.SetStoredProcName("NOSUCHPROC");
  try {
    // Either Prepare or ExecProc may raise. Both sit inside the try, so the test only requires an
    // error naming the procedure.
    sp.Prepare();
    sp.ExecProc();
    FAIL() << "no error";
  } catch (const EFbError& e) {
    EXPECT_TRUE(Contains(e.what(), "NOSUCHPROC")) << e.what();
  }
}

TEST_F(FbEmbedded, ConnectFailuresSayWhatFailedWithFirebirdsWholeText) {
  fbtest::TempDir dir;
  TFbDatabase db;
  db.SetDBName(dir.file("missing/none.fdb"));
  db.DBParams().Add("user_name=SYSDBA");
  // The error text checked below must not contain this password.
  db.DBParams().Add("password=s3cret-never-shown");
  try {
    db.Open();
    FAIL() << "no error";
  } catch (const EFbError& e) {
    std::string m = e.what();
    EXPECT_TRUE(Contains(
        m, "Cannot attach to database \"" + dir.file("missing/none.fdb") + "\" as user \"SYSDBA\""))
        << m;
    EXPECT_TRUE(Contains(m, "I/O error during \"open\" operation")) << m;
    EXPECT_TRUE(Contains(m, "No such file or directory")) << m;
    EXPECT_FALSE(Contains(m, "s3cret")) << m;
  }
  EXPECT_FALSE(db.Connected());

  // The unknown key is refused, and the key is named in the message.
  db.DBParams().Add("colour=blue");
  try {
    db.Open();
    FAIL() << "no error";
  } catch (const EFbError& e) {
    EXPECT_TRUE(Contains(e.what(), "unknown connection parameter \"colour\"")) << e.what();
  }
}

TEST_F(FbEmbedded, ClientLibraryIsLoadedWhenItExistsElseTheSystemOne) {
  fbtest::TempDatabase t;
  TFbDatabase db;
  t.Configure(db);
  db.SetLibraryName(t.dir().file("fbembed.dll"));  // absent: the system's library
  db.Open();
  EXPECT_TRUE(db.Connected());
  db.Close();

  std::string fake = t.dir().file("fbclient.dll");
  // The file exists but is not a loadable library. Loading must fail and name its path, with no
  // fallback to the system library.
  std::ofstream(fake) << "not a library";
  db.SetLibraryName(fake);
  try {
    db.Open();
    FAIL() << "no error";
  } catch (const EFbError& e) {
    EXPECT_TRUE(Contains(e.what(), "Cannot load the Firebird client library \"" + fake + "\""))
        << e.what();
  }
}

TEST_F(FbEmbedded, EnvironmentCredentialsOverrideTheParameters) {
  fbtest::TempDatabase t;
  // Set inside the test body for this scope only, after the fixture was constructed. The
  // attachment must then use ENVUSER rather than the DBParams user.
  fbtest::ScopedEnv user("ISC_USER", "ENVUSER");
  Connected a(t);  // DBParams say SYSDBA
  EXPECT_EQ(a.Scalar("select trim(current_user) from rdb$database"), "ENVUSER");
}

// no_db_triggers: SYSDBA and the owner attach past an ON CONNECT trigger that
// raises, and their DDL fires no DDL trigger; another user, whom the server
// does not let skip them, attaches as without the parameter.
TEST_F(FbEmbedded, DatabaseTriggersAreSkippedWhereTheServerAllowsIt) {
  fbtest::TempDatabase t;
  // The script creates both triggers writing to log1 and empties log1 last, so log1 afterwards
  // holds only what later attachments write.
  ASSERT_TRUE(t.RunScript(
      "create exception e_closed 'the database is closed';\n"
      "create table log1 (s varchar(63));\n"
      "set term ^;\n"
      "create trigger closed on connect as begin\n"
      "  if (current_user <> 'BOB') then exception e_closed;\n"
      "  insert into log1 values (current_user); end^\n"
      "create trigger ddl_log after any ddl statement as begin\n"
      "  insert into log1 values (rdb$get_context('DDL_TRIGGER', 'OBJECT_NAME')); end^\n"
      "set term ;^\n"
      "grant all on log1 to bob;\n"
      "grant all on log1 to trigger closed;\n"
      "grant all on log1 to trigger ddl_log;\n"
      "delete from log1;\n"));
  // Each call makes a new attachment with a user name but no password, adding no_db_triggers when
  // skip is set.
  auto open = [&t](const std::string& user, bool skip) {
    auto db = std::make_unique<TFbDatabase>();
    db->SetDBName(t.path());
    db->SetDBParam("user_name", user);
    if (skip) db->SetDBParam("no_db_triggers", "1");
    db->Open();
    return db;
  };
  try {
    // Without the parameter, the ON CONNECT trigger raises for SYSDBA and the attach fails.
    open("SYSDBA", false);
    FAIL() << "the ON CONNECT trigger did not run";
  } catch (const EFbError& e) {
    EXPECT_TRUE(Contains(e.what(), "the database is closed")) << e.what();
  }
  {
    std::unique_ptr<TFbDatabase> db = open("SYSDBA", true);
    EXPECT_TRUE(db->Connected());
    TFbTransaction tr;
    tr.SetDefaultDatabase(db.get());
    TFbStatement s;
    s.SetDatabase(db.get());
    s.SetTransaction(&tr);
    s.SetAutoStartTransaction(true);
    s.SetAutoCommit(true);
    s.SetSQLText("create table t2 (a integer)");
    // With triggers skipped, this CREATE TABLE fires no DDL trigger, so T2 never reaches log1.
    s.ExecQuery();
  }
  // BOB may not skip them: his attachment is made with them (the ON CONNECT
  // trigger writes his name), where SYSDBA's CREATE TABLE fired nothing.
  std::unique_ptr<TFbDatabase> bob = open("BOB", true);
  EXPECT_TRUE(bob->Connected());
  TFbTransaction tr;
  tr.SetDefaultDatabase(bob.get());
  TFbDataSet q;
  q.SetDatabase(bob.get());
  q.SetTransaction(&tr);
  q.SetSQLText("select list(trim(s)) from log1");
  q.Open();
  // Exactly one entry: the other user's name, written by the connect trigger.
  EXPECT_EQ(q.Fields(0).AsString(), "BOB");
  q.Close();
}

TEST_F(FbEmbedded, ParameterLinesAreReadInEitherSpelling) {
  TFbDatabase db;
  // The text mixes spellings: words separated by spaces, CHARACTER SET as another name for
  // lc_ctype, a lower-case key, and a CREATE-style PAGE_SIZE clause without '='.
  db.DBParams().SetText("USER NAME=SYSDBA\nCHARACTER SET=UTF8\npassword=x\nPAGE_SIZE 8192");
  EXPECT_EQ(db.DBParam("USER_NAME"), "SYSDBA");
  EXPECT_EQ(db.DBParam("lc_ctype"), "UTF8");
  EXPECT_EQ(db.DBParam("PASSWORD"), "x");
  EXPECT_EQ(db.DBParam("page_size"), "8192");
  // A key that is not present reads as empty.
  EXPECT_EQ(db.DBParam("SQL_ROLE_NAME"), "");
  db.SetDBParam("LC_CTYPE", "WIN1252");
  // Setting an existing key replaces its line in place, at index 1, written as KEY=value.
  EXPECT_EQ(db.DBParams()[1], "LC_CTYPE=WIN1252");
  // An empty value removes the line, so the four lines become three.
  db.SetDBParam("LC_CTYPE", "");
  EXPECT_EQ(db.DBParams().Count(), 3);
  EXPECT_EQ(db.DBParam("lc_ctype"), "");
}

TEST_F(FbEmbedded, VirtualFileNamesAreResolvedBeforeAttaching) {
  fbtest::TempDatabase t;
  // The temp database's bytes are copied into a virtual file whose folder does not exist on disk.
  // Open can then succeed only if the name is resolved to the virtual file first.
  std::ifstream in(t.path(), std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string name = t.dir().file("app/CHUANMETA.FDB");  // no such folder on disk
  int fd = CreateVirtualFile(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, image.data(), image.size()), static_cast<ssize_t>(image.size()));
  ::close(fd);
  TFbDatabase db;
  db.SetDBName(name);
  db.DBParams().Add("user_name=SYSDBA");
  db.Open();
  EXPECT_TRUE(db.Connected());
  db.Close();
  // Released after Close, while no attachment uses it any more.
  ReleaseVirtualFile(name);
}

// Names are resolved once per prepared text: the first of two columns whose
// names differ only in letter case wins, and a new text brings its own names.
// Blobs of different sizes on consecutive rows come back whole each time.
TEST_F(FbEmbedded, FieldNamesFollowTheTextAndBlobsOfEveryRowComeWhole) {
  fbtest::TempDatabase t;
  Connected a(t);
  a.Exec("create table g (id integer, b blob sub_type text)");
  const std::vector<std::string> blobs = {std::string(70000, 'a'), "b", std::string(40000, 'c')};
  TFbStatement ins;
  ins.SetDatabase(&a.db);
  ins.SetTransaction(&a.tr);
  ins.SetAutoStartTransaction(true);
  ins.SetAutoCommit(true);
  ins.SetSQLText("insert into g values (:id, :b)");
  for (size_t i = 0; i < blobs.size(); ++i) {
    ins.ParamByName("id").SetAsInteger(static_cast<int>(i));
    ins.ParamByName("b").SetAsString(blobs[i]);
    ins.ExecQuery();
  }
  TFbDataSet q;
  q.SetDatabase(&a.db);
  q.SetTransaction(&a.tr);
  q.SetAutoStartTransaction(true);
  // The quoted "k" keeps lower case and the unquoted k becomes K. Both match "K" regardless of
  // case, and the first, index 0, wins.
  q.SetSQLText("select id as \"k\", id + 1 as k, b from g order by id");
  q.Open();
  // Blobs of 70000, 1 and 40000 bytes in row order: the short one between two long ones must not
  // come back mixed with the row before.
  for (size_t i = 0; i < blobs.size(); ++i, q.Next()) {
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("K").Index(), 0);
    // k reads the first column, id itself, not id + 1.
    EXPECT_EQ(q.FieldByName("k").AsInteger(), static_cast<int>(i));
    EXPECT_EQ(q.FieldByName("b").AsString(), blobs[i]) << i;
  }
  q.Close();
  q.SetSQLText("select b as k from g where id = 1");
  q.Open();
  EXPECT_EQ(q.FieldByName("K").AsString(), "b");
  // The new text has only K, the blob, so ID is not found and FindField returns nullptr instead of
  // raising an error.
  EXPECT_EQ(q.FindField("ID"), nullptr);
  q.Close();
}
