#include "engine/compare/dbcDump.h"

#include <cctype>
#include <map>
#include <regex>

#include "engine/compare/dbcScratchDatabase.h"
#include "engine/compare/dbcSyncPair.h"
#include "engine/model/dbcKinds.h"
#include "engine/script/dbcSQL_Exec.h"
#include "platform/StrUtils.h"

namespace fbsync {

namespace {

// An object name as a file name: letters, digits, '_', '$', '-' and UTF-8
// stay; everything else ('/', '.', blanks, quotes, ...) becomes %XX, so that
// two names never give one file and no name leaves its folder.
std::string FileNameOf(const std::string& name) {
  if (name.empty()) return "%";
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '_' || c == '$' || c == '-' || c >= 0x80) {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 15];
    }
  }
  return r;
}

// The table of "ALTER TABLE T ADD CHECK (...)", a check without a name.
std::string TableOfUnnamedCheck(const TStatement& st) {
  static const std::regex kTable(R"(^\s*ALTER\s+TABLE\s+("(?:[^"]|"")+"|\S+)\s+ADD)",
                                 std::regex::icase);
  std::smatch m;
  const std::string text = st.Text.Count() ? st.Text[0] : std::string();
  return std::regex_search(text, m, kTable) ? m[1].str() : std::string();
}

bool IsBlock(const TStatement& st) {
  return st.Typ == stProcedure || st.Typ == stTrigger;
}

// The statement's text with LF line ends.
std::string TextOf(const TStatement& st) {
  std::string r;
  for (const std::string& l : st.Text) {
    if (!r.empty()) r += '\n';
    r += l;
  }
  return upz::TrimRight(r);
}

}  // namespace

bool IsDumpFolderName(std::string_view name) {
  return IsKindFolder(name);
}

bool IsDumpFilePath(std::string_view path) {
  // FOLDER/NAME[.N].sql or grants[.N].sql; NAME as FileNameOf writes it.
  const size_t slash = path.find('/');
  std::string_view file = path;
  if (slash != std::string_view::npos) {
    if (!IsDumpFolderName(path.substr(0, slash))) return false;
    file = path.substr(slash + 1);
  }
  if (!file.ends_with(".sql")) return false;
  file.remove_suffix(4);
  const size_t dot = file.find('.');
  if (dot != std::string_view::npos) {
    const std::string_view part = file.substr(dot + 1);
    if (part.empty() || part.size() > 9 || part[0] == '0' ||
        part.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    file = file.substr(0, dot);
  }
  if (slash == std::string_view::npos) return file == KindFolder(dboGrant);
  if (file.empty()) return false;
  for (unsigned char c : file) {
    if (!(std::isalnum(c) || c == '_' || c == '$' || c == '-' || c == '%' || c >= 0x80))
      return false;
  }
  return true;
}

std::vector<DumpFile> SplitCreationScript(const TCustomSQLExec& script) {
  // A file per object; an object's statements that the script does not keep
  // together (a procedure declared first and given its body once what it
  // reads exists) go to further files of the object ("NAME.2.sql").
  struct Part {
    std::string path;
    std::vector<const TStatement*> statements;
  };
  std::vector<Part> parts;
  std::map<std::string, int> made;           // "folder/NAME" -> files made so far
  std::map<std::string, std::string> owner;  // table, view, procedure -> its "folder/NAME"
  std::string current;                       // key of the file written last
  for (int i = 0; i < script.StatementsCount(); ++i) {
    const TStatement& st = *script.GetStatement(i);
    if (st.Disabled || !IsUpdateStatType(st.Typ)) continue;
    // Columns, parameters and their descriptions belong to their owner's file.
    std::string key;
    if (!st.OwnName.empty() && owner.count(st.OwnName))
      key = owner[st.OwnName];
    else if (st.Typ == stDescription && owner.count(st.ObjName))
      key = owner[st.ObjName];
    else if (st.ObjType == dboGrant)
      key = KindFolder(dboGrant);  // one file: a grant's name is its whole text
    else if (const TKind* k = KindByObject(st.ObjType);
             k && *k->StubFolder && st.Operation == odbEmptyCreate)
      key = k->StubFolder + ("/" + FileNameOf(st.ObjName));  // declared early, body later
    else if (st.ObjType == dboCheck && st.ObjName.empty())
      key = KindFolder(dboCheck) + ("/" + FileNameOf(TableOfUnnamedCheck(st)));
    else
      key = KindFolder(st.ObjType) + ("/" + FileNameOf(st.ObjName));
    if (!st.ObjName.empty() && !owner.count(st.ObjName) &&
        (st.ObjType == dboTable || st.ObjType == dboView || st.ObjType == dboProcedure ||
         st.ObjType == dboFunction))
      owner[st.ObjName] = key;
    if (key != current || parts.empty()) {
      int part = ++made[key];
      parts.push_back({key + (part > 1 ? "." + std::to_string(part) : "") + ".sql", {}});
      current = key;
    }
    parts.back().statements.push_back(&st);
  }
  std::vector<DumpFile> r;
  for (const Part& p : parts) {
    std::string text;
    bool block = false;  // inside SET TERM ^
    for (const TStatement* st : p.statements) {
      if (!text.empty()) text += "\n";
      if (IsBlock(*st) != block) {
        text += block ? "SET TERM ; ^\n" : "SET TERM ^ ;\n";
        block = !block;
      }
      // A terminator after a line comment would be part of it: it then
      // gets a line of its own.
      const std::string t = TextOf(*st);
      const size_t lastLine = t.rfind('\n');
      const bool comment =
          t.find("--", lastLine == std::string::npos ? 0 : lastLine) != std::string::npos;
      text += t + (block ? "\n^\n" : comment ? "\n;\n" : ";\n");
    }
    if (block) text += "SET TERM ; ^\n";
    r.push_back({p.path, text});
  }
  return r;
}

bool DumpDatabase(const TSyncLogin& database, std::vector<DumpFile>* files, std::string* error) {
  auto defaults = ReadDatabaseDefaults(database, error);
  if (!defaults) return false;
  ScratchFolder scratch;
  if (!scratch.Make(error) || !CreateScratchDatabase(scratch.File("empty.fdb"), *defaults, error))
    return false;
  TSyncLogin empty;
  empty.DatabaseName = scratch.File("empty.fdb");
  empty.User = "SYSDBA";
  empty.CharSet = database.CharSet;
  TSyncPair pair(database, empty);
  std::string failures;
  pair.SetHandlers([](TObject*, const std::string&) {},
                   [&failures](TObject*, const std::string& s) {
                     failures += (failures.empty() ? "" : "; ") + s;
                   });
  auto& options = pair.Comparer.IBServerOptions().IBCompareOptions();
  options.SetUpdateFieldPosition(true);
  options.SetDbCharsetCompare(true);
  options.SetFldCharsetCompare(true);
  options.SetSequenceStartCompare(true);
  // Every kind, comments included, as fbsync dump writes them.
  pair.Comparer.SetCompareObjects(AllCmpObjs);
  if (!pair.Extract() || !failures.empty()) {
    *error = database.DatabaseName + " could not be read" +
             (failures.empty() ? std::string() : ": " + failures);
    return false;
  }
  pair.Compare();
  if (!failures.empty()) {
    *error = "the schema of " + database.DatabaseName + " could not be written: " + failures;
    return false;
  }
  *files = SplitCreationScript(pair.SQLExec);
  return true;
}

}  // namespace fbsync
