// fbsync's options: one table, from which the command line is built and
// --help, the manual page (doc/fbsync.1) and the bash completion
// (cli/fbsync.bash-completion) are all made, so that they name the same
// options, for the same commands, with the same values.
//
// An option is one entry of OptionTable() (cli/FbSyncOptions.cpp) and, when
// it keeps a value, one member of Options. fbsync-pages (tools/) writes the
// manual page and the completion of the build folder from the table; the
// copies in the source tree are checked against them by the tests
// (`make pages` brings them up to date).
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cli/FbSyncThreeWay.h"
#include "engine/model/dbcDBOptions.h"

namespace CLI {
class App;
}

namespace fbsync {

// What the refusal of a table or column kept for its rows says of the option
// that drops it anyway.
inline constexpr const char* kKeptForRowsHint = "--allow-data-loss drops it";

// What one run was asked to do: the arguments and options as parsed.
struct Options {
  std::string master, target, script, output, dumpDir;
  std::string user, password, role, charset = "UTF8";
  std::string objects, serverVersion;
  std::vector<std::string> include, exclude;
  std::vector<std::string> targets;  // diff and apply
  int jobs = 1;
  bool dryRun = false, warnings = false, fullLog = false, positions = false,
       ignorePositions = false;
  bool allowDataLoss = false;
  bool asUpdateRun = false;  // compare with the updater's run's kinds and options
  std::string format = "text";
  bool Json() const { return format == "json"; }
  std::string backup;  // apply: the copy of TARGET made before the first change
  // apply and the target's other attachments: --online runs only what is
  // safe while they write; otherwise they get waitOthers seconds to leave
  // and, with forceOthers >= 0, are then cut off after that grace.
  bool online = false;
  int waitOthers = 60;
  int forceOthers = -1;
  std::string base;    // diff, apply: the master as last shipped (three-way)
  std::string prefer;  // with base: which side wins a conflict ("master", "target")
  Prefer Preferred() const {
    return prefer == "master" ? Prefer::Master : prefer == "target" ? Prefer::Target : Prefer::None;
  }
};

// The commands, as bits: the commands an option is for.
enum Command : unsigned {
  kDiff = 1,
  kApply = 2,
  kExec = 4,
  kDump = 8,
  kEveryCommand = kDiff | kApply | kExec | kDump,
};
// The commands in the order the program, its pages and its completion list them.
const std::vector<std::pair<Command, const char*>>& Commands();

// What an option's value is, for the completion and the pages.
enum class ValueKind {
  None,    // a flag: no value
  Text,    // any text; nothing to offer
  File,    // a file or folder name
  OneOf,   // one of the values (checked when `checked`)
  ListOf,  // a comma-separated list of the values
};

using OptionField = std::variant<bool Options::*, int Options::*, std::string Options::*,
                                 std::vector<std::string> Options::*>;

struct OptionDef {
  // The names as CLI11 takes them: "--user,-u", "-o,--output".
  const char* names = "";
  OptionField field;
  // The commands the option is for. kEveryCommand: an option of the program,
  // given before or after the command.
  unsigned commands = kEveryCommand;
  // The value's name in the manual page ("USER"); empty for a flag.
  const char* value = "";
  ValueKind kind = ValueKind::None;
  // The values it takes (OneOf, ListOf): listed by --help and the manual page
  // wherever their texts say "{values}", and offered by the completion.
  std::vector<std::string> values;
  // The line of --help.
  const char* help = "";
  // The paragraph of the manual page: plain text, `word` in bold, <WORD> in
  // italics; empty: the help line. Of several entries of one name (an option
  // that says something else for each command), the first one's.
  const char* manual = "";
  bool checked = false;      // any value but `values` is refused
  bool showDefault = false;  // --help shows the default
  int min = 0, max = 0;      // a number's range, when max > 0
  // Options it cannot be given with.
  std::vector<const char*> excludes;
  // An option for some commands only that the program takes before the
  // command too (as every option of kEveryCommand).
  bool onProgram = false;
};

// Every option, in the order --help lists them.
const std::vector<OptionDef>& OptionTable();

// The option's names, split: "--user", "-u".
std::vector<std::string> OptionNames(const OptionDef& d);
// The texts with "{values}" replaced by the values, comma-separated.
std::string HelpText(const OptionDef& d);
std::string ManualText(const OptionDef& d);

// The versions --server-version takes, oldest first, by their names ("3.0").
struct ServerVersionName {
  const char* name;
  TIBSQLServerVersionType version;
};
const std::vector<ServerVersionName>& ServerVersionNames();

// Adds the table's options to the program and to its commands (each with its
// bit), bound to the members of o.
void AddOptions(CLI::App& program, const std::vector<std::pair<Command, CLI::App*>>& commands,
                Options& o);

// The manual page with its options made from the table: page is the page as
// written, whose lines between ".\" options:" and ".\" end of options" are
// replaced.
std::string ManualPage(const std::string& page);
// The bash completion script, made from the table.
std::string BashCompletion();

}  // namespace fbsync
