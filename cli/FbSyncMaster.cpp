#include "cli/FbSyncMaster.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli/FbSyncDump.h"
#include "engine/compare/dbcSyncPair.h"
#include "platform/FbAccess.h"
#include "platform/StrUtils.h"

extern char** environ;

namespace fbsync {

namespace {

bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
         (static_cast<unsigned char>(c) & 0x80);
}

std::string ReadAll(const std::string& path, bool* ok) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  *ok = static_cast<bool>(f) || f.eof();
  return ss.str();
}

// The words of a statement's text, upper-cased, up to n of them.
std::vector<std::string> FirstWords(const std::string& text, size_t n) {
  std::vector<std::string> r;
  std::istringstream in(text);
  for (std::string w; r.size() < n && in >> w;) r.push_back(upz::UpperCase(w));
  return r;
}

// Where a concatenated script's lines came from.
struct Piece {
  std::string file;
  int firstLine = 1;  // line of the concatenation where the file starts
};

std::string Where(const std::vector<Piece>& pieces, int line) {
  if (pieces.empty()) return "line " + std::to_string(line);
  const Piece* p = &pieces.front();
  for (const Piece& x : pieces)
    if (x.firstLine <= line) p = &x;
  return p->file + ", line " + std::to_string(line - p->firstLine + 1);
}

// The dump's files in creation order, read from its order file.
bool ReadDumpFolder(const std::string& dir, std::string* script, std::vector<Piece>* pieces,
                    std::string* error) {
  std::vector<DumpFile> files;
  if (!ReadDump(dir, &files, error)) return false;
  int line = 1;
  for (DumpFile& f : files) {
    if (!f.Text.empty() && f.Text.back() != '\n') f.Text += '\n';
    pieces->push_back({dir + "/" + f.Path, line});
    for (char c : f.Text) line += c == '\n';
    *script += f.Text;
  }
  return true;  // no file at all: an empty schema
}

// Runs isql-fb on the script into the database as SYSDBA (embedded: no
// password is needed, and none is passed on), its output into logPath.
// The exit code, or -1 with the reason in *error.
int RunIsql(const std::string& scriptPath, const std::string& database, const std::string& charset,
            const std::string& logPath, std::string* error) {
  std::vector<std::string> args{"isql-fb", "-q", "-b"};
  if (!charset.empty()) args.insert(args.end(), {"-ch", charset});
  args.insert(args.end(), {"-i", scriptPath, database});
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    if (upz::StartsWith(s, "ISC_USER=") || upz::StartsWith(s, "ISC_PASSWORD=")) continue;
    envs.push_back(s);
  }
  envs.push_back("ISC_USER=SYSDBA");
  std::vector<char*> a = NullTerminated(args), e = NullTerminated(envs);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "isql-fb", &fa, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    *error = std::string("isql-fb (package firebird3.0-utils) could not be started: ") +
             std::strerror(rc);
    return -1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) {
      *error = std::string("waiting for isql-fb failed: ") + std::strerror(errno);
      return -1;
    }
  if (WIFSIGNALED(status)) {
    *error = "isql-fb was ended by signal " + std::to_string(WTERMSIG(status));
    return -1;
  }
  return WEXITSTATUS(status);
}

}  // namespace

MasterKind KindOfMaster(const std::string& text) {
  struct stat st {};
  if (stat(text.c_str(), &st) != 0) return MasterKind::Database;
  if (S_ISDIR(st.st_mode)) return MasterKind::Folder;
  if (S_ISREG(st.st_mode) && text.size() > 4 &&
      upz::LowerCase(text.substr(text.size() - 4)) == ".sql")
    return MasterKind::Script;
  return MasterKind::Database;
}

std::vector<ScriptStatement> SplitIsqlScript(const std::string& s) {
  std::vector<ScriptStatement> r;
  std::string term = ";";
  const size_t n = s.size();
  size_t i = 0;
  int line = 1;
  size_t begin = std::string::npos;
  int beginLine = 0;
  // Skips to just past the closing text, counting lines; to the end when missing.
  auto skipTo = [&](const std::string& close, size_t from) {
    size_t e = s.find(close, from);
    e = e == std::string::npos ? n : e + close.size();
    for (size_t k = i; k < e; ++k) line += s[k] == '\n';
    i = e;
  };
  while (i < n) {
    const char c = s[i];
    const char next = i + 1 < n ? s[i + 1] : '\0';
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '-' && next == '-') {
      size_t e = s.find('\n', i);
      i = e == std::string::npos ? n : e;
      continue;
    }
    if (c == '/' && next == '*') {
      skipTo("*/", i + 2);
      continue;
    }
    if (s.compare(i, term.size(), term) == 0) {
      i += term.size();
      if (begin == std::string::npos) continue;  // an empty statement
      ScriptStatement st{upz::Trim(s.substr(begin, i - term.size() - begin)), begin, i, beginLine,
                         line};
      std::vector<std::string> w = FirstWords(st.Text, 3);
      if (w.size() == 3 && w[0] == "SET" && w[1] == "TERM") term = w[2];
      r.push_back(std::move(st));
      begin = std::string::npos;
      continue;
    }
    if (begin == std::string::npos) {
      begin = i;
      beginLine = line;
    }
    if (c == '\'') {
      // '' inside a string is a quote: skipping both halves reads it right.
      skipTo("'", i + 1);
      continue;
    }
    if (c == '"') {
      skipTo("\"", i + 1);
      continue;
    }
    if ((c == 'q' || c == 'Q') && next == '\'' && i + 2 < n && (i == 0 || !IsIdentChar(s[i - 1]))) {
      char open = s[i + 2];
      char close = open == '('   ? ')'
                   : open == '[' ? ']'
                   : open == '{' ? '}'
                   : open == '<' ? '>'
                                 : open;
      skipTo(std::string(1, close) + "'", i + 3);
      continue;
    }
    ++i;
  }
  if (begin != std::string::npos)
    r.push_back({upz::Trim(s.substr(begin)), begin, n, beginLine, line});
  return r;
}

std::optional<DatabaseDefaults> ReadDatabaseDefaults(const TSyncLogin& login, std::string* error) {
  try {
    TFbDatabase db;
    db.SetDBName(login.DatabaseName);
    if (!login.User.empty()) db.SetDBParam("user_name", login.User);
    if (!login.Password.empty()) db.SetDBParam("password", login.Password);
    if (!login.Role.empty()) db.SetDBParam("sql_role_name", login.Role);
    db.Open();
    DatabaseDefaults d;
    d.Dialect = db.DatabaseFacts().DBSQLDialect;
    {
      TFbTransaction tr;
      tr.SetDefaultDatabase(&db);
      tr.TRParams().Add("read");
      tr.StartTransaction();
      TFbDataSet q;
      q.SetDatabase(&db);
      q.SetTransaction(&tr);
      q.SetSQLText("select rdb$character_set_name from rdb$database");
      q.Open();
      if (!q.Eof() && !q.Fields(0).IsNull()) d.CharSet = upz::Trim(q.Fields(0).AsString());
      q.Close();
      tr.Commit();
    }
    db.Close();
    if (d.CharSet.empty()) d.CharSet = "NONE";
    return d;
  } catch (const std::exception& e) {
    *error = e.what();
    return std::nullopt;
  }
}

std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
  std::vector<char*> r;
  r.reserve(strings.size() + 1);
  for (std::string& s : strings) r.push_back(s.data());
  r.push_back(nullptr);
  return r;
}

bool ScratchFolder::Make(std::string* error) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp && *tmp ? tmp : "/tmp";
  std::string pattern = base + "/fbsync-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    *error = "cannot make a temporary folder in " + base + ": " + std::strerror(errno);
    return false;
  }
  fPath = pattern;
  // Everything the watchdog needs is made before it is forked: from then on
  // it calls only functions that are safe after a fork of a threaded process.
  std::vector<std::string> files;
  for (const std::string& n : fNames) files.push_back(File(n));
  std::vector<const char*> paths;
  for (const std::string& f : files) paths.push_back(f.c_str());
  const char* dir = fPath.c_str();
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    rmdir(dir);
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("cannot start a process: ") + std::strerror(errno);
    close(p[0]);
    close(p[1]);
    rmdir(dir);
    return false;
  }
  if (pid == 0) {
    // The watchdog: in a session of its own, deaf to the signals that end
    // the program, it waits until every write end of the pipe is closed,
    // which happens when the program ends, however it ends.
    setsid();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaction(sig, &ignore, nullptr);
    for (int fd = 0; fd < 1024; ++fd)
      if (fd != p[0]) close(fd);
    char c;
    for (;;) {
      ssize_t got = read(p[0], &c, 1);
      if (got == 0 || (got < 0 && errno != EINTR)) break;
    }
    for (const char* f : paths) unlink(f);
    rmdir(dir);
    _exit(0);
  }
  close(p[0]);
  fWatchWrite = p[1];
  fWatchdog = pid;
  return true;
}

ScratchFolder::~ScratchFolder() {
  if (fPath.empty()) return;
  for (const std::string& n : fNames) unlink(File(n).c_str());
  rmdir(fPath.c_str());
  if (fWatchWrite >= 0) close(fWatchWrite);
  if (fWatchdog > 0)
    while (waitpid(fWatchdog, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool CopyDatabase(const std::string& from, const std::string& to, std::string* error) {
  try {
    TFbDatabase db;
    db.SetDBName(from);
    db.DBParams().Add("user_name=SYSDBA");
    db.Open();
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    db.Close();
    if (ec) {
      *error = "cannot copy " + from + " to " + to + ": " + ec.message();
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    *error = from + " could not be copied: " + e.what();
    return false;
  }
}

bool CreateScratchDatabase(const std::string& path, const DatabaseDefaults& defaults,
                           std::string* error) {
  try {
    TFbDatabase db;
    db.SetDBName(path);
    db.SetSQLDialect(defaults.Dialect);
    db.DBParams().Add("user_name=SYSDBA");
    if (!defaults.CharSet.empty()) db.DBParams().Add("set_db_charset=" + defaults.CharSet);
    // A database that lives for one run needs no flush to disk per page
    // write; with one, building a large script takes many times as long.
    db.DBParams().Add("force_write=0");
    db.CreateDatabase();
    db.Close();
    return true;
  } catch (const std::exception& e) {
    *error = "the temporary database could not be created: " + std::string(e.what());
    return false;
  }
}

bool BuiltMaster::Build(const std::string& source, const DatabaseDefaults& defaults,
                        const std::string& charset, std::string* error) {
  std::string script;
  std::vector<Piece> pieces;
  if (KindOfMaster(source) == MasterKind::Folder) {
    if (!ReadDumpFolder(source, &script, &pieces, error)) return false;
  } else {
    bool ok = false;
    script = ReadAll(source, &ok);
    if (!ok) {
      *error = "\"" + source + "\" cannot be read";
      return false;
    }
    pieces.push_back({source, 1});
  }

  // CREATE DATABASE and CONNECT name other databases: they are blanked out
  // (line ends kept, so that lines stay where they were); the first gives the
  // temporary database its character set and dialect. Shell commands and
  // output files are no part of a schema and are refused.
  DatabaseDefaults d = defaults;
  int dialect = 0;
  bool created = false;
  static const std::regex kCharSet(R"(DEFAULT\s+CHARACTER\s+SET\s+("?)([A-Za-z0-9_$]+)\1)",
                                   std::regex::icase);
  for (const ScriptStatement& st : SplitIsqlScript(script)) {
    std::vector<std::string> w = FirstWords(st.Text, 4);
    const bool create =
        w.size() >= 2 && w[0] == "CREATE" && (w[1] == "DATABASE" || w[1] == "SCHEMA");
    if (!w.empty() && (w[0] == "SHELL" || w[0] == "OUTPUT" || w[0] == "OUT")) {
      *error = Where(pieces, st.FirstLine) + ": a schema script may not hold " + w[0] +
               " (it runs commands or writes files)";
      return false;
    }
    if (w.size() == 4 && w[0] == "SET" && w[1] == "SQL" && w[2] == "DIALECT")
      dialect = std::atoi(w[3].c_str());
    if (create) {
      if (created) {
        *error = Where(pieces, st.FirstLine) + ": the script creates a second database";
        return false;
      }
      created = true;
      std::smatch m;
      d.CharSet = std::regex_search(st.Text, m, kCharSet) ? upz::UpperCase(m[2].str()) : "NONE";
      if (dialect == 1 || dialect == 3) d.Dialect = dialect;
    }
    if (create || (!w.empty() && w[0] == "CONNECT"))
      for (size_t k = st.Begin; k < st.End; ++k)
        if (script[k] != '\n') script[k] = ' ';
  }

  if (!fScratch.Make(error)) return false;
  const std::string scriptPath = fScratch.File("master.sql");
  {
    std::ofstream f(scriptPath, std::ios::binary);
    f << script;
    if (!f.flush()) {
      *error = "cannot write " + scriptPath;
      return false;
    }
  }
  if (!CreateScratchDatabase(DatabasePath(), d, error)) return false;
  const std::string logPath = fScratch.File("isql.log");
  int rc = RunIsql(scriptPath, DatabasePath(), charset, logPath, error);
  if (rc < 0) return false;
  if (rc == 0) return true;

  // isql-fb stopped at the first statement that failed; its text ends with
  // "At line N in file F" (the line of the error, or of the blank lines
  // before the statement) or "After line N in file F" (the last line of the
  // statement before it).
  bool ok = false;
  std::string log = ReadAll(logPath, &ok);
  static const std::regex kLine(R"((At|After) line ([0-9]+) in file [^\n]*\n?)");
  std::smatch m;
  std::string text = log;
  int line = 0;
  if (std::regex_search(log, m, kLine)) {
    line = std::atoi(m[2].str().c_str());
    text = m.prefix().str() + m.suffix().str();
    const bool after = m[1] == "After";
    for (const ScriptStatement& st : SplitIsqlScript(script)) {
      if (!after && st.FirstLine <= line && line <= st.LastLine) break;  // inside it
      if (st.FirstLine > line) {
        line = st.FirstLine;
        break;
      }
    }
  }
  text = upz::Trim(text);
  std::string indented;
  for (std::istringstream in(text); std::getline(in, text);) indented += "\n  " + text;
  *error = (line > 0 ? Where(pieces, line) : source) + ": the script does not build:" + indented;
  return false;
}

}  // namespace fbsync
