// The accounting database of the tests: databases built from the scripts in
// data/ (zem_old.sql, the customer's version; zem_ref.sql, the reference), and
// small helpers that run statements and read rows on them.
#pragma once

#include <string>
#include <vector>

namespace zemdb {

using TRows = std::vector<std::vector<std::string>>;

// Builds a database file from a script of data/ with tools/demo-db.sh (embedded,
// default character set UTF8, dialect 3). Raises std::runtime_error on failure.
void Build(const std::string& script, const std::string& target);

// Copies the database of a version ("old" or "ref") to target; each version is
// built once per test program.
void CopyVersion(const std::string& version, const std::string& target);

// How the helpers log in: SYSDBA with no password (embedded) unless given.
struct TLogin {
  std::string User = "SYSDBA";
  std::string Password;
};

// Runs the statements in one connection of their own, each committed.
void Exec(const std::string& db, const std::vector<std::string>& statements,
          const TLogin& login = {});
// Every row of a select, each value as text, null as "<null>".
TRows Rows(const std::string& db, const std::string& select, const TLogin& login = {});
// The first value of the first row ("<no row>" when there is none).
std::string Scalar(const std::string& db, const std::string& select, const TLogin& login = {});

}  // namespace zemdb
