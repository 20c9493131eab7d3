/*
 * Builds the test databases from SQL scripts and opens short connections to run statements and
 * read rows. Build runs a shell script; CopyVersion builds each of the two versions once per test
 * program and copies it. Exec and Rows each open their own TConnection and release it when they
 * return, so calls share no state; Scalar reads through Rows.
 */
#include "support/zemdb.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/FbAccess.h"
#include "support/upzInstall.h"

namespace fs = std::filesystem;

namespace zemdb {

namespace {

// When UPZ_SOURCE_DIR is unset, paths are relative to the current folder.
std::string SourceDir() {
  const char* s = std::getenv("UPZ_SOURCE_DIR");
  return s ? s : ".";
}

// Quotes for the shell: each embedded quote closes the string, adds an escaped quote and reopens
// it, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

// A connection of the helpers, opened for one call.
struct TConnection {
  TFbDatabase db;
  TFbTransaction tr;
  // The database is opened before the transaction is bound to it, with the client character set
  // UTF8.
  TConnection(const std::string& name, const TLogin& login) {
    db.SetDBName(name);
    db.SetDBParam("user_name", login.User);
    db.SetDBParam("password", login.Password);
    db.SetDBParam("lc_ctype", "UTF8");
    db.Open();
    tr.SetDefaultDatabase(&db);
  }
};

}  // namespace

// The script gets the target's folder, the target and the script file, and its output is
// discarded; any non-zero status from system, including a shell that cannot start, throws.
void Build(const std::string& script, const std::string& target) {
  const std::string cmd = "bash " + Quoted(SourceDir() + "/tools/demo-db.sh") + " " +
                          Quoted(fs::path(target).parent_path().string()) + " " + Quoted(target) +
                          " " + Quoted(SourceDir() + "/data/" + script) + " >/dev/null";
  if (std::system(cmd.c_str()) != 0)
    throw std::runtime_error("cannot build " + target + " from data/" + script);
}

void CopyVersion(const std::string& version, const std::string& target) {
  // Function-local statics: the folder lives until the program ends, and both files are built on
  // the first call only; if Build throws, initialisation is retried on the next call.
  static upztest::TTempDir dir;
  static const bool built = [] {
    Build("zem_old.sql", dir / "old.fdb");
    Build("zem_ref.sql", dir / "ref.fdb");
    return true;
  }();
  (void)built;
  fs::create_directories(fs::path(target).parent_path());
  // "old" copies old.fdb and "ref" copies ref.fdb; any other version names a file never built, so
  // copy_file throws.
  fs::copy_file(dir / (version + ".fdb"), target, fs::copy_options::overwrite_existing);
}

void Exec(const std::string& db, const std::vector<std::string>& statements, const TLogin& login) {
  TConnection c(db, login);
  TFbStatement s;
  s.SetDatabase(&c.db);
  s.SetTransaction(&c.tr);
  // With auto-start and auto-commit each statement runs and is committed on its own; if one
  // throws, the later ones are not run.
  s.SetAutoStartTransaction(true);
  s.SetAutoCommit(true);
  for (const std::string& text : statements) {
    s.SetSQLText(text);
    s.ExecQuery();
  }
}

TRows Rows(const std::string& db, const std::string& select, const TLogin& login) {
  TConnection c(db, login);
  TFbDataSet ds;
  ds.SetDatabase(&c.db);
  ds.SetTransaction(&c.tr);
  ds.SetAutoStartTransaction(true);
  ds.SetSQLText(select);
  ds.Open();
  TRows rows;
  for (; !ds.Eof(); ds.Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < ds.FieldCount(); ++i)
      row.push_back(ds.Fields(i).IsNull() ? "<null>" : ds.Fields(i).AsString());
    rows.push_back(row);
  }
  ds.Close();
  c.tr.Commit();
  return rows;
}

std::string Scalar(const std::string& db, const std::string& select, const TLogin& login) {
  const TRows rows = Rows(db, select, login);
  // "<no row>" covers both an empty result and a first row without columns.
  return rows.empty() || rows[0].empty() ? "<no row>" : rows[0][0];
}

}  // namespace zemdb
