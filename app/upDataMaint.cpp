/*
 * Builds the SQL text for the customer database's maintenance, checks that a local database file
 * is there, wires the connection, transaction and queries together, and runs the maintenance on
 * them. SetupTargetComponents has to run first: it binds every query to the one connection CnnD
 * and the one transaction trans, and it gives each query its starting text. Each step runs through
 * Step, so a failure names the step before Firebird's message. CommitAll commits what is open and
 * closes the datasets between phases. RunDataMaintenance opens CnnD, blanks fields, moves G_ID
 * past the keys in use, runs the year procedures and closes CnnD.
 */
#include "app/upDataMaint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace maint_sql {

namespace {
// Adds one list entry per literal, in the order given; the caller's Text() joins them into one
// statement.
TStringList Lines(std::initializer_list<const char*> lines) {
  TStringList l;
  for (const char* s : lines) l.Add(s);
  return l;
}
}  // namespace

// The catalogue decides: DMPB is emptied only when it has no column ID, and left untouched when it
// has one.
TStringList DmpbCleanup() {
  return Lines({
      "EXECUTE block as",
      "BEGIN",
      "if (not exists(",
      "select 1 from RDB$RELATION_FIELDS rf",
      "where rf.RDB$RELATION_NAME = 'DMPB' and rf.RDB$FIELD_NAME = 'ID'))",
      "then",
      "DELETE FROM DMPB;",
      "END",
      "",
  });
}

// Looks at user tables only: no views, no system tables, none named with the prefixes IBE$, IMP_,
// UNIDAC or TMP. A table counts when it has a column NAM and a primary-key column of domain DM_ID
// that is in no foreign key. The block reads each such column's MAX and keeps the largest. MAXID
// starts at 0, so it stays 0 when no table matches, and suspend returns one row.
TStringList GetMaxID() {
  return Lines({
      "execute block",
      "returns (",
      "    MAXID DM_ID)",
      "as",
      "declare variable TBLNAME DM_ONG_BA;",
      "declare variable FNAME DM_ONG_BA;",
      "declare variable VMAX DM_ID;",
      "begin",
      "  MAXID=0;",
      "  for select R1.RDB$RELATION_NAME TBLNAME, p1.RDB$FIELD_NAME FNAME",
      "    from RDB$RELATIONS R1, (select I.RDB$RELATION_NAME, I.RDB$INDEX_NAME, "
      "S.RDB$FIELD_NAME",
      "                                from RDB$INDICES I",
      "                                left join RDB$INDEX_SEGMENTS S on I.RDB$INDEX_NAME = "
      "S.RDB$INDEX_NAME",
      "                                left join RDB$RELATION_CONSTRAINTS RC on "
      "RC.RDB$INDEX_NAME = I.RDB$INDEX_NAME",
      "                                where RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY') P1",
      "    where R1.RDB$VIEW_BLR is null",
      "          and P1.RDB$RELATION_NAME = R1.RDB$RELATION_NAME",
      "          and (R1.RDB$SYSTEM_FLAG is null or R1.RDB$SYSTEM_FLAG = 0)",
      "          and not((left(R1.RDB$RELATION_NAME, 4) = 'IBE$') or "
      "(left(R1.RDB$RELATION_NAME, 4) = 'IMP_') or (left(R1.RDB$RELATION_NAME, 6) = "
      "'UNIDAC') or (left(R1.RDB$RELATION_NAME, 3) = 'TMP'))",
      "          and exists(select 1",
      "                         from RDB$RELATION_FIELDS R2",
      "                         where R1.RDB$RELATION_NAME = R2.RDB$RELATION_NAME",
      "                               and trim(R2.RDB$FIELD_NAME) = 'NAM')",
      "          and exists(select 1",
      "                         from RDB$RELATION_FIELDS R3",
      "                         where P1.RDB$RELATION_NAME = R3.RDB$RELATION_NAME",
      "                               and P1.RDB$FIELD_NAME = R3.RDB$FIELD_NAME",
      "                               and trim(R3.RDB$FIELD_SOURCE) = 'DM_ID')",
      "         and not exists (select 1  from RDB$INDICES I2",
      "                                left join RDB$INDEX_SEGMENTS S2 on I2.RDB$INDEX_NAME = "
      "S2.RDB$INDEX_NAME",
      "                                left join RDB$RELATION_CONSTRAINTS RC2 on "
      "RC2.RDB$INDEX_NAME = I2.RDB$INDEX_NAME",
      "                                where RC2.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' and "
      "P1.RDB$RELATION_NAME = I2.RDB$RELATION_NAME",
      "                               and P1.RDB$FIELD_NAME = S2.RDB$FIELD_NAME)",
      "    order by 1",
      "    into :tblname, :fname do",
      " begin",
      // The names go into the dynamic statement quoted, as the catalogue holds
      // them: unquoted, a table or column whose name needs quotes (lower case,
      // blanks, a quote) would make the statement fail or read another object.
      "    execute statement ('SELECT  MAX(\"' || replace(trim(:fname), '\"', '\"\"') || "
      "'\") FROM \"' || replace(trim(:tblname), '\"', '\"\"') || '\"') into :VMAX;",
      "    if (:VMAX>:MAXID) then",
      "        MAXID=:VMAX;",
      " end",
      " suspend;",
      "end",
  });
}

// GEN_ID with an increment of 0 reads G_ID's current value without advancing it.
const char* const MaxIDSeqDB = "select GEN_ID (G_ID, 0) AS MAXID from RDB$DATABASE";
const char* const Years = "SELECT NAM FROM DM GROUP BY NAM";
const char* const ProcedureSourceRemoval =
    "update RDB$PROCEDURES set RDB$PROCEDURE_SOURCE = null where RDB$SYSTEM_FLAG is null or "
    "RDB$SYSTEM_FLAG = 0;";
const char* const TriggerSourceRemoval =
    "update RDB$TRIGGERS set RDB$TRIGGER_SOURCE = null where RDB$SYSTEM_FLAG is null or "
    "RDB$SYSTEM_FLAG = 0;";
const char* const SkinReset = "update SKIN set SKIN_FILE = null;";
const char* const Group1Blanking = "update CDTK set NHOM_SO1 = null WHERE TRIM(NHOM_SO1)='';";
const char* const Group2Blanking = "update CDTK set NHOM_SO2 = null WHERE TRIM(NHOM_SO2)='';";
const char* const Group3Blanking = "update CDTK set NHOM_SO3 = null WHERE TRIM(NHOM_SO3)='';";
// Only a prefix: the caller appends the number the sequence restarts with.
const char* const SequenceRepair = "ALTER SEQUENCE G_ID RESTART WITH ";

}  // namespace maint_sql

// Returns false only when stat reports ENOENT. Any other lookup failure, or a folder at the path,
// throws EFbError, and EACCES adds the hint about rights. stat follows symbolic links, so a link
// that points nowhere also gives false.
bool LocalDatabasePresent(const std::string& path, bool mustRead) {
  struct stat sb {};
  const std::string what = "The customer database \"" + path + "\"";
  const std::string hint =
      " Give the user who runs the update the right to enter every folder on the way to it and "
      "to read and write the database file.";
  if (::stat(path.c_str(), &sb) != 0) {
    const int err = errno;
    // A missing file is left for the caller to decide about, not raised.
    if (err == ENOENT) return false;
    std::string why = std::strerror(err);
    if (err == EACCES) why = "a folder on its way cannot be entered (" + why + ")." + hint;
    if (err == ENOTDIR) why = "a name on its way is a file, not a folder (" + why + ")";
    throw EFbError(what + " cannot be looked up: " + why);
  }
  if (S_ISDIR(sb.st_mode)) throw EFbError(what + " is a folder, not a database file");
  if (mustRead) {
    // Opened read-only and closed at once: this shows only that the file can be read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      throw EFbError(what + " cannot be read: " + std::strerror(err) + "." +
                     (err == EACCES ? hint : std::string()));
    }
    ::close(fd);
  }
  return true;
}

// Must run before CleanUpBeforeExtraction and RunDataMaintenance, which use the queries bound
// here.
void SetupTargetComponents(const TTargetComponents& c) {
  c.CnnD.SetName("CnnD");
  c.CnnD.DBParams().Clear();
  c.CnnD.DBParams().Add("lc_ctype=UTF8");
  c.CnnD.DBParams().Add("password=tablerock");
  c.CnnD.DBParams().Add("user_name=SYSDBA");
  c.CnnD.SetSQLDialect(3);
  c.CnnD.SetUseLoginPrompt(false);
  // A server that does not answer within 15 seconds is reported (once per
  // run) instead of being waited for as long as the system waits (over two
  // minutes per attempt): long enough for a slow line, short enough for a
  // run that nobody watches.
  c.CnnD.SetConnectTimeout(15);

  // Read committed, no waiting on locks; a transaction left open is committed.
  c.trans.SetName("trans");
  c.trans.SetDefaultDatabase(&c.CnnD);
  c.trans.TRParams().Clear();
  for (const char* p : {"write", "nowait", "read_committed", "rec_version"})
    c.trans.TRParams().Add(p);
  // When the transaction is ended without an explicit commit or rollback, its work is committed,
  // not lost.
  c.trans.SetEndAction(TFbEndAction::Commit);

  // Every query gets a name and the same connection and transaction, so a commit of trans covers
  // them all.
  const auto bind = [&](TFbCustomQuery& query, const char* name) {
    query.SetName(name);
    query.SetDatabase(&c.CnnD);
    query.SetTransaction(&c.trans);
  };
  bind(c.sql, "sql");
  c.sql.SetAutoCommit(true);
  c.sql.SetAutoStartTransaction(true);
  // Only a starting text: ExecSQL later replaces it, so CleanUpBeforeExtraction sets it again.
  c.sql.SetSQLText(maint_sql::DmpbCleanup().Text());

  bind(c.qGetMaxID, "qGetMaxID");
  c.qGetMaxID.SetAutoStartTransaction(true);
  c.qGetMaxID.SetSQLText(maint_sql::GetMaxID().Text());

  bind(c.qMAXIDSEQDB, "qMAXIDSEQDB");
  c.qMAXIDSEQDB.SetAutoStartTransaction(true);
  c.qMAXIDSEQDB.SetSQLText(maint_sql::MaxIDSeqDB);

  bind(c.sp, "sp");
  c.sp.SetAutoCommit(true);
  c.sp.SetAutoStartTransaction(true);

  bind(c.q, "q");
  c.q.SetAutoStartTransaction(true);
  c.q.SetSQLText(maint_sql::Years);
}

namespace {

// Runs one step of the maintenance; a failure comes back as an error that
// names the step (the statement, query or procedure) before Firebird's text.
template <class TStep>
auto Step(const std::string& what, TStep&& step) -> decltype(step()) {
  // The codes are passed on so that callers can still test GdsCode or SqlCode. The return type
  // follows the step's, for example the int64 of ReadMaxID. A failure reads like this: The
  // statement "update SKIN set SKIN_FILE = null;" failed, followed by the engine's text on the
  // next line.
  try {
    return step();
  } catch (const EFbError& e) {
    throw EFbError(what + " failed:\n" + e.what(), e.GdsCode(), e.SqlCode(), e.GdsCodes());
  }
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

void ExecSQL(TFbStatement& sql, const std::string& text) {
  Step("The statement " + Quoted(text), [&] {
    sql.SetSQLText(text);
    sql.ExecQuery();
  });
}

// Reopens the dataset and reads MAXID of its row as a 64-bit integer.
std::int64_t ReadMaxID(TFbDataSet& ds, const std::string& what) {
  return Step(what, [&] {
    // Close then Open runs the query again instead of keeping an earlier result.
    ds.Close();
    ds.Open();
    return ds.FieldByName("MAXID").AsInt64();
  });
}

// Reopens q and looks for a row whose NAM equals the year.
bool YearPresent(TFbDataSet& q, int year) {
  return Step("The query " + Quoted(maint_sql::Years), [&] {
    q.Close();
    q.Open();
    // Scans every row; a null NAM is skipped, and the year is compared as a 64-bit value.
    for (; !q.Eof(); q.Next()) {
      TFbField& nam = q.FieldByName("NAM");
      if (!nam.IsNull() && nam.AsInt64() == year) return true;
    }
    return false;
  });
}

// With cnnStr null only PNAM is set. Prepare comes before ParamByName so that the procedure's
// parameters exist.
void CallProcedure(TFbStoredProc& sp, const char* name, int year, const std::string* cnnStr) {
  std::string what = std::string("The procedure ") + name + " (PNAM = " + std::to_string(year);
  if (cnnStr) what += ", PCNNSTR = '" + *cnnStr + "'";
  what += ")";
  Step(what, [&] {
    sp.SetStoredProcName(name);
    sp.Prepare();
    sp.ParamByName("PNAM").SetAsInteger(year);
    if (cnnStr) sp.ParamByName("PCNNSTR").SetAsString(*cnnStr);
    sp.ExecProc();
  });
}

}  // namespace

void CommitAll(TFbDatabase& db) {
  // Commits every active transaction first, then closes every dataset of the database.
  for (int i = 0; i < db.TransactionCount(); ++i) {
    TFbTransaction* t = db.Transactions(i);
    if (t->Active()) t->Commit();
  }
  for (int i = 0; i < db.DataSetCount(); ++i) db.DataSets(i)->Close();
}

// The text is set again because earlier ExecSQL calls may have left another statement in sql.
void CleanUpBeforeExtraction(const TTargetComponents& c) {
  Step("The DMPB clean-up (the EXECUTE BLOCK of sql that empties DMPB when it has no column ID)",
       [&] {
         c.sql.SetSQLText(maint_sql::DmpbCleanup().Text());
         c.sql.ExecQuery();
         CommitAll(c.CnnD);
       });
}

void RunDataMaintenance(const TTargetComponents& c, const TMaintenanceContext& ctx) {
  const auto log = [&](const std::string& line) {
    if (ctx.Log) ctx.Log(line);
  };
  // Opened first: every step below uses this connection.
  c.CnnD.Open();

  // Without the developer's marker file the sources of procedures and triggers
  // do not stay in the customer's database; a folder of that name is no marker.
  const std::string marker = ctx.AppPath + "main.pas";
  std::error_code ec;
  // An error while checking counts as no marker, so the sources are removed then too.
  if (!std::filesystem::exists(marker, ec) || std::filesystem::is_directory(marker, ec)) {
    ExecSQL(c.sql, maint_sql::ProcedureSourceRemoval);
    ExecSQL(c.sql, maint_sql::TriggerSourceRemoval);
  }
  ExecSQL(c.sql, maint_sql::SkinReset);
  ExecSQL(c.sql, maint_sql::Group1Blanking);
  ExecSQL(c.sql, maint_sql::Group2Blanking);
  ExecSQL(c.sql, maint_sql::Group3Blanking);

  // G_ID must not hand out keys that are in use already.
  const std::int64_t maxKey =
      ReadMaxID(c.qGetMaxID, "The query qGetMaxID (the highest key value in use)");
  const std::int64_t sequence =
      ReadMaxID(c.qMAXIDSEQDB, "The query " + Quoted(maint_sql::MaxIDSeqDB));
  // From Firebird 4 (ODS 13) on, the first value after RESTART WITH n is n
  // itself, not the next one: the sequence restarts past the highest key.
  if (sequence < maxKey) {
    // Example: maxKey 500 and sequence 200. With ODS 13 the statement is RESTART WITH 501 and the
    // next value is 501. Before ODS 13 it is RESTART WITH 500 and the next GEN_ID gives 501.
    // Either way the next key is 501.
    const bool restartsAtValue = c.CnnD.DatabaseFacts().ODSMajorVersion >= 13;
    ExecSQL(c.sql, maint_sql::SequenceRepair + std::to_string(maxKey + (restartsAtValue ? 1 : 0)));
  }
  c.qGetMaxID.Close();
  c.qMAXIDSEQDB.Close();
  CommitAll(c.CnnD);
  log("Kiểm tra cấu trúc xong!");

  // ServerPath is joined without a delimiter, so it must end in one: "srv:/data/" gives
  // "srv:/data/CHUAN.FDB".
  const std::string cnnStr = ctx.ServerPath + "CHUAN.FDB";
  // The year that matches gets PNAMMOI, then PCHECKCHUAN with the standard database's connection
  // string. sp is closed between the two calls because the same component runs both.
  if (YearPresent(c.q, ctx.Year)) {
    log("Tạo năm " + std::to_string(ctx.Year));
    CallProcedure(c.sp, "PNAMMOI", ctx.Year, nullptr);
    log("Kiểm tra chuẩn năm " + std::to_string(ctx.Year));
    c.sp.Close();
    CallProcedure(c.sp, "PCHECKCHUAN", ctx.Year, &cnnStr);
  }
  CommitAll(c.CnnD);

  // The year before gets the same pair of procedures, with no check line logged between them.
  const int previous = ctx.Year - 1;
  if (YearPresent(c.q, previous)) {
    log("Tạo năm " + std::to_string(previous));
    CallProcedure(c.sp, "PNAMMOI", previous, nullptr);
    CallProcedure(c.sp, "PCHECKCHUAN", previous, &cnnStr);
  }
  CommitAll(c.CnnD);

  // Closed only after the last commit, so no transaction is still open at this point.
  c.CnnD.Close();
  log("Đã thực hiện xong!");
}
