// make install: the programs, the manual page and the bash completion land
// under DESTDIR/PREFIX, and the page reads with man.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "FbSyncProcess.h"
#include "support/fbtest.h"

namespace {

using fbsynctest::Contains;

struct Shell {
  // Stays -1 when popen fails and no command runs.
  int exitCode = -1;
  std::string output;  // standard output and error together
};

// The command runs under the shell with standard error added to the pipe. Output is read until end
// of file, and pclose returns the wait status.
Shell RunShell(const std::string& command) {
  Shell r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  // Reads in 4096-byte chunks until fread returns 0.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
  int status = pclose(p);
  // A normal exit gives its status; a death by signal gives 128 plus the signal number, as shells
  // do. For example, SIGKILL (9) gives 137.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// Wraps s in single quotes for the shell. Each quote inside closes the string, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

// True only for a regular file with the owner's execute bit; a failed stat gives false.
bool IsExecutable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

// Runs the install-files target once per test. The source and build directories come from
// environment variables set by ctest, and files go into a temporary DESTDIR with PREFIX=/usr, so
// root is DESTDIR/usr.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* src = std::getenv("UPZ_SOURCE_DIR");
    const char* bin = std::getenv("UPZ_BINARY_DIR");
    ASSERT_TRUE(src && bin) << "run through ctest";
    Shell r = RunShell("make -C " + Quoted(src) + " install-files BUILD=" + Quoted(bin) +
                       " PREFIX=/usr DESTDIR=" + Quoted(dest.path()));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    root = dest.path() + "/usr";
  }
  fbtest::TempDir dest;
  std::string root;
};

TEST_F(Install, ProgramsPageAndCompletionLandUnderDestdirPrefix) {
  EXPECT_TRUE(IsExecutable(root + "/bin/fbsync"));
  EXPECT_TRUE(IsExecutable(root + "/bin/upzem10x"));
  // detect_leaks=0 keeps leak reports from a sanitized build from changing the exit code or the
  // output.
  Shell help = RunShell("ASAN_OPTIONS=detect_leaks=0 " + Quoted(root + "/bin/fbsync") + " --help");
  EXPECT_EQ(help.exitCode, 0) << help.output;
  EXPECT_TRUE(Contains(help.output, "diff")) << help.output;
}

TEST_F(Install, ManualPageReadsWithManAndNamesCommandsOptionsExitCodes) {
  const std::string page = root + "/share/man/man1/fbsync.1";
  // groff's warnings (a malformed request, a bad font) fail the page.
  Shell lint = RunShell("groff -man -Tutf8 -ww -z " + Quoted(page));
  EXPECT_EQ(lint.exitCode, 0) << lint.output;
  // With -z nothing is printed, so any output at all is a warning.
  EXPECT_EQ(lint.output, "");
  // MANWIDTH fixes the line width and an empty MAN_KEEP_FORMATTING sets no format keeping; col -b
  // removes backspace overstrikes, so bold headings match the plain strings below.
  Shell man = RunShell("MANWIDTH=100 MAN_KEEP_FORMATTING= man -l " + Quoted(page) + " | col -b");
  ASSERT_EQ(man.exitCode, 0) << man.output;
  for (const char* s :
       {"NAME", "SYNOPSIS", "COMMANDS", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "EXAMPLES",
        "fbsync diff", "fbsync apply", "fbsync exec", "fbsync dump", "--jobs", "--format",
        "--allow-data-loss", "ISC_USER", "ISC_PASSWORD", "FIREBIRD_LOCK", "128+N"})
    EXPECT_TRUE(Contains(man.output, s)) << s << "\n" << man.output;
  // Each exit status must start a line: man's seven-space indent, the code, then the padding
  // before its text. This keeps digits elsewhere on the page from counting.
  for (const char* code : {"0", "1", "2", "3", "4"})
    EXPECT_TRUE(Contains(man.output, std::string("\n       ") + code + "      "))
        << "exit code " << code << "\n"
        << man.output;
}

struct CompletionCase {
  std::string line;  // the words typed so far; the last one is being completed
  std::string expected;
};

// Each case sources the installed script, fills the bash completion variables as if the line had
// been typed, calls _fbsync and prints COMPREPLY joined by spaces.
TEST_F(Install, BashCompletionCompletesCommandsOptionsAndKinds) {
  const std::string file = root + "/share/bash-completion/completions/fbsync";
  const CompletionCase cases[] = {
      {"fbsync di", "diff"},
      {"fbsync d", "diff dump"},
      {"fbsync apply --dry", "--dry-run"},
      {"fbsync diff --objects tables,dom", "tables,domains"},
      {"fbsync diff --server-version 3", "3.0"},
      {"fbsync apply --format j", "json"},
  };
  for (const CompletionCase& c : cases) {
    // The words are left unquoted, so bash splits them. A trailing space adds an empty word, so a
    // new word is the one being completed. COMP_CWORD is the last index: for "fbsync d" it is 1,
    // and the reply must be "diff dump".
    std::string script = "source " + Quoted(file) + "; COMP_WORDS=(" + c.line +
                         (c.line.back() == ' ' ? "''" : "") +
                         "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _fbsync; echo "
                         "\"${COMPREPLY[*]}\"";
    Shell r = RunShell("bash -c " + Quoted(script));
    EXPECT_EQ(r.exitCode, 0) << c.line << "\n" << r.output;
    // "tables,dom" shows that the items already typed before the comma are kept in the completion.
    EXPECT_EQ(r.output, c.expected + "\n") << c.line;
  }
}

}  // namespace
