// The manual page's options and the bash completion, made from the table of
// options.
#include <cctype>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/FbSyncOptions.h"

namespace fbsync {

namespace {

// The opening marker of the generated region. It is a roff comment line (".\""), so it does not
// render. ManualPage looks for it followed by a newline, keeps it, and replaces only what follows
// it.
const char* kOptionsBegin = ".\\\" The options: made from fbsync's table (cli/FbSyncOptions.cpp).";
// The closing marker. It survives too, because the replacement ends with page.substr(end), which
// starts at this line.
const char* kOptionsEnd = ".\\\" End of the options.";

// One option as the pages show it: the entries of one name together.
struct PageOption {
  // The first table entry with these names. Its names, value, kind and text stand for every entry
  // of the same name.
  const OptionDef* first;
  // The OR of the commands bits of every entry with this names string.
  unsigned commands = 0;
};

// Merges table entries whose names strings are equal, keeping the order of first appearance. For
// example, two "-o, --output" entries for bits 1 and 4 give one PageOption with commands 5.
std::vector<PageOption> PageOptions() {
  std::vector<PageOption> r;
  for (const OptionDef& d : OptionTable()) {
    bool seen = false;
    for (PageOption& p : r)
      if (std::string(p.first->names) == d.names) {
        p.commands |= d.commands;
        seen = true;
      }
    if (!seen) r.push_back({&d, d.commands});
  }
  return r;
}

// The long name of an option ("--user").
std::string LongName(const OptionDef& d) {
  for (const std::string& n : OptionNames(d))
    if (n.rfind("--", 0) == 0) return n;
  // No name starts with "--" (for example only "-v"): the first name is used. OptionNames must not
  // be empty here.
  return OptionNames(d).front();
}

std::string Join(const std::vector<std::string>& words, const std::string& between) {
  std::string r;
  // The separator goes in only once r holds something, so leading empty words add no separator:
  // Join({"", "a"}, ", ") is "a".
  for (const std::string& w : words) r += (r.empty() ? "" : between) + w;
  return r;
}

// Plain text to roff: `word` bold, <WORD> italic, a dash that starts a word
// (an option) and every dash of such a word or of a bold one a minus sign, as
// typed; a backslash shown as one.
std::string Roff(const std::string& text) {
  std::string r;
  bool bold = false, dashWord = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A word starts at the text's start or after a space, '(', backquote or double quote. So
    // "(--user" and "`--user`" both open a dash word.
    const bool wordStart = i == 0 || text[i - 1] == ' ' || text[i - 1] == '(' ||
                           text[i - 1] == '`' || text[i - 1] == '"';
    // dashWord is decided only at a word's start. The dash in "re-run" stays a hyphen, while every
    // dash of "--dry-run" becomes \-.
    if (wordStart) dashWord = c == '-';
    if (c == ' ') dashWord = false;
    // Backquotes only toggle bold; they are not copied to the output.
    if (c == '`') {
      r += bold ? "\\fR" : "\\fB";
      bold = !bold;
    } else if (c == '<' && i + 1 < text.size() &&
               std::isupper(static_cast<unsigned char>(text[i + 1]))) {
      const size_t end = text.find('>', i);
      if (end == std::string::npos) throw std::logic_error("an option's text opens <: " + text);
      r += "\\fI" + text.substr(i + 1, end - i - 1) + "\\fR";
      // Skips to the '>'; the loop's ++i then resumes after it.
      i = end;
    } else if (c == '-' && (bold || dashWord)) {
      r += "\\-";
    } else if (c == '\\') {
      // In roff, \e prints a backslash.
      r += "\\e";
    } else {
      r += c;
    }
  }
  // An odd number of backquotes would leave the rest of the page bold, so the text is refused.
  if (bold) throw std::logic_error("an option's text leaves ` open: " + text);
  return r;
}

// Roff text in lines of at most 78 characters where its words allow; a line
// is never taken for a request.
std::string Filled(const std::string& roff) {
  std::string r, line;
  size_t start = 0;
  while (start < roff.size()) {
    size_t end = roff.find(' ', start);
    if (end == std::string::npos) end = roff.size();
    std::string word = roff.substr(start, end - start);
    start = end + 1;
    // Runs of spaces yield empty words, which are skipped, so spacing collapses to single spaces.
    if (word.empty()) continue;
    // A word longer than 78 characters still gets a line of its own; only breaks between words are
    // made.
    if (!line.empty() && line.size() + 1 + word.size() > 78) {
      r += line + "\n";
      line.clear();
    }
    // roff reads a line starting with '.' or '\'' as a request. The zero-width \& in front keeps
    // it text.
    if (line.empty() && (word[0] == '.' || word[0] == '\'')) word = "\\&" + word;
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) r += line + "\n";
  return r;
}

// Each option becomes a .TP entry. The head line holds its names in bold, short ones before long
// ones, then the value name in italics. The filled text follows.
std::string ManualOptions() {
  std::string r;
  for (const PageOption& p : PageOptions()) {
    const OptionDef& d = *p.first;
    std::vector<std::string> names;
    for (const std::string& n : OptionNames(d))  // the short name first
      if (n.rfind("--", 0) != 0) names.push_back(Roff("`" + n + "`"));
    for (const std::string& n : OptionNames(d))
      if (n.rfind("--", 0) == 0) names.push_back(Roff("`" + n + "`"));
    std::string head = Join(names, ", ");
    // value is a C string; an empty one means the option takes no value.
    if (*d.value) head += std::string(" \\fI") + d.value + "\\fR";
    std::string text = ManualText(d);
    // An option limited to some commands gets them in front of its text, for example "(`diff`,
    // `apply`) ...". Roff then sets each command in bold.
    if (p.commands != kEveryCommand) {
      std::vector<std::string> cmds;
      for (const auto& [bit, name] : Commands())
        if (p.commands & bit) cmds.push_back(std::string("`") + name + "`");
      text = "(" + Join(cmds, ", ") + ") " + text;
    }
    r += ".TP\n" + head + "\n" + Filled(Roff(text));
  }
  return r;
}

// The option's names as a bash case pattern: "-o | --output".
std::string Pattern(const OptionDef& d) {
  std::vector<std::string> names = OptionNames(d);
  // Keeps the order of OptionNames, unlike the manual, which puts short names first.
  return Join(names, " | ");
}

// Words of the completion, wrapped as a shell string over several lines.
std::string Words(const std::vector<std::string>& words) {
  // Lines break before exceeding 80 characters. Each break is a newline plus four spaces inside
  // the shell's quotes, so the shell only sees extra whitespace when it splits the string.
  std::string r, line;
  for (const std::string& w : words) {
    if (!line.empty() && line.size() + 1 + w.size() > 80) {
      r += line + "\n    ";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + w;
  }
  return r + line;
}

}  // namespace

std::string ManualPage(const std::string& page) {
  const size_t begin = page.find(std::string(kOptionsBegin) + "\n");
  const size_t end = page.find(std::string(kOptionsEnd) + "\n");
  if (begin == std::string::npos || end == std::string::npos || end < begin)
    throw std::runtime_error(std::string("the manual page has no lines \"") + kOptionsBegin +
                             "\" and \"" + kOptionsEnd + "\"");
  // from is just past the opening marker's newline, and end is at the start of the closing marker.
  // Both markers stay; everything between them is replaced. find takes each marker's first
  // occurrence.
  const size_t from = begin + std::string(kOptionsBegin).size() + 1;
  return page.substr(0, from) + ManualOptions() + page.substr(end);
}

std::string BashCompletion() {
  std::vector<std::string> commands, common;
  std::map<unsigned, std::vector<std::string>> extra;
  for (const auto& [bit, name] : Commands()) commands.push_back(name);
  std::string values;  // the case branches on the option before the word
  std::vector<std::string> files, quiet;
  for (const PageOption& p : PageOptions()) {
    const OptionDef& d = *p.first;
    // Options for every command are offered with or without a command. The others are offered only
    // after one of their commands, through the extra case.
    if (p.commands == kEveryCommand) {
      common.push_back(LongName(d));
    } else {
      for (const auto& [bit, name] : Commands())
        if (p.commands & bit) extra[bit].push_back(LongName(d));
    }
    switch (d.kind) {
      case ValueKind::None:
        break;
      case ValueKind::Text:
        // Text values match a branch that returns with no reply, so nothing is proposed for them.
        for (const std::string& n : OptionNames(d)) quiet.push_back(n);
        break;
      case ValueKind::File:
        for (const std::string& n : OptionNames(d)) files.push_back(n);
        break;
      // The value is one word of d.values, completed by compgen.
      case ValueKind::OneOf:
        values += "    " + Pattern(d) + ")\n      COMPREPLY=($(compgen -W \"" + Words(d.values) +
                  "\" -- \"$cur\"))\n"
                  "      return\n"
                  "      ;;\n";
        break;
      case ValueKind::ListOf:
        // Comma lists: with cur "a,b", _fbsync_list keeps "a," and completes "b" against the list.
        // nospace lets another element be typed.
        values += "    " + Pattern(d) + ")\n      _fbsync_list \"" + Words(d.values) +
                  "\"\n"
                  "      return\n"
                  "      ;;\n";
        break;
    }
  }
  // Added after the table's options, so --help is offered both before and after a command.
  common.push_back("--help");
  std::string extras;
  for (const auto& [bit, name] : Commands())
    if (!extra[bit].empty())
      extras += std::string("      ") + name + ") extra=\"" + Words(extra[bit]) + "\" ;;\n";

  // The script first handles a value after an option ($prev). Then it takes the first word that is
  // a command. Before any command, a word starting with '-' completes the common options and any
  // other word completes command names. After a command, options complete to common plus that
  // command's extras, and other words complete to file names.
  std::string s =
      "# bash completion for fbsync                                -*- shell-script -*-\n"
      "# Made by fbsync-pages from fbsync's table of options (cli/FbSyncOptions.cpp):\n"
      "# change the table, not this file (make pages).\n"
      "\n"
      "# Completes the last element of a comma-separated list of the words $1.\n"
      "_fbsync_list() {\n"
      "  local head=\"\" last=\"$cur\" w\n"
      "  if [[ \"$cur\" == *,* ]]; then\n"
      "    head=\"${cur%,*},\"\n"
      "    last=\"${cur##*,}\"\n"
      "  fi\n"
      "  COMPREPLY=()\n"
      "  for w in $1; do\n"
      "    [[ \"$w\" == \"$last\"* ]] && COMPREPLY+=(\"$head$w\")\n"
      "  done\n"
      "  compopt -o nospace 2>/dev/null\n"
      "}\n"
      "\n"
      "_fbsync() {\n"
      "  local cur prev words cword\n"
      "  if declare -F _init_completion >/dev/null; then\n"
      "    _init_completion || return\n"
      "  else\n"
      "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
      "    prev=\"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
      "    words=(\"${COMP_WORDS[@]}\")\n"
      "    cword=$COMP_CWORD\n"
      "  fi\n"
      "\n"
      "  local commands=\"" +
      Words(commands) +
      "\"\n"
      "  local common=\"" +
      Words(common) +
      "\"\n"
      "\n"
      "  case \"$prev\" in\n" +
      values + "    " + Join(files, " | ") +
      ")\n"
      "      COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      "      return\n"
      "      ;;\n"
      "    " +
      Join(quiet, " | ") +
      ")\n"
      "      return\n"
      "      ;;\n"
      "  esac\n"
      "\n"
      "  # The command: the first word that is one.\n"
      "  local i command=\"\"\n"
      "  for ((i = 1; i < cword; i++)); do\n"
      "    case \" $commands \" in\n"
      "      *\" ${words[i]} \"*)\n"
      "        command=\"${words[i]}\"\n"
      "        break\n"
      "        ;;\n"
      "    esac\n"
      "  done\n"
      "\n"
      "  if [[ -z \"$command\" ]]; then\n"
      "    if [[ \"$cur\" == -* ]]; then\n"
      "      COMPREPLY=($(compgen -W \"$common\" -- \"$cur\"))\n"
      "    else\n"
      "      COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n"
      "    fi\n"
      "    return\n"
      "  fi\n"
      "\n"
      "  if [[ \"$cur\" == -* ]]; then\n"
      "    local extra=\"\"\n"
      "    case \"$command\" in\n" +
      extras +
      "    esac\n"
      "    COMPREPLY=($(compgen -W \"$common $extra\" -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  # Databases, scripts and dump folders are files and folders.\n"
      "  COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      "} && complete -o filenames -F _fbsync fbsync\n";
  return s;
}

}  // namespace fbsync
