// --help, the manual page and the bash completion name the same options, for
// the same commands, with the same values; and the page and completion kept
// in the source tree are the ones the build makes from the table of options.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FbSyncProcess.h"
#include "cli/FbSyncCli.h"
#include "support/fbtest.h"

namespace {

using fbsynctest::Contains;
using fbsynctest::RunFbSync;
using fbsynctest::Slurp;
using OptionSet = std::set<std::string>;

const std::vector<std::string> kCommands = {"diff", "apply", "exec", "dump"};

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string ShellWord(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

std::string ShellOutput(const std::string& command) {
  std::string r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.append(buf, n);
  pclose(p);
  return r;
}

std::vector<std::string> SplitText(const std::string& text, char by) {
  std::vector<std::string> r;
  std::stringstream s(text);
  for (std::string w; std::getline(s, w, by);)
    if (!w.empty()) r.push_back(w);
  return r;
}

// The long options a text names where a line starts with one (the lines of
// --help and the headings of the manual page): "  -u,--user TEXT" gives
// --user; with the rest of its line and the deeper lines below it (CLI11
// puts a long description there) in *lines.
OptionSet OptionsOfLines(const std::string& text,
                         std::map<std::string, std::string>* lines = nullptr) {
  OptionSet r;
  static const std::regex option(R"(^ +(-[a-z], ?)?(--[a-z][a-z0-9-]*)(.*)$)");
  std::smatch m;
  std::string current;
  for (const std::string& l : SplitText(text, '\n')) {
    if (std::regex_match(l, m, option) && m[2] != "--help") {
      current = m[2];
      r.insert(current);
      if (lines) (*lines)[current] += m[3].str() + " ";
    } else if (l.rfind("          ", 0) == 0 && !current.empty()) {
      if (lines) (*lines)[current] += l + " ";
    } else {
      current.clear();
    }
  }
  return r;
}

// What the completion offers for the words typed (the last one is completed),
// in an empty folder, so that a file name is offered nowhere.
OptionSet Completion(const std::string& file, const std::string& typed) {
  fbtest::TempDir empty;
  std::string script = "cd " + ShellWord(empty.path()) + " && source " + ShellWord(file) +
                       " && COMP_WORDS=(" + typed + (typed.back() == ' ' ? "''" : "") +
                       ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _fbsync; "
                       "printf '%s\\n' \"${COMPREPLY[@]}\"";
  OptionSet r;
  for (const std::string& w : SplitText(ShellOutput("bash -c " + ShellWord(script)), '\n'))
    if (w != "--help") r.insert(w);
  return r;
}

// The manual page as man shows it, with hyphens as typed.
std::string ManualText(const std::string& page) {
  std::string text = ShellOutput("LC_ALL=C.UTF-8 MANWIDTH=400 MAN_KEEP_FORMATTING= man -l " +
                                 ShellWord(page) + " | col -bx");
  for (size_t p = text.find("\u2010"); p != std::string::npos; p = text.find("\u2010", p))
    text.replace(p, 3, "-");
  return text;
}

// The manual page's options: each heading's long name, with the paragraph
// below it.
std::map<std::string, std::string> ManualOptions(const std::string& text) {
  std::map<std::string, std::string> r;
  const size_t from = text.find("\nOPTIONS\n"), to = text.find("\nSEVERAL TARGETS\n");
  if (from == std::string::npos || to == std::string::npos) return r;
  std::string current;
  static const std::regex heading(R"(^       (-[a-z], )?(--[a-z][a-z0-9-]*).*$)");
  std::smatch m;
  for (const std::string& l : SplitText(text.substr(from, to - from), '\n')) {
    if (std::regex_match(l, m, heading)) {
      current = m[2];
      r[current];
    } else if (!current.empty()) {
      r[current] += l.substr(l.find_first_not_of(" \t")) + " ";
    }
  }
  return r;
}

// The commands a paragraph of the manual page says its option is for:
// "(diff, apply) ..."; every one when it names none.
std::vector<std::string> CommandsOf(const std::string& paragraph) {
  if (paragraph.empty() || paragraph[0] != '(') return kCommands;
  std::vector<std::string> r;
  for (std::string w : SplitText(paragraph.substr(1, paragraph.find(')') - 1), ',')) {
    w.erase(0, w.find_first_not_of(' '));
    r.push_back(w);
  }
  return r;
}

class OptionPages : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(src.empty() || bin.empty()) << "run through ctest"; }
  const std::string src = EnvOrEmpty("UPZ_SOURCE_DIR"), bin = EnvOrEmpty("UPZ_BINARY_DIR");
  const std::string page = bin + "/fbsync.1", completion = bin + "/fbsync.bash-completion";
};

TEST_F(OptionPages, CopiesInTheSourceTreeAreTheOnesTheTableMakes) {
  for (const auto& [made, kept] : {std::pair{page, src + "/doc/fbsync.1"},
                                   std::pair{completion, src + "/cli/fbsync.bash-completion"}}) {
    const std::string text = Slurp(made);
    ASSERT_FALSE(text.empty()) << made;
    EXPECT_TRUE(text == Slurp(kept))
        << kept << " is not what the table of options makes (" << made << "): run `make pages`";
  }
}

TEST_F(OptionPages, HelpManualAndCompletionNameTheSameOptionsForEachCommand) {
  const std::string programHelp = RunFbSync({"--help"}).out;
  const OptionSet program = OptionsOfLines(programHelp);
  ASSERT_FALSE(program.empty()) << programHelp;
  const std::map<std::string, std::string> manual = ManualOptions(ManualText(page));
  ASSERT_FALSE(manual.empty());

  OptionSet allHelp = program, allManual, allCompletion;
  for (const std::string& command : kCommands) {
    SCOPED_TRACE(command);
    OptionSet help = program;  // the program's options follow a command too
    for (const std::string& o : OptionsOfLines(RunFbSync({command, "--help"}).out)) {
      help.insert(o);
      allHelp.insert(o);
    }
    OptionSet inManual;
    for (const auto& [option, paragraph] : manual) {
      allManual.insert(option);
      for (const std::string& c : CommandsOf(paragraph))
        if (c == command) inManual.insert(option);
    }
    const OptionSet offered = Completion(completion, "fbsync " + command + " --");
    allCompletion.insert(offered.begin(), offered.end());
    EXPECT_EQ(offered, inManual);
    for (const std::string& o : offered) EXPECT_TRUE(help.count(o)) << o << " is not in --help";
  }
  // Before the command: the options of every command.
  OptionSet everyCommand;
  for (const auto& [option, paragraph] : manual)
    if (CommandsOf(paragraph) == kCommands) everyCommand.insert(option);
  EXPECT_EQ(Completion(completion, "fbsync --"), everyCommand);
  EXPECT_EQ(allHelp, allManual);
  EXPECT_EQ(allCompletion, allManual);
}

// Every value the completion offers is one --help and the manual page list
// for that option, and one the program takes.
TEST_F(OptionPages, ValuesOfferedAreListedByHelpAndManualAndTaken) {
  const std::map<std::string, std::string> manual = ManualOptions(ManualText(page));
  std::map<std::string, std::string> help;
  OptionsOfLines(RunFbSync({"--help"}).out, &help);
  for (const char* command : {"diff", "apply"})
    OptionsOfLines(RunFbSync({command, "--help"}).out, &help);
  std::map<std::string, OptionSet> offered;
  for (const auto& [option, paragraph] : manual) {
    const OptionSet values =
        Completion(completion, "fbsync " + CommandsOf(paragraph).front() + " " + option + " ");
    if (!values.empty()) offered[option] = values;
  }
  for (const char* option : {"--server-version", "--objects", "--format", "--prefer"})
    EXPECT_TRUE(offered.count(option)) << option << " offers no values";
  for (const auto& [option, values] : offered)
    for (const std::string& v : values) {
      const std::regex word("(^|[ ,:({])" + std::regex_replace(v, std::regex(R"([.*])"), R"(\$&)") +
                            "([ ,;:)}]|$)");
      EXPECT_TRUE(std::regex_search(help[option], word))
          << option << " " << v << ": " << help[option];
      EXPECT_TRUE(std::regex_search(manual.at(option), word))
          << option << " " << v << ": " << manual.at(option);
    }

  // The server versions: the ones offered are the ones the program takes and
  // names when it is given another.
  for (const std::string& v : offered["--server-version"])
    EXPECT_TRUE(fbsync::ParseServerVersion(v)) << v;
  const std::string refused = RunFbSync({"diff", "--server-version", "9.9", "a.fdb", "b.fdb"}).err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(refused, m, std::regex(R"(\(use ([^)]*)\))"))) << refused;
  OptionSet named;
  for (const std::string& v :
       SplitText(std::regex_replace(m[1].str(), std::regex(" or |, "), " "), ' '))
    named.insert(v);
  EXPECT_EQ(named, offered["--server-version"]);
  for (const std::string& k : offered["--objects"]) {
    std::string error;
    EXPECT_TRUE(fbsync::ParseKinds(k, &error)) << k << ": " << error;
  }
}

}  // namespace
