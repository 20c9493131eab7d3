/*
 * Defines the command line in tables (the command words, the server version names, and one
 * OptionDef per option) and turns each entry into a CLI11 option, a --help line and a manual
 * paragraph. AddOptions walks OptionTable once and attaches each entry either to the program
 * itself or to every subcommand whose bit its commands field holds, binding it to the Options
 * member its field points to. HelpText and ManualText replace "{values}" with the entry's value
 * list, so the same list feeds the help, the manual and, for checked entries, the validator. Every
 * table is a function-local static, built on its first call and kept for the rest of the run.
 */
#include "cli/FbSyncOptions.h"

#include <CLI/CLI.hpp>

#include "cli/FbSyncCli.h"

namespace fbsync {

// Pairs each Command bit with the word that names its subcommand; the vector is built once and the
// returned reference stays valid for the whole run.
const std::vector<std::pair<Command, const char*>>& Commands() {
  static const std::vector<std::pair<Command, const char*>> c = {
      {kDiff, "diff"}, {kApply, "apply"}, {kExec, "exec"}, {kDump, "dump"}};
  return c;
}

// Maps each version word a user may give to the engine's server version value, from 1.5 up to 5.0.
const std::vector<ServerVersionName>& ServerVersionNames() {
  static const std::vector<ServerVersionName> v = {
      {"1.5", st_FireBird_15}, {"2.0", st_Firebird_20}, {"2.1", st_Firebird_21},
      {"2.5", st_Firebird_25}, {"3.0", st_Firebird_30}, {"4.0", st_Firebird_40},
      {"5.0", st_Firebird_50},
  };
  return v;
}

namespace {

// The seven words of ServerVersionNames in table order ("1.5" first, "5.0" last): --server-version
// takes them as its values, and its help text lists them through "{values}".
std::vector<std::string> VersionWords() {
  std::vector<std::string> r;
  for (const ServerVersionName& v : ServerVersionNames()) r.push_back(v.name);
  return r;
}

}  // namespace

// An entry names only what its option has; the rest keeps OptionDef's defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// To add an option: one entry here (and its member in Options when it keeps
// a value). Entries of one command stay together in the order --help lists them.
const std::vector<OptionDef>& OptionTable() {
  using enum ValueKind;
  // VersionWords() and KindWords() run once, when this table is first built. "--dry-run" appears
  // twice, once for apply and once for exec: AddOptions attaches each entry only to the
  // subcommands its commands bits name, so the two entries never meet on one app. --charset lists
  // values but is not checked, so any other character set name still passes, as its help says. The
  // min and max bounds take effect only on entries whose max is above zero.
  static const std::vector<OptionDef> t = {
      {.names = "--user,-u",
       .field = &Options::user,
       .value = "USER",
       .kind = Text,
       .help = "user name (else ISC_USER, else SYSDBA)",
       .manual = "User name (else `ISC_USER`, else SYSDBA)."},
      {.names = "--password,-p",
       .field = &Options::password,
       .value = "PASSWORD",
       .kind = Text,
       .help = "password (else ISC_PASSWORD); never printed",
       .manual = "Password (else `ISC_PASSWORD`, the recommended way: an argument can be seen "
                 "by other users of the machine). No password is ever printed."},
      {.names = "--role",
       .field = &Options::role,
       .value = "ROLE",
       .kind = Text,
       .help = "SQL role",
       .manual = "SQL role."},
      {.names = "--charset",
       .field = &Options::charset,
       .value = "CHARSET",
       .kind = OneOf,
       .values = {"UTF8", "NONE", "WIN1252", "WIN1258", "ISO8859_1"},
       .help = "connection character set ({values} or any other of Firebird's)",
       .manual = "Connection character set (default UTF8): {values} or any other of "
                 "Firebird's.",
       .showDefault = true},
      {.names = "--objects",
       .field = &Options::objects,
       .value = "KINDS",
       .kind = ListOf,
       .values = KindWords(),
       .help = "kinds to compare, comma-separated: {values} (default: all, descriptions where "
               "the target takes COMMENT ON)",
       .manual = "Kinds to compare, comma-separated: {values} (keys: primary-keys, "
                 "foreign-keys, uniques and checks together). Default: all, descriptions "
                 "where the target takes `COMMENT ON`."},
      {.names = "--include",
       .field = &Options::include,
       .value = "MASK",
       .kind = Text,
       .help = "name masks of objects to take (NAME, PREFIX*, *SUFFIX); repeatable",
       .manual = "Name masks of objects to take (NAME, PREFIX*, *SUFFIX); repeatable."},
      {.names = "--exclude",
       .field = &Options::exclude,
       .value = "MASK",
       .kind = Text,
       .help = "name masks of objects to leave out; repeatable",
       .manual = "Name masks of objects to leave out; repeatable."},
      {.names = "--warnings",
       .field = &Options::warnings,
       .help = "print the risky conversions after the script",
       .manual = "Print the risky conversions after the script."},
      {.names = "--full-log",
       .field = &Options::fullLog,
       .help = "print the detailed log to standard error",
       .manual = "Print the detailed log to standard error."},
      {.names = "--ignore-positions",
       .field = &Options::ignorePositions,
       .help = "leave columns where they are in TARGET (default: move them to their positions "
               "in MASTER, ALTER COLUMN ... POSITION)",
       .manual = "Leave columns where they are in <TARGET>. By default columns move to their "
                 "positions in <MASTER> (a column's place is what `SELECT *` and an `INSERT` "
                 "without a column list see)."},
      {.names = "--positions",
       .field = &Options::positions,
       .help = "move columns to their positions in MASTER (the default; kept for old scripts)",
       .manual = "Move columns to their positions in <MASTER>: the default, accepted for older "
                 "scripts."},
      {.names = "--allow-data-loss",
       .field = &Options::allowDataLoss,
       .commands = kDiff | kApply,
       .help = "drop tables and columns that hold rows (also a table a view replaces); "
               "without it they are kept and listed",
       .manual = "Also drop tables and columns that hold rows (also a table a view replaces); "
                 "without it they are kept and reported with their row counts.",
       .onProgram = true},
      {.names = "--format",
       .field = &Options::format,
       .value = "FORMAT",
       .kind = OneOf,
       .values = {"text", "json"},
       .help = "text, or json: one JSON document on standard output (the plan, what was "
               "left and why, the statements run, what still differs, the exit code)",
       .manual = "`text` (the default) or `json`: one JSON document per target on standard "
                 "output, one per line (the plan, what was left and why, the statements run, "
                 "what still differs, the exit code).",
       .checked = true,
       .showDefault = true},
      {.names = "--server-version",
       .field = &Options::serverVersion,
       .value = "VERSION",
       .kind = OneOf,
       .values = VersionWords(),
       .help = "server version the script is written for: {values} (default: the target's own)",
       .manual = "Server version the script is written for: {values} (default: the target's "
                 "own: on-disk structure 12 is 3.0, 13.0 is 4.0, 13.1 is 5.0). For 4.0 and 5.0 "
                 "the words they reserve are quoted where the master uses them as names."},
      {.names = "--as-update-run",
       .field = &Options::asUpdateRun,
       .help = "compare as the updater's run does: its kinds (all but descriptions), columns "
               "left where they are, character sets not compared, tables and columns with "
               "rows dropped, the script written for 2.5",
       .manual = "Compare as the updater's run does, with its own kinds and options: every kind "
                 "but descriptions, columns left where they are, character sets not compared, "
                 "tables and columns that hold rows dropped, the script written for a 2.5 server "
                 "(what the target's server refuses is still left out). Not with `--objects`, "
                 "`--positions`, `--ignore-positions`, `--allow-data-loss` or "
                 "`--server-version`.",
       .excludes = {"--objects", "--ignore-positions", "--positions", "--allow-data-loss",
                    "--server-version"}},
      {.names = "--jobs",
       .field = &Options::jobs,
       .commands = kDiff | kApply,
       .value = "N",
       .kind = Text,
       .help = "targets worked on at once",
       .manual = "Work on <N> targets at once (default 1, never more than there are targets). "
                 "The master is built and read once; a local master is copied under `$TMPDIR` "
                 "once per target worked on at the same time, after the room for the copies is "
                 "checked.",
       .min = 1,
       .max = 64},
      {.names = "-o,--output",
       .field = &Options::output,
       .commands = kDiff,
       .value = "FILE",
       .kind = File,
       .help = "write the script to FILE instead of standard output",
       .manual = "Write the script to <FILE> instead of standard output (one target only)."},
      {.names = "--dry-run",
       .field = &Options::dryRun,
       .commands = kApply,
       .help = "print the script and change nothing",
       .manual = "Print the script and change nothing."},
      {.names = "--online",
       .field = &Options::online,
       .commands = kApply,
       .help = "for a target others are using: run only the changes that are safe while they "
               "write; each change that needs the database to itself is refused by name "
               "(exit 4)",
       .manual = "For a target whose other users cannot be stopped: nothing is shut down, and "
                 "only the changes that are safe while others write run (a nullable column, an "
                 "index, a view, a procedure, a grant, ...). Each change that needs the table "
                 "to itself (a column rebuild, a trigger made inactive, NOT NULL over existing "
                 "rows, a key or check over the rows of an existing table) is refused by name, "
                 "and the exit code is 4."},
      {.names = "--wait-for-others",
       .field = &Options::waitOthers,
       .commands = kApply,
       .value = "SECONDS",
       .kind = Text,
       .help = "seconds the target's other attachments get to leave before a change of its "
               "structure (default 60); after that nothing is changed (exit 1)",
       .manual = "Before the first change of the target's structure, give its other "
                 "attachments <SECONDS> (default 60) to leave, naming who is left every five "
                 "seconds; then the target is held in Firebird's single-user shutdown for the "
                 "script and brought online after it, whatever happens. Others still there "
                 "after the wait: nothing changes and the exit code is 1.",
       .min = 0,
       .max = 86400},
      {.names = "--force-others",
       .field = &Options::forceOthers,
       .commands = kApply,
       .value = "GRACE",
       .kind = Text,
       .help = "after the wait, cut off the attachments still there after this grace in "
               "seconds (Firebird's forced shutdown: their uncommitted work is rolled back)",
       .manual = "After the wait, cut off the attachments still there, <GRACE> seconds later "
                 "(Firebird's forced shutdown: their uncommitted work is rolled back, their next "
                 "call gets a shutdown error), and name them.",
       .min = 0,
       .max = 3600},
      {.names = "--backup",
       .field = &Options::backup,
       .commands = kApply,
       .value = "FILE",
       .kind = File,
       .help = "before the first change, have Firebird copy TARGET to FILE, a new file (for "
               "a database on a server, a full path on that server; for several targets, "
               "FILE-1, FILE-2, ... before its extension); no copy, no change",
       .manual = "Back the target up into <FILE> before anything is changed. <FILE> must be a "
                 "new plain file (for a target on a server, a full path on that server, which "
                 "the server is asked about first); a name that exists in any form, a symbolic "
                 "link, `stdout` or `-` is refused and nothing changes. With several targets "
                 "the copy of the <N>th is <FILE> with `-`<N> before its extension."},
      {.names = "--base",
       .field = &Options::base,
       .commands = kDiff | kApply,
       .value = "BASE",
       .kind = File,
       .help = "the master as last shipped (a database, a .sql script or a dump folder): "
               "compare three-way and keep what the target's owner added or changed",
       .manual = "Compare three-way: <BASE> (a database, a script or a dump folder) is the "
                 "master as last shipped. What the target's owner added or changed since is "
                 "kept (and listed as drift), what the master changed or dropped since is made; "
                 "a change made on both sides differently is a conflict, left as the target has "
                 "it, and `apply` then exits 4. A drop that a kept object needs is held back. "
                 "The JSON document lists the placements. <BASE> may not be the target or the "
                 "master itself, and `--server-version` may not be below the target's server."},
      {.names = "--prefer",
       .field = &Options::prefer,
       .commands = kDiff | kApply,
       .value = "SIDE",
       .kind = OneOf,
       .values = {"master", "target"},
       .help = "with --base, the side whose version a conflict takes: master or target "
               "(default: none, the target's kept and the run exits 4)",
       .manual = "With `--base`: `master` makes the master's version of a conflict, `target` "
                 "keeps the target's without exit 4.",
       .checked = true},
      {.names = "--dry-run",
       .field = &Options::dryRun,
       .commands = kExec,
       .help = "print the loaded script and change nothing"},
  };
  return t;
}

#pragma GCC diagnostic pop

// Splits the comma-separated names of an entry in order. For example, "--user,-u" gives "--user"
// at end 6, then "-u" once start is 7 and end falls back to 9, and the loop stops at start 10.
// Because start may equal the size, an empty names string gives one empty name, and a trailing
// comma gives an empty last name.
std::vector<std::string> OptionNames(const OptionDef& d) {
  std::vector<std::string> r;
  std::string names = d.names;
  for (size_t start = 0; start <= names.size();) {
    size_t end = names.find(',', start);
    if (end == std::string::npos) end = names.size();
    r.push_back(names.substr(start, end - start));
    start = end + 1;
  }
  return r;
}

namespace {

// Joins the entry's values with ", " (for --format, "text, json") and puts that list in place of
// every "{values}" in text. The next search starts past the inserted list, so a value that itself
// contains the mark is never replaced again. With no values, the mark is simply removed.
std::string WithValues(std::string text, const OptionDef& d) {
  std::string list;
  for (const std::string& v : d.values) list += (list.empty() ? "" : ", ") + v;
  const std::string mark = "{values}";
  for (size_t p = text.find(mark); p != std::string::npos; p = text.find(mark, p + list.size()))
    text.replace(p, mark.size(), list);
  return text;
}

}  // namespace

// The one-line text that --help shows, with "{values}" expanded.
std::string HelpText(const OptionDef& d) {
  return WithValues(d.help, d);
}

// The manual text is used when it is non-empty; manual must point to a string, since its first
// byte is read. Otherwise the help text is capitalised and ends with a full stop: exec's --dry-run
// has no manual, so it reads "Print the loaded script and change nothing."
std::string ManualText(const OptionDef& d) {
  if (*d.manual) return WithValues(d.manual, d);
  std::string text = HelpText(d);
  // Only the first byte is upper-cased, so a help text that starts with a multi-byte character
  // keeps it as it is. An empty help text gives just ".".
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text + ".";
}

// Registers every entry of OptionTable on the CLI11 apps. Each entry's names, validators and
// exclusions are repeated on every app it is attached to, and each copy writes into the same
// member of o.
void AddOptions(CLI::App& program, const std::vector<std::pair<Command, CLI::App*>>& commands,
                Options& o) {
  for (const OptionDef& d : OptionTable()) {
    std::vector<CLI::App*> to;
    // onProgram takes precedence over the command bits. For example, --allow-data-loss names kDiff
    // | kApply but is added only once, to the program, and not to either subcommand.
    if (d.commands == kEveryCommand || d.onProgram) {
      to.push_back(&program);
    } else {
      for (const auto& [bit, app] : commands)
        if (d.commands & bit) to.push_back(app);
    }
    const std::string help = HelpText(d);
    for (CLI::App* app : to) {
      // Whether an entry is a flag or takes a value depends only on the type of its member: a bool
      // member becomes a flag, and any other member becomes an option. The entry's kind is not
      // consulted here.
      CLI::Option* opt = std::visit(
          [&](auto member) -> CLI::Option* {
            if constexpr (std::is_same_v<decltype(member), bool Options::*>)
              return app->add_flag(d.names, o.*member, help);
            else
              return app->add_option(d.names, o.*member, help);
          },
          d.field);
      // Only --format and --prefer set checked, so only they refuse a word outside their values
      // list.
      if (d.checked) opt->check(CLI::IsMember(d.values));
      // CLI::Range(min, max) is added only when max is above zero. For example, --jobs accepts 1
      // to 64, and --wait-for-others accepts 0 to 86400.
      if (d.max > 0) opt->check(CLI::Range(d.min, d.max));
      // Records the value that o's member holds at this moment as the default that --help prints,
      // so Options must already hold its defaults when AddOptions runs.
      if (d.showDefault) opt->capture_default_str();
      // CLI11 looks up each excluded name among the options already added to the same app and
      // throws when it is not there. An entry that excludes others, such as --as-update-run, must
      // therefore come after them in the table and be attached to the same app.
      for (const char* other : d.excludes) opt->excludes(other);
    }
  }
}

}  // namespace fbsync
