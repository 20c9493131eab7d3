#include "engine/script/dbcIBSQLExec.h"

#include <algorithm>
#include <unordered_map>

#include "engine/model/dbcCompObj.h"
#include "engine/script/dbcIBExParser.h"
#include "platform/StrUtils.h"

namespace {

// A line of the script as a problem shows it: without PASSWORD clauses, its
// blanks trimmed, cut after 80 characters (never inside a UTF-8 sequence).
std::string ShownLine(const TStringList& aScript, std::int32_t aLine) {
  if (aLine < 1) return {};
  // The script's entries are split at CR LF only; a lone LF inside an entry
  // ends a line of the file too.
  std::string line;
  bool found = false;
  std::int32_t n = 0;
  for (std::int32_t e = 0; e < aScript.Count() && !found; ++e) {
    const std::string& entry = aScript[e];
    size_t from = 0;
    for (;;) {
      const size_t lf = entry.find('\n', from);
      if (++n == aLine) {
        line = entry.substr(from, lf == std::string::npos ? std::string::npos : lf - from);
        found = true;
        break;
      }
      if (lf == std::string::npos) break;
      from = lf + 1;
    }
  }
  if (!found) return {};
  std::string s = upz::Trim(WithoutPasswords(line));
  size_t chars = 0, i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (++chars > 80) break;
  }
  if (i < s.size()) s = s.substr(0, i) + "...";
  return s;
}

// Why the executor does not run a statement of a loaded script; empty when it does.
std::string NotRun(const TStatement& st, bool aKeepDatabase) {
  switch (st.Typ) {
    case stSelect:
      return "a SELECT is not run: its rows would be shown nowhere";
    case stSet:
      if (st.Operation == odbUnknown) return "this SET statement is not one the executor runs";
      return {};
    case stCreateDb:
      if (aKeepDatabase)
        return "CREATE DATABASE is refused: the script runs on the database it was given, and "
               "creates none";
      return {};
    default:
      return {};
  }
}

}  // namespace

TIBSQLExec::TIBSQLExec(TComponent* AOwner) : TSQLExec(AOwner) {
  fDatabaseType = dbInterBase;
}

void TIBSQLExec::LoadScript(const TStringList& aScript) {
  fStatement = nullptr;
  StatSeq.clear();
  Line = 0;
  fIsUpdate = false;
  fMsgMngr->Clear();
  fLoadProblems.clear();
  fLoadNotes.clear();
  TObjs objs;
  objs.SetDatabaseType(dbInterBase);
  TIbExParser parser;
  parser.IBServerOptions().SetSQLServerVersion(IBServerOptions().SQLServerVersion());
  parser.FixedSQLDialect = fTargetDialect;
  parser.IBServerOptions().SetSQLDialect(
      static_cast<TIBSQLDialectType>(fTargetDialect > 0 ? fTargetDialect : 1));
  parser.SetOnErrorMessage([this](TObject*, const std::string& t) { DoErrorMessage(t); });
  parser.SetOnLogNextLine([this](TObject*, const std::string& t) { DoLogNextLine(t); });
  parser.SetOnProgressUpdate(
      [this](TObject*, std::int32_t v, std::int32_t m) { DoProgressUpdate(v, m); });
  parser.SetScriptFileName(fScriptFileName);
  // Each statement's line in the script, counted on from the last one.
  std::int32_t countedTo = 1, countedLine = 1;
  parser.SetOnAddStatement([&](TObject*, const std::string& aText, TStatType aTyp,
                               const std::string& aObjName, TDbObject aObjType,
                               TDbOperation aOperation, const std::string& aOwnName,
                               TStatement*& st) {
    const std::string& src = parser.SourceText();
    std::int32_t begin = parser.StBegPos;
    // The statement's first non-blank character.
    while (begin <= parser.SourceLength() && upz::IsTrimByte(src[static_cast<size_t>(begin - 1)]))
      ++begin;
    if (begin > countedTo) {
      countedLine += static_cast<std::int32_t>(std::count(
          src.begin() + (countedTo - 1),
          src.begin() + std::min<std::int32_t>(begin, parser.SourceLength() + 1) - 1, '\n'));
      countedTo = begin;
    }
    st = Add(aText, aTyp, aObjName, aObjType, aOperation, aOwnName, "");
    if (st) st->Line = countedLine;
  });
  DoLogNextLine("Loading script...");
  parser.ParseScript(aScript, &objs);
  // Only what the script itself declared replaces the executor's settings: a
  // script without CONNECT keeps the executor's database and credentials.
  const std::string scriptDatabase = parser.ConnectionOptions().DatabaseName();
  if (!scriptDatabase.empty()) {
    if (!fKeepDatabase)
      SetConnectionOptions(parser.ConnectionOptions());
    else if (scriptDatabase != ConnectionOptions().DatabaseName())
      fLoadNotes.push_back("The script's CONNECT names \"" + scriptDatabase + "\"; it runs on \"" +
                           ConnectionOptions().DatabaseName() + "\" all the same.");
  }
  if (parser.SQLDialectSet) {
    if (fTargetDialect == 0)
      IBServerOptions().SetSQLDialect(parser.IBServerOptions().SQLDialect());
    else if (parser.DeclaredSQLDialect != fTargetDialect)
      fLoadNotes.push_back("The script sets SQL dialect " +
                           std::to_string(parser.DeclaredSQLDialect) + "; the database is in " +
                           "dialect " + std::to_string(fTargetDialect) +
                           ", and the script is read and run in it.");
  }
  if (parser.CharSetSet) IBServerOptions().SetDBCharSet(parser.IBServerOptions().DBCharSet());
  fMsgMngr->CopyFrom(parser.MsgManager());

  // Many problems may name one long line: each line is shown once.
  std::unordered_map<std::int32_t, std::string> shown;
  auto lineOf = [&](std::int32_t aLine) -> const std::string& {
    auto it = shown.find(aLine);
    if (it == shown.end()) it = shown.emplace(aLine, ShownLine(aScript, aLine)).first;
    return it->second;
  };
  for (const auto& m : parser.MsgManager()->Messages())
    if (m->MsgType == mt_Err) fLoadProblems.push_back({m->PosY, lineOf(m->PosY), m->Msg});
  for (const auto& st : StatSeq) {
    const std::string why = NotRun(*st, fKeepDatabase);
    if (!why.empty()) fLoadProblems.push_back({st->Line, lineOf(st->Line), why});
  }
  std::stable_sort(
      fLoadProblems.begin(), fLoadProblems.end(),
      [](const TScriptProblem& a, const TScriptProblem& b) { return a.Line < b.Line; });
  DoLogNextLine("Script loaded.");
}
