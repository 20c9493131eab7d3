// Building a master script or dump folder: the files are read whole by the
// engine's script reader, every statement that is no part of a schema is
// refused before anything is built, and the statements then run one by one
// into the private temporary database, in this process.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>

#include "cli/FbSyncMaster.h"
#include "engine/access/dbcConnection_FIB.h"
#include "engine/compare/dbcDump.h"
#include "engine/compare/dbcSyncPair.h"
#include "engine/script/dbcIBExParser.h"
#include "engine/script/dbcIBSQLExec.h"
#include "platform/FbAccess.h"
#include "platform/FbAccessInterrupt.h"
#include "platform/SqlScanner.h"
#include "platform/StrUtils.h"

namespace fbsync {

namespace {

// Reads at most limit + 1 bytes of a file into *text (so that a file over the
// limit is seen without reading it all); false when it cannot be read.
bool ReadAtMost(const std::string& path, size_t limit, std::string* text) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  char buf[1 << 16];
  while (text->size() <= limit && f.read(buf, sizeof buf).gcount() > 0)
    text->append(buf, static_cast<size_t>(f.gcount()));
  return !f.bad();
}

// Where a concatenated script's lines came from.
struct Piece {
  std::string file;
  int firstLine = 1;  // line of the concatenation where the file starts
};

std::string Where(const std::vector<Piece>& pieces, int line) {
  if (pieces.empty()) return "line " + std::to_string(line);
  const Piece* p = &pieces.front();
  if (line < 1) return p->file;
  for (const Piece& x : pieces)
    if (x.firstLine <= line) p = &x;
  return p->file + ", line " + std::to_string(line - p->firstLine + 1);
}

std::string MegaBytes(size_t n) {
  return std::to_string(n >> 20) + " MB";
}

// The dump's files in creation order, read from its order file: only regular
// files of the folder, of bounded size, reached through no link.
bool ReadDumpFolder(const std::string& dir, std::string* script, std::vector<Piece>* pieces,
                    std::string* error) {
  std::vector<DumpFile> files;
  if (!ReadDump(dir, &files, error)) return false;
  int line = 1;
  for (DumpFile& f : files) {
    // Each file may begin with a UTF-8 byte order mark: only the first
    // file's would be one in the concatenation.
    if (f.Text.compare(0, 3, "\xEF\xBB\xBF") == 0) f.Text.erase(0, 3);
    if (!f.Text.empty() && f.Text.back() != '\n') f.Text += '\n';
    if (script->size() + f.Text.size() > kMaxMasterScriptBytes) {
      *error = "\"" + dir + "\" is not built: its files hold more than " +
               MegaBytes(kMaxMasterScriptBytes) + " together";
      return false;
    }
    pieces->push_back({dir + "/" + f.Path, line});
    line += static_cast<int>(std::count(f.Text.begin(), f.Text.end(), '\n'));
    *script += f.Text;
  }
  return true;  // no file at all: an empty schema
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
         (static_cast<unsigned char>(c) & 0x80);
}

// The words of SQL text, comments left out: names upper-cased, quoted names
// and strings as written, numbers, and any other character alone.
std::vector<std::string> Tokens(std::string_view s, size_t max) {
  std::vector<std::string> r;
  upz::TSqlScanner sc(s, true);
  upz::TSqlToken t;
  while (r.size() < max && sc.NextCode(t))
    r.push_back(t.Kind == upz::TSqlTokenKind::String || t.Kind == upz::TSqlTokenKind::QuotedName
                    ? std::string(sc.Text(t))
                    : sc.Upper(t));
  return r;
}

// The name of a token: a quoted name without its quotes.
std::string NameOf(const std::string& token) {
  if (token.size() >= 2 && token.front() == '"' && token.back() == '"')
    return token.substr(1, token.size() - 2);
  return token;
}

// Whether the word after where aAt stands (past blanks) is SENSITIVE or
// INSENSITIVE: a CASE of a collation's attributes, which opens no block.
bool CaseOfCollation(upz::TSqlScanner aAt) {
  upz::TSqlToken t;
  while (aAt.Next(t) && t.Kind == upz::TSqlTokenKind::Blank) {
  }
  return aAt.IsWord(t, "SENSITIVE") || aAt.IsWord(t, "INSENSITIVE");
}

// The most operators one run of an expression may chain: the engine's own
// parser and compiler recurse once per operator of a chain, and some tens of
// thousands of them overflow its stack.
constexpr int kMaxChainedOperators = 2000;

// Where a script is too deep for the reader or the engine to take, and why:
// round brackets, or BEGIN and CASE blocks, nested more than the script
// reader reads, or an expression chaining more than kMaxChainedOperators
// operators (outside strings, quoted names and comments). Line 0 when it is
// not. Checked before the script is read: neither the reader nor the engine
// is asked to read what would take them that deep.
std::pair<int, std::string> TooDeep(std::string_view s) {
  constexpr int kMax = TIbExParser::kMaxNesting;
  // The operators of the current run of an expression, at each bracket level.
  std::vector<int> chained{0};
  int blocks = 0, line = 1;
  static const std::set<std::string_view> kChaining{"AND", "OR", "NOT"};
  static const std::set<std::string_view> kClauses{
      "ALTER",  "AS",    "CREATE", "DECLARE", "DO",    "DROP",  "ELSE",
      "FROM",   "GROUP", "HAVING", "IF",      "INTO",  "ORDER", "RETURNS",
      "SELECT", "THEN",  "WHEN",   "WHERE",   "WHILE", "FOR",   "RECREATE"};
  upz::TSqlScanner sc(s, true);
  upz::TSqlToken t;
  // The line of each token is the one it starts on.
  for (; sc.Next(t);
       line += static_cast<int>(std::count(s.begin() + t.Pos, s.begin() + t.End(), '\n'))) {
    if (t.Kind == upz::TSqlTokenKind::Word || t.Kind == upz::TSqlTokenKind::Number) {
      const std::string word = sc.Upper(t);
      if (kChaining.count(word)) {
        if (++chained.back() > kMaxChainedOperators)
          return {line, "an expression chains more than " + std::to_string(kMaxChainedOperators) +
                            " operators"};
      } else if (word == "BEGIN" || (word == "CASE" && !CaseOfCollation(sc))) {
        if (++blocks > kMax)
          return {line, "BEGIN and CASE blocks nested more than " + std::to_string(kMax) + " deep"};
        chained.back() = 0;
      } else if (word == "END") {
        if (blocks > 0) --blocks;
        chained.back() = 0;
      } else if (kClauses.count(word)) {
        chained.back() = 0;
      }
      continue;
    }
    if (t.Kind != upz::TSqlTokenKind::Symbol) continue;
    switch (s[t.Pos]) {
      case '(':
        chained.push_back(0);
        if (chained.size() > kMax + 1u)
          return {line, "brackets nested more than " + std::to_string(kMax) + " deep"};
        break;
      case ')':
        if (chained.size() > 1) chained.pop_back();
        break;
      case ',':
      case ';':
        chained.back() = 0;
        break;
      case '+':
      case '-':
      case '*':
      case '/':
      case '|':
      case '<':
      case '>':
      case '=':
        if (++chained.back() > kMaxChainedOperators)
          return {line, "an expression chains more than " + std::to_string(kMaxChainedOperators) +
                            " operators"};
        break;
      default:
        break;
    }
  }
  return {0, {}};
}

// A command of isql (by the shortest form isql takes), or empty.
std::string IsqlCommand(const std::string& word) {
  static const std::pair<const char*, size_t> kCommands[] = {
      {"ADD", 3},  {"BLOBDUMP", 5}, {"BLOBVIEW", 5}, {"COPY", 4}, {"EDIT", 4},  {"EXIT", 4},
      {"HELP", 4}, {"INPUT", 2},    {"OUTPUT", 3},   {"QUIT", 4}, {"SHELL", 5}, {"SHOW", 4}};
  for (const auto& [name, shortest] : kCommands)
    if (word.size() >= shortest && std::string_view(name).starts_with(word)) return name;
  return {};
}

// What the reader's problem with a statement means for a master script.
std::string ProblemReason(const TScriptProblem& p) {
  const std::vector<std::string> t = Tokens(p.Text, 1);
  if (!t.empty()) {
    const std::string command = IsqlCommand(t[0]);
    if (!command.empty())
      return t[0] + " is a command of isql (" + command +
             "), no part of a schema: a master script may not run programs, read or write "
             "files, or end early";
  }
  return p.Reason;
}

// Whether the tokens after ALTER DATABASE only set the default character set
// or the LINGER delay.
bool OnlySchemaDatabaseSettings(const std::vector<std::string>& t) {
  size_t i = 2;
  auto at = [&t](size_t k, const char* word) { return k < t.size() && t[k] == word; };
  if (i >= t.size()) return false;
  while (i < t.size()) {
    if (at(i, "SET") && at(i + 1, "DEFAULT") && (at(i + 2, "CHARACTER") || at(i + 2, "CHAR")) &&
        at(i + 3, "SET") && i + 4 < t.size() && IsNameChar(t[i + 4][0]))
      i += 5;
    else if (at(i, "SET") && at(i + 1, "LINGER") && at(i + 2, "TO") && i + 3 < t.size() &&
             std::isdigit(static_cast<unsigned char>(t[i + 3][0])))
      i += 4;
    else if (at(i, "DROP") && at(i + 1, "LINGER"))
      i += 2;
    else
      return false;
  }
  return true;
}

// The character set a CREATE DATABASE statement gives; NONE without one.
std::string CreatedCharSet(const std::string& text) {
  const std::vector<std::string> t = Tokens(text, 1000);
  for (size_t i = 0; i + 3 < t.size(); ++i)
    if (t[i] == "DEFAULT" && (t[i + 1] == "CHARACTER" || t[i + 1] == "CHAR") && t[i + 2] == "SET")
      return upz::UpperCase(NameOf(t[i + 3]));
  return "NONE";
}

// The line (1-based, of the script) that a Firebird error text points to in
// the statement ("line N, column M", counted from the statement's text);
// the statement's own line when it points nowhere.
int ErrorLine(const TStatement& st, const std::string& message) {
  const size_t at = message.find("line ");
  if (at == std::string::npos) return st.Line;
  const int n = std::atoi(message.c_str() + at + 5);
  if (n < 1 || message.compare(at + 5 + std::to_string(n).size(), 9, ", column ") != 0)
    return st.Line;
  // The text may begin with line ends before the statement's first word.
  const std::string text = st.SQLText();
  int before = 0;
  for (size_t i = 0; i < text.size() && upz::IsTrimByte(text[i]); ++i) before += text[i] == '\n';
  return st.Line - before + n - 1;
}

// The statement's first line as a refusal shows it: without a PASSWORD
// clause, cut after 80 bytes.
std::string FirstLine(const TStatement& st) {
  std::string text = WithoutPasswords(st.TrimmedText());
  text = text.substr(0, text.find_first_of("\r\n"));
  if (text.size() > 80) {
    size_t cut = 80;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut) + "...";
  }
  return text;
}

// A routine that a maintenance left without source is dumped without a
// body: a procedure as "ALTER PROCEDURE P(...) AS", a trigger as its header.
// The server takes neither, so such a statement gets a body that does
// nothing, and its source is cleared once the schema is built: the built
// database then holds the routine as the dumped one did, without source.
// Returns the UPDATE that clears it; empty for any other statement.
std::string GiveSourcelessBody(TStatement& st) {
  const bool procedure = st.Typ == stProcedure && st.ObjType == dboProcedure;
  const bool trigger = st.Typ == stTrigger && st.ObjType == dboTrigger;
  if ((!procedure && !trigger) || st.ObjName.empty()) return {};
  static const std::regex kBody(R"(\b(BEGIN|EXTERNAL)\b)", std::regex::icase);
  static const std::regex kAsAtEnd(R"(\bAS\s*$)", std::regex::icase);
  static const std::regex kReturns(R"(\bRETURNS\b)", std::regex::icase);
  const std::string text = st.SQLText();
  if (std::regex_search(text, kBody)) return {};
  const std::string name = QuoteSqlLiteral(st.ObjName, dbInterBase);
  if (trigger) {
    st.Text.Add("AS BEGIN END");
    return "UPDATE RDB$TRIGGERS SET RDB$TRIGGER_SOURCE = NULL WHERE RDB$TRIGGER_NAME = " + name;
  }
  if (!std::regex_search(text, kAsAtEnd)) st.Text.Add("AS");
  st.Text.Add(std::regex_search(text, kReturns) ? "BEGIN SUSPEND; END" : "BEGIN EXIT; END");
  return "UPDATE RDB$PROCEDURES SET RDB$PROCEDURE_SOURCE = NULL WHERE RDB$PROCEDURE_NAME = " + name;
}

// Runs the statements that clear the sources of GiveSourcelessBody on the
// built database db (detached); an error's text, empty when all ran.
std::string ClearSources(TFbDatabase& db, const std::vector<std::string>& updates) {
  if (updates.empty()) return {};
  try {
    db.Open();
    TFbTransaction tr;
    tr.SetDefaultDatabase(&db);
    tr.StartTransaction();
    for (const std::string& sql : updates) {
      TFbStatement q;
      q.SetDatabase(&db);
      q.SetTransaction(&tr);
      q.SetSQLText(sql);
      q.ExecQuery();
      q.Close();
    }
    tr.Commit();
    db.Close();
  } catch (const std::exception& e) {
    db.Abandon();
    return e.what();
  }
  return {};
}

// Whether Firebird 3.0's error may be about a word of a later Firebird: an
// unknown word, or a type of 4.0/5.0 taken for a domain that does not exist.
bool NewerFirebirdWord(const std::string& failure) {
  if (failure.find("Token unknown") != std::string::npos) return true;
  for (const char* type : {"INT128", "DECFLOAT", "BINARY", "VARBINARY"})
    if (failure.find(std::string("source column ") + type + " does not exist") != std::string::npos)
      return true;
  return false;
}

}  // namespace

std::string WhyNoSchemaStatement(const TStatement& st) {
  switch (st.Typ) {
    case stConnect:
    case stReconnect:
    case stCreateDb:
    case st_Commit:
    case stComment:
    case stSetNames:
    case stCharSet:
    case stSqlDialect:
    case stProcedure:
    case stTrigger:
    case stDescription:
    case stPackage:
      return {};
    case stSet:
      if (st.Operation == odbSet) return {};  // SET AUTODDL
      return "this SET command is no part of a schema";
    case stSetBlobFile:
      return "SET BLOBFILE reads a file: no part of a schema";
    case stSelect:
      return "a SELECT reads rows: no part of a schema";
    case stInsert:
    case stUpdate:
    case stDelete:
      return "INSERT, UPDATE and DELETE change rows: no part of a schema";
    case stExecuteBlock:
      return "EXECUTE BLOCK runs code: no part of a schema";
    case stStatement:
      break;
  }
  const std::vector<std::string> t = Tokens(st.SQLText(), 4096);
  if (t.empty()) return {};
  if (t[0] == "EXECUTE")
    return "EXECUTE PROCEDURE and EXECUTE STATEMENT run code: no part of a schema";
  if (t[0] == "ALTER" && t.size() > 1 && t[1] == "DATABASE") {
    if (OnlySchemaDatabaseSettings(t)) return {};
    return "ALTER DATABASE may only set the default character set or LINGER in a schema (files, "
           "backups and encryption are no part of one)";
  }
  static const std::set<std::string> kSchemaWords{"ALTER", "COMMENT", "CREATE",   "DECLARE", "DROP",
                                                  "GRANT", "REVOKE",  "RECREATE", "SET"};
  if (kSchemaWords.count(t[0]) == 0) return t[0] + " is no part of a schema";
  return {};
}

std::vector<MasterRefusal> ReadMasterScript(std::string& script, const DatabaseDefaults& defaults,
                                            TIBSQLExec& x, DatabaseDefaults* built) {
  *built = defaults;
  if (auto [line, why] = TooDeep(script); line > 0) {
    script = std::string();
    return {{line, why, ""}};
  }
  // The script is read in the target's dialect, or in the one it sets before
  // its CREATE DATABASE.
  x.SetName("MasterScript");
  x.SetDatabaseType(dbInterBase);
  x.IBServerOptions().SetSQLServerVersion(st_Firebird_30);
  // Reading a large script takes a while: a signal ends it at the next line.
  x.SetOnProgressUpdate([](TObject*, std::int32_t, std::int32_t) { FbCheckInterrupt(); });
  x.SetOnErrorMessage([](TObject*, const std::string&) {});  // listed as load problems
  auto load = [&](int dialect) {
    x.SetTargetDialect(dialect);
    x.LoadScriptBytes(script);
  };
  load(defaults.Dialect);
  DatabaseDefaults& d = *built;
  {
    int dialect = 0;
    for (int i = 0; i < x.StatementsCount(); ++i) {
      const TStatement& st = *x.GetStatement(i);
      if (st.Typ == stSqlDialect) dialect = std::atoi(st.ObjName.c_str());
      if (st.Typ != stCreateDb) continue;
      d.CharSet = CreatedCharSet(st.SQLText());
      if (dialect == 1 || dialect == 3) d.Dialect = dialect;
      break;
    }
  }
  if (d.Dialect != defaults.Dialect) load(d.Dialect);
  script = std::string();  // read: its lines are the statements' now

  // Everything that keeps the script from being built, one per line.
  std::map<int, MasterRefusal> refused;
  for (const TScriptProblem& p : x.LoadProblems())
    refused.emplace(p.Line, MasterRefusal{p.Line, ProblemReason(p), p.Text});
  bool created = false;
  for (int i = 0; i < x.StatementsCount(); ++i) {
    const TStatement& st = *x.GetStatement(i);
    std::string why = WhyNoSchemaStatement(st);
    if (st.Typ == stCreateDb) {
      if (created) why = "the script creates a second database";
      created = true;
    }
    // Said in a schema's terms, rather than the reader's.
    if (!why.empty()) refused.insert_or_assign(st.Line, MasterRefusal{st.Line, why, FirstLine(st)});
  }
  std::vector<MasterRefusal> r;
  for (auto& [line, refusal] : refused) r.push_back(std::move(refusal));
  return r;
}

bool BuiltMaster::Build(const std::string& source, const DatabaseDefaults& defaults,
                        std::string* error, const TSyncLogin* onServer) {
  std::string script;
  std::vector<Piece> pieces;
  if (KindOfMaster(source) == MasterKind::Folder) {
    if (!ReadDumpFolder(source, &script, &pieces, error)) return false;
  } else {
    struct stat st {};
    const bool tooLarge =
        stat(source.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) > kMaxMasterScriptBytes;
    if (!tooLarge && !ReadAtMost(source, kMaxMasterScriptBytes, &script)) {
      *error = "\"" + source + "\" cannot be read";
      return false;
    }
    if (tooLarge || script.size() > kMaxMasterScriptBytes) {
      *error = "\"" + source + "\" is not built: it is larger than " +
               MegaBytes(kMaxMasterScriptBytes) + ", more than a schema's script holds";
      return false;
    }
    pieces.push_back({source, 1});
  }
  TFbDatabase db;
  TDBCConnectionFIB cn;
  TIBSQLExec x;
  DatabaseDefaults d;
  const std::vector<MasterRefusal> refused = ReadMasterScript(script, defaults, x, &d);
  if (!refused.empty()) {
    std::string list;
    for (size_t k = 0; k < refused.size(); ++k) {
      if (k == 20) {
        list += "\n  ... and " + std::to_string(refused.size() - 20) + " more";
        break;
      }
      list += "\n  " + Where(pieces, refused[k].Line) + ": " + refused[k].Reason;
      if (!refused[k].Text.empty()) list += "\n    " + refused[k].Text;
    }
    *error = source + " is not built: " +
             (refused.size() == 1
                  ? std::string("a statement cannot be read or is")
                  : std::to_string(refused.size()) + " statements cannot be read or are") +
             " no part of a schema; nothing was built:" + list;
    return false;
  }

  if (onServer) {
    DatabaseDefaults there = d;
    there.FileOnServer = defaults.FileOnServer;
    if (!fOnServer.Create(*onServer, there, error)) return false;
    db.SetDBName(DatabasePath());
    if (!fOnServer.User().empty()) db.SetDBParam("user_name", fOnServer.User());
    if (!fOnServer.Password().empty()) db.SetDBParam("password", fOnServer.Password());
    if (!fOnServer.Role().empty()) db.SetDBParam("sql_role_name", fOnServer.Role());
  } else {
    if (!fScratch.Make(error)) return false;
    if (!CreateScratchDatabase(DatabasePath(), d, error)) return false;
    db.SetDBName(DatabasePath());
    db.DBParams().Add("user_name=SYSDBA");
  }
  db.SetSQLDialect(d.Dialect);
  // The statements are UTF-8 text now, whatever the script's SET NAMES said.
  db.DBParams().Add("lc_ctype=UTF8");
  // The schema's database and DDL triggers never run while it is built.
  db.DBParams().Add("no_db_triggers=1");
  cn.SetDatabase(&db);
  x.SetDBCConnection(&cn);
  x.IBServerOptions().SetSQLDialect(static_cast<TIBSQLDialectType>(d.Dialect));
  // The run attaches in UTF8 when a text of the script does not fit the
  // database's set (a comment in precomposed Vietnamese of a WIN1258
  // database): it is told that set before it first connects.
  cn.IBServerOptions().SetDBCharSet(d.CharSet);
  // Only the statements that define the schema run: the settings were taken
  // when the script was read.
  std::vector<std::string> clearSources;
  for (int i = 0; i < x.StatementsCount(); ++i) {
    TStatement& st = *x.GetStatement(i);
    switch (st.Typ) {
      case stConnect:
      case stReconnect:
      case stCreateDb:
      case stSetNames:
      case stCharSet:
      case stSqlDialect:
        st.Disabled = true;
        break;
      default:
        if (std::string clear = GiveSourcelessBody(st); !clear.empty())
          clearSources.push_back(std::move(clear));
        break;
    }
  }
  std::string failure;
  int failedLine = 0;
  auto onError = [&](TObject*, const std::string& text) {
    if (!failure.empty()) return;
    failure = text;
    if (const TStatement* st = x.CurrentStatement()) failedLine = ErrorLine(*st, text);
  };
  x.SetOnErrorMessage(onError);
  cn.OnErrorMessage = onError;
  x.SetBreakOnError(true);
  const bool ran = x.ExecuteScript();
  try {
    if (cn.Connected()) cn.SetConnected(false);
    if (db.Connected()) db.Close();
  } catch (const std::exception& e) {
    if (failure.empty()) failure = e.what();
  }
  if (ran && failure.empty() && x.Errors() == 0) {
    failure = ClearSources(db, clearSources);
    if (failure.empty()) return true;
  }
  if (failure.empty()) failure = "the statement failed";
  std::string indented;
  std::istringstream in(upz::Trim(failure));
  for (std::string l; std::getline(in, l);) indented += "\n  " + l;
  *error = (failedLine > 0 ? Where(pieces, failedLine) : source) +
           ": the script does not build:" + indented;
  if (defaults.ODSMajor == 12 && NewerFirebirdWord(failure))
    *error +=
        "\n  The target's server (Firebird 3.0) cannot hold this statement if it is one of "
        "Firebird 4 or 5: the script is built with the target's version.";
  return false;
}

}  // namespace fbsync
