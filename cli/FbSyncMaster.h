// The wanted schema given as a script or a dump folder: read by the engine's
// script reader and run statement by statement into a private temporary
// database with the embedded engine, which is then read like any master
// database.
//
//   BuiltMaster m;
//   if (!m.Build("schema.sql", defaults, &error)) ...  // error names file and line
//   ... compare m.DatabasePath() with the target ...
//   // the database and its folder go when m does, or when the process dies
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/compare/dbcScratchDatabase.h"

struct TSyncLogin;
class TFbDatabase;
class TStatement;
class TIBSQLExec;

namespace fbsync {

// The largest script (or dump folder, all its files together) built as a
// master: a schema's script is seldom more than a few megabytes, and reading
// one takes some tens of times its size in memory (every statement, line and
// object read is kept).
inline constexpr size_t kMaxMasterScriptBytes = 16u << 20;

// Why a statement of a loaded script may not be part of a master script;
// empty when it may. A master script holds what defines a schema: DDL,
// GRANT and REVOKE, COMMENT ON, and the settings a schema script carries
// (SET TERM, SET SQL DIALECT, SET NAMES, SET AUTODDL, COMMIT, CREATE DATABASE,
// CONNECT). Everything else (DML, EXECUTE BLOCK, EXECUTE PROCEDURE and
// STATEMENT, ALTER DATABASE beyond its default character set and LINGER,
// SET BLOBFILE, isql's own SET commands) is refused.
std::string WhyNoSchemaStatement(const TStatement& st);

// Why a master script is not built: the line (1-based; 0: the script as a
// whole), the reason, and the line's text (or the statement's first line).
struct MasterRefusal {
  int Line = 0;
  std::string Reason;
  std::string Text;
};

// Reads a master script's bytes into x's statement list (script is emptied
// once read), with the settings of a build; *built gets the character set and
// dialect it builds with (its CREATE DATABASE's, else defaults). The script is
// refused, with every reason in the order of its lines, when brackets nest
// too deep, when a statement cannot be read, or when one is no part of a
// schema; empty when it may be built.
std::vector<MasterRefusal> ReadMasterScript(std::string& script, const DatabaseDefaults& defaults,
                                            TIBSQLExec& x, DatabaseDefaults* built);

// A script or dump folder built into a private temporary database.
class BuiltMaster {
 public:
  // Builds source (a .sql script or a dump folder, read as UTF-8 or UTF-16
  // with a byte order mark). The whole script is read first: a statement that
  // cannot be read or that is no part of a schema (see WhyNoSchemaStatement)
  // is refused, naming its file and line, before anything is built. A CREATE
  // DATABASE statement of the script gives the database its character set and
  // dialect (its file name is not used), else defaults do; CONNECT
  // statements are left out. The statements then run in order, each
  // committed, with the database's own triggers off. false with the reason in
  // *error: a statement that fails names its file and line and carries
  // Firebird's text.
  //
  // With onServer the database is made on that database's server instead
  // (a ServerScratchDatabase beside it, with its login), so that it is built
  // by the target's own version; defaults then carries its FileOnServer.
  bool Build(const std::string& source, const DatabaseDefaults& defaults, std::string* error,
             const TSyncLogin* onServer = nullptr);
  // The built database: a local path, opened embedded, or the remote name of
  // the one on the server.
  std::string DatabasePath() const {
    return fOnServer.Name().empty() ? fScratch.File("master.fdb") : fOnServer.Name();
  }

 private:
  ScratchFolder fScratch;
  ServerScratchDatabase fOnServer;
};

}  // namespace fbsync
