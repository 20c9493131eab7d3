// fbsync: compare and synchronise Firebird database schemas from a shell.
//
//   fbsync diff MASTER TARGET [-o FILE]   the script that makes TARGET like MASTER
//   fbsync apply MASTER TARGET            compare and run that script on TARGET
//   fbsync exec TARGET SCRIPT             run a script file on TARGET
//
// Exit codes: diff 0 no difference, 2 differences (scripted or not), 1 error;
// apply 0 the target matches the master afterwards, 3 statements failed, 4
// every statement ran but the target still differs (changes refused, kept
// back or held by a hazard), 1 error; exec 0 every statement ran, 3 some
// failed, 1 error.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/dbcDBOptions.h"
#include "engine/model/dbcTypes.h"

namespace fbsync {

enum ExitCode : int {
  kOk = 0,
  kError = 1,
  kChanges = 2,
  kFailedStatements = 3,
  kStillDiffers = 4,
};

// Runs the program with its arguments (argv[0] is the program's name). Output
// goes to out, messages and progress to err; progress only when errIsTerminal.
int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
        bool errIsTerminal);
// The process ends when Run returns: the two structures of a diff, whose
// databases are detached by then, are left to the process end instead of
// being freed object by object. Off by default (a caller that goes on).
void SetLeaveToProcessEnd(bool aLeave);

// Overwrites the value of every password argument (--password VALUE,
// --password=VALUE, -p VALUE, -pVALUE) with NUL bytes in the process's own
// argument memory, which /proc/PID/cmdline shows to every user of the
// machine. Run with a copy of the arguments taken before.
void WipePasswordArguments(int argc, char** argv);

// A database argument. A local path opens embedded; "host:path" and
// "host/port:path" go over TCP. Empty optional with a message in *error when
// the text is not a database name.
struct DatabaseName {
  std::string Host;  // empty for a local database
  int Port = 0;      // 0: the default port
  std::string Path;
  // The name as the client library takes it.
  std::string ClientName() const;
};
std::optional<DatabaseName> ParseDatabaseName(const std::string& text, std::string* error);

// The kinds named in a comma-separated list (the --objects names of kKinds,
// engine/model/dbcKinds.h, each also without its final "s" or "es"); empty
// optional with the unknown name in *error.
std::optional<TCmpObjSetType> ParseKinds(const std::string& text, std::string* error);
// The names ParseKinds takes, in the order they are listed.
std::vector<std::string> KindWords();

// "2.5", "3.0", "3", "fb25", ... (ServerVersionNames()) to the version; empty
// optional when unknown.
std::optional<TIBSQLServerVersionType> ParseServerVersion(const std::string& text);

}  // namespace fbsync
