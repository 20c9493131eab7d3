#include "cli/FbSyncThreeWay.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

#include "platform/StrUtils.h"

namespace fbsync {

namespace {

using Text = std::optional<std::string>;

// ---------------------------------------------------------------------------
// Names of the dump's files.

// The folder of an object's files, stubs counted with their object.
std::string ObjectFolder(const std::string& folder) {
  if (folder == "procedure-stubs") return "procedures";
  if (folder == "function-stubs") return "functions";
  return folder;
}

// The kind of object the files of a folder hold, as the placements name it.
std::string KindOfFolder(const std::string& folder) {
  static const std::map<std::string, std::string> kKinds{{"domains", "domain"},
                                                         {"tables", "table"},
                                                         {"views", "view"},
                                                         {"procedures", "procedure"},
                                                         {"triggers", "trigger"},
                                                         {"functions", "function"},
                                                         {"exceptions", "exception"},
                                                         {"indices", "index"},
                                                         {"generators", "generator"},
                                                         {"primary-keys", "primary key"},
                                                         {"foreign-keys", "foreign key"},
                                                         {"uniques", "unique"},
                                                         {"checks", "check"},
                                                         {"constraints", "constraint"},
                                                         {"roles", "role"},
                                                         {"database", "database"},
                                                         {"packages", "package"},
                                                         {"other", "object"}};
  auto it = kKinds.find(folder);
  return it == kKinds.end() ? folder : it->second;
}

// "tables/A%20B.2.sql" -> folder "tables", name "A B"; the key of the
// object is "tables/A%20B" (stubs counted with their object).
struct FileName {
  std::string Folder, Name, Key;
};
FileName NameOfFile(const std::string& path) {
  FileName r;
  const size_t slash = path.find('/');
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  if (file.ends_with(".sql")) file.resize(file.size() - 4);
  if (size_t dot = file.find('.'); dot != std::string::npos) file.resize(dot);
  if (slash == std::string::npos) {  // grants.sql
    r.Key = r.Name = file;
    return r;
  }
  r.Folder = ObjectFolder(path.substr(0, slash));
  r.Key = r.Folder + "/" + file;
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '%' && i + 2 < file.size()) {
      r.Name += static_cast<char>(std::stoi(file.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      r.Name += file[i];
    }
  }
  return r;
}

// ---------------------------------------------------------------------------
// Statements of a file.

// Moves i past a quoted text or a comment starting at i; false when none
// starts there.
bool SkipQuotedOrComment(const std::string& s, size_t& i) {
  const char c = s[i];
  if (c == '\'' || c == '"') {
    for (++i; i < s.size(); ++i)
      if (s[i] == c) {
        if (i + 1 < s.size() && s[i + 1] == c) {
          ++i;
          continue;
        }
        ++i;
        return true;
      }
    return true;
  }
  if (s.compare(i, 2, "--") == 0) {
    const size_t e = s.find('\n', i);
    i = e == std::string::npos ? s.size() : e;
    return true;
  }
  if (s.compare(i, 2, "/*") == 0) {
    const size_t e = s.find("*/", i + 2);
    i = e == std::string::npos ? s.size() : e + 2;
    return true;
  }
  return false;
}

// The statements of a file without SET TERM (a table's, grants.sql), each
// trimmed and without its terminator.
std::vector<std::string> Statements(const std::string& s) {
  std::vector<std::string> r;
  size_t start = 0, i = 0;
  while (i < s.size()) {
    if (SkipQuotedOrComment(s, i)) continue;
    if (s[i] == ';') {
      std::string st = upz::Trim(s.substr(start, i - start));
      if (!st.empty()) r.push_back(st);
      start = i + 1;
    }
    ++i;
  }
  std::string st = upz::Trim(s.substr(start));
  if (!st.empty()) r.push_back(st);
  return r;
}

std::string JoinStatements(const std::vector<std::string>& statements) {
  std::string r;
  for (const std::string& st : statements) {
    if (!r.empty()) r += "\n";
    // A terminator after a line comment would be part of it.
    const size_t lastLine = st.rfind('\n');
    const bool comment =
        st.find("--", lastLine == std::string::npos ? 0 : lastLine) != std::string::npos;
    r += st + (comment ? "\n;\n" : ";\n");
  }
  return r;
}

// The first identifier of a text (quoted or not), as written.
std::string FirstIdentifier(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  size_t e = i;
  if (e < s.size() && s[e] == '"') {
    SkipQuotedOrComment(s, e);
  } else {
    while (e < s.size() && !std::isspace(static_cast<unsigned char>(s[e])) && s[e] != '(' &&
           s[e] != ',' && s[e] != ')')
      ++e;
  }
  return s.substr(i, e - i);
}

// A name as the catalogue holds it: "a ""b""" -> a "b"; NAME -> NAME.
std::string Unquoted(const std::string& ident) {
  if (ident.size() < 2 || ident.front() != '"') return ident;
  std::string r;
  for (size_t i = 1; i + 1 < ident.size(); ++i) {
    r += ident[i];
    if (ident[i] == '"') ++i;
  }
  return r;
}

bool StartsWithWords(const std::string& s, const char* words) {
  return upz::StartsWith(upz::UpperCase(s.substr(0, 64)), words);
}

// A grant of several privileges as one grant each: "GRANT SELECT, UPDATE ON
// T TO PUBLIC" -> "GRANT SELECT ON T TO PUBLIC", "GRANT UPDATE ON T TO
// PUBLIC", so that each privilege is placed on its own. Any other statement
// as it is.
std::vector<std::string> SinglePrivileges(const std::string& st) {
  if (!StartsWithWords(st, "GRANT ")) return {st};
  const size_t from = 6;
  std::vector<size_t> commas;
  size_t on = std::string::npos;
  int depth = 0;
  for (size_t i = from; i < st.size() && on == std::string::npos;) {
    if (SkipQuotedOrComment(st, i)) continue;
    const char c = st[i];
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) commas.push_back(i);
    if (depth == 0 && std::isspace(static_cast<unsigned char>(c)) && i + 3 < st.size() &&
        upz::UpperCase(st.substr(i + 1, 2)) == "ON" &&
        std::isspace(static_cast<unsigned char>(st[i + 3])))
      on = i;
    ++i;
  }
  if (on == std::string::npos || commas.empty()) return {st};
  std::vector<std::string> r;
  size_t start = from;
  commas.push_back(on);
  for (size_t c : commas) {
    r.push_back("GRANT " + upz::Trim(st.substr(start, c - start)) + st.substr(on));
    start = c + 1;
  }
  return r;
}

// The object a grant is on ("GRANT SELECT ON T TO U" -> T, "... ON PROCEDURE
// P ..." -> P); empty for a grant of a role.
std::string GrantObject(const std::string& st) {
  int depth = 0;
  for (size_t i = 0; i + 4 < st.size();) {
    if (SkipQuotedOrComment(st, i)) continue;
    if (st[i] == '(') ++depth;
    if (st[i] == ')') --depth;
    if (depth == 0 && std::isspace(static_cast<unsigned char>(st[i])) &&
        upz::UpperCase(st.substr(i + 1, 2)) == "ON" &&
        std::isspace(static_cast<unsigned char>(st[i + 3]))) {
      std::string rest = st.substr(i + 4);
      std::string name = FirstIdentifier(rest);
      static const std::set<std::string> kKinds{"TABLE",     "VIEW",      "PROCEDURE",
                                                "FUNCTION",  "PACKAGE",   "SEQUENCE",
                                                "GENERATOR", "EXCEPTION", "DOMAIN"};
      if (kKinds.count(upz::UpperCase(name)))
        name = FirstIdentifier(rest.substr(rest.find(name) + name.size()));
      return Unquoted(name);
    }
    ++i;
  }
  return {};
}

// A constraint the dump writes without a name, "ALTER TABLE T ADD PRIMARY KEY
// (ID)": its table and the first bracketed part ("(ID)", "(QTY > 0)"), which
// with its kind tells it from the other unnamed constraints of the table.
bool UnnamedConstraint(const std::string& st, std::string* table, std::string* part) {
  if (!StartsWithWords(st, "ALTER TABLE")) return false;
  size_t j = std::string("ALTER TABLE").size();
  const std::string t = FirstIdentifier(st.substr(j));
  j = st.find(t, j) + t.size();
  const std::string add = FirstIdentifier(st.substr(j));
  if (upz::UpperCase(add) != "ADD") return false;
  j = st.find(add, j) + add.size();
  if (upz::UpperCase(FirstIdentifier(st.substr(j))) == "CONSTRAINT") return false;
  size_t open = std::string::npos;
  for (size_t i = j; i < st.size() && open == std::string::npos;) {
    if (SkipQuotedOrComment(st, i)) continue;
    if (st[i] == '(') open = i;
    ++i;
  }
  if (open == std::string::npos) return false;
  int depth = 0;
  size_t close = open;
  for (size_t i = open; i < st.size();) {
    if (SkipQuotedOrComment(st, i)) continue;
    if (st[i] == '(') ++depth;
    if (st[i] == ')' && --depth == 0) {
      close = i;
      break;
    }
    ++i;
  }
  *table = Unquoted(t);
  *part = st.substr(open, close - open + 1);
  return true;
}

// A table's file as items: its columns (a column defined in CREATE TABLE,
// or added by ALTER TABLE ... ADD, a computed one), the descriptions of the
// table and its columns and any other statement. Key: "C:NAME", "D:NAME",
// "T:", "S:text".
struct TableItem {
  std::string Key, Text;
  int Class = 0;  // 0 a column of CREATE TABLE, 1 ALTER TABLE ADD, 2 description, 3 other
  std::string Column;
};
struct TableParts {
  std::string Head, Tail;  // CREATE TABLE ...( and )...
  std::vector<TableItem> Items;
};

std::optional<TableParts> ParseTable(const std::string& text) {
  const std::vector<std::string> statements = Statements(text);
  if (statements.empty() || !StartsWithWords(statements[0], "CREATE")) return std::nullopt;
  const std::string& create = statements[0];
  TableParts r;
  size_t i = 0, open = std::string::npos;
  while (i < create.size() && open == std::string::npos) {
    if (SkipQuotedOrComment(create, i)) continue;
    if (create[i] == '(') open = i;
    ++i;
  }
  if (open == std::string::npos) return std::nullopt;
  int depth = 1;
  size_t start = open + 1;
  std::vector<std::string> defs;
  for (i = open + 1; i < create.size() && depth > 0;) {
    if (SkipQuotedOrComment(create, i)) continue;
    if (create[i] == '(') ++depth;
    if (create[i] == ')' && --depth == 0) break;
    if (create[i] == ',' && depth == 1) {
      defs.push_back(upz::Trim(create.substr(start, i - start)));
      start = i + 1;
    }
    ++i;
  }
  if (depth != 0) return std::nullopt;
  defs.push_back(upz::Trim(create.substr(start, i - start)));
  r.Head = create.substr(0, open + 1);
  r.Tail = create.substr(i);
  for (const std::string& d : defs) {
    const std::string name = FirstIdentifier(d);
    r.Items.push_back({"C:" + name, d, 0, name});
  }
  for (size_t k = 1; k < statements.size(); ++k) {
    const std::string& st = statements[k];
    const std::string up = upz::UpperCase(st);
    if (StartsWithWords(st, "ALTER TABLE")) {
      // ALTER TABLE T ADD NAME ...: the name after ADD.
      size_t j = std::string("ALTER TABLE").size();
      const std::string table = FirstIdentifier(st.substr(j));
      j = st.find(table, j) + table.size();
      const std::string add = FirstIdentifier(st.substr(j));
      if (upz::UpperCase(add) == "ADD") {
        j = st.find(add, j) + add.size();
        const std::string name = FirstIdentifier(st.substr(j));
        if (!name.empty() && upz::UpperCase(name) != "CONSTRAINT") {
          r.Items.push_back({"C:" + name, st, 1, name});
          continue;
        }
      }
    } else if (StartsWithWords(st, "COMMENT ON COLUMN")) {
      // IS after the column's name: the first outside quotes (the name and
      // the text may both hold an " is").
      size_t is = std::string::npos;
      for (size_t j = 17; j + 3 <= st.size() && is == std::string::npos;) {
        if (SkipQuotedOrComment(st, j)) continue;
        if (std::isspace(static_cast<unsigned char>(st[j])) && up.compare(j + 1, 2, "IS") == 0 &&
            (j + 3 == st.size() || std::isspace(static_cast<unsigned char>(st[j + 3])) ||
             st[j + 3] == '\''))
          is = j;
        ++j;
      }
      const std::string what = upz::Trim(st.substr(17, is == std::string::npos ? 0 : is - 17));
      // The column is the part after the table's name and its dot.
      size_t dot = std::string::npos;
      for (size_t j = 0; j < what.size();) {
        if (SkipQuotedOrComment(what, j)) continue;
        if (what[j] == '.') dot = j;
        ++j;
      }
      const std::string column = dot == std::string::npos ? what : what.substr(dot + 1);
      r.Items.push_back({"D:" + column, st, 2, column});
      continue;
    }
    if (StartsWithWords(st, "COMMENT ON TABLE")) {
      r.Items.push_back({"T:", st, 3, ""});
      continue;
    }
    r.Items.push_back({"S:" + st, st, 3, ""});
  }
  return r;
}

// ---------------------------------------------------------------------------
// Placement of one item.

struct Decision {
  std::optional<Placed> Where;  // none: the same on all three sides
  bool FromTarget = false;      // the target's version (or its lack) is taken
};

Decision Decide(const Text& b, const Text& m, const Text& t, Prefer prefer) {
  if (m == t) return {b == m ? std::nullopt : std::optional(Placed::BothAlike), false};
  if (b == t) {
    if (!b) return {Placed::VendorAdded, false};
    return {m ? Placed::VendorChanged : Placed::VendorDropped, false};
  }
  if (b == m) {
    if (!b) return {Placed::CustomerAdded, true};
    return {t ? Placed::CustomerChanged : Placed::CustomerDropped, true};
  }
  if (!b) return {Placed::BothAdded, false};
  return {Placed::Conflict, prefer != Prefer::Master};
}

std::string NoteOf(Placed p, const Text& b, const Text& m, const Text& t, Prefer prefer) {
  switch (p) {
    case Placed::VendorAdded:
      return "made: added in the master";
    case Placed::VendorChanged:
      return "made: changed in the master";
    case Placed::VendorDropped:
      return "dropped: dropped in the master";
    case Placed::CustomerAdded:
      return "kept: added in the target";
    case Placed::CustomerChanged:
      return "kept: changed in the target (drift)";
    case Placed::CustomerDropped:
      return "kept: dropped in the target (drift)";
    case Placed::BothAdded:
      return "added in the master and in the target: the master's made";
    case Placed::BothAlike:
      return "the same change in the master and in the target";
    case Placed::Held:
      return "held";
    case Placed::Conflict:
      break;
  }
  (void)b;
  std::string what = !m   ? "dropped in the master, changed in the target"
                     : !t ? "changed in the master, dropped in the target"
                          : "changed in the master and in the target";
  switch (prefer) {
    case Prefer::None:
      return "conflict: " + what + "; not made, the target's kept";
    case Prefer::Master:
      return "conflict: " + what + "; the master's made (--prefer master)";
    case Prefer::Target:
      return "conflict: " + what + "; the target's kept (--prefer target)";
  }
  return what;
}

// One placed thing: an object (its files), or an item of a table or of the
// grants.
struct Entry {
  std::string Kind, Object;
  std::string UsesName;  // the name others use it by: "T", "T.C"; empty: none
  std::string Item;      // the item's key within its table ("C:NAME", ...)
  Text B, M, T;
  Decision D;
  std::string HeldBy;    // Held: the kept object that uses it
  std::string NoteText;  // what is done, where the placement alone does not tell
  bool Unnamed = false;  // a constraint without a name, known by its table and columns
  bool Taken() const { return D.FromTarget ? T.has_value() : M.has_value(); }
};

// The order of the merged sequence: MASTER's, without what is not taken,
// and what is taken from the target only put after its predecessor in the
// target's order (first when it has none).
std::vector<std::string> MergedOrder(const std::vector<std::string>& masterOrder,
                                     const std::vector<std::string>& targetOrder,
                                     const std::function<int(const std::string&)>& side) {
  std::vector<std::string> r;
  std::set<std::string> inMaster(masterOrder.begin(), masterOrder.end());
  for (const std::string& k : masterOrder)
    if (side(k) != 0) r.push_back(k);
  std::set<std::string> placed(r.begin(), r.end());
  std::string previous;
  for (const std::string& k : targetOrder) {
    if (side(k) == 2 && !placed.count(k)) {
      auto at = r.begin();
      if (!previous.empty()) {
        at = std::find(r.begin(), r.end(), previous);
        if (at != r.end()) ++at;
      }
      r.insert(at, k);
      placed.insert(k);
    }
    if (placed.count(k)) previous = k;
  }
  return r;
}

struct Side {
  std::map<std::string, std::vector<const DumpFile*>> Objects;  // key -> files in order
  std::vector<std::string> Order;                               // paths
  std::map<std::string, const DumpFile*> ByPath;
  std::vector<std::string> KeyOrder;

  explicit Side(const std::vector<DumpFile>& files) {
    for (const DumpFile& f : files) {
      const std::string key = NameOfFile(f.Path).Key;
      if (!Objects.count(key)) KeyOrder.push_back(key);
      Objects[key].push_back(&f);
      Order.push_back(f.Path);
      ByPath[f.Path] = &f;
    }
  }
  Text TextOf(const std::string& key) const {
    auto it = Objects.find(key);
    if (it == Objects.end()) return std::nullopt;
    std::string r;
    for (const DumpFile* f : it->second) r += f->Text + "\n";
    return r;
  }
  // The only file of an object, when it has one.
  const DumpFile* Single(const std::string& key) const {
    auto it = Objects.find(key);
    return it != Objects.end() && it->second.size() == 1 ? it->second[0] : nullptr;
  }
};

}  // namespace

const char* PlacedName(Placed p) {
  switch (p) {
    case Placed::VendorAdded:
      return "master-added";
    case Placed::VendorChanged:
      return "master-changed";
    case Placed::VendorDropped:
      return "master-dropped";
    case Placed::CustomerAdded:
      return "target-added";
    case Placed::CustomerChanged:
      return "target-changed";
    case Placed::CustomerDropped:
      return "target-dropped";
    case Placed::BothAdded:
      return "both-added";
    case Placed::BothAlike:
      return "both-alike";
    case Placed::Conflict:
      return "conflict";
    case Placed::Held:
      return "held";
  }
  return "";
}

std::string PlacementObject(const Placement& p) {
  if (p.Kind == "grant") return p.Object;
  return upz::UpperCase(p.Kind) + " " + p.Object;
}

bool LeavesDifference(const Placement& p, Prefer prefer) {
  return p.Where == Placed::Held || (p.Where == Placed::Conflict && prefer == Prefer::None);
}

ThreeWay MergeThreeWay(const std::vector<DumpFile>& base, const std::vector<DumpFile>& master,
                       const std::vector<DumpFile>& target, Prefer prefer, const UsesMap& uses) {
  const Side b(base), m(master), t(target);
  std::vector<Entry> entries;
  // Objects whose items are placed one by one: key -> first entry, count.
  std::map<std::string, std::pair<size_t, size_t>> itemised;
  std::map<std::string, TableParts> tableParts[3];  // base, master, target
  std::set<std::string> statementLists;             // objects placed statement by statement

  std::vector<std::string> keys = m.KeyOrder;
  for (const Side* s : {&t, &b})
    for (const std::string& k : s->KeyOrder)
      if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);

  for (const std::string& key : keys) {
    const FileName name = NameOfFile(key + ".sql");
    Text bt = b.TextOf(key), mt = m.TextOf(key), tt = t.TextOf(key);
    // A table on all three sides, or the grants: item by item.
    const bool grants = key == "grants";
    std::optional<TableParts> parts[3];
    if (name.Folder == "tables" && bt && mt && tt && b.Single(key) && m.Single(key) &&
        t.Single(key)) {
      parts[0] = ParseTable(b.Single(key)->Text);
      parts[1] = ParseTable(m.Single(key)->Text);
      parts[2] = ParseTable(t.Single(key)->Text);
    }
    if (parts[0] && parts[1] && parts[2]) {
      const size_t first = entries.size();
      std::vector<std::string> itemKeys;
      std::map<std::string, Text> texts[3];
      for (int s = 0; s < 3; ++s) {
        tableParts[s][key] = *parts[s];
        texts[s]["H:"] = parts[s]->Head + "\x01" + parts[s]->Tail;
        for (const TableItem& it : parts[s]->Items) {
          texts[s][it.Key] = it.Text;
          if (std::find(itemKeys.begin(), itemKeys.end(), it.Key) == itemKeys.end())
            itemKeys.push_back(it.Key);
        }
      }
      itemKeys.insert(itemKeys.begin(), "H:");
      for (const std::string& ik : itemKeys) {
        Entry e;
        e.Item = ik;
        const std::string column = ik.size() > 2 ? ik.substr(2) : std::string();
        if (ik[0] == 'C') {
          e.Kind = "column";
          e.Object = name.Name + "." + Unquoted(column);
          e.UsesName = name.Name + "." + Unquoted(column);
        } else if (ik[0] == 'D') {
          e.Kind = "description";
          e.Object = name.Name + "." + Unquoted(column);
        } else if (ik[0] == 'T') {
          e.Kind = "description";
          e.Object = name.Name;
        } else {
          e.Kind = "table";
          e.Object = name.Name;
        }
        auto get = [&](int s) -> Text {
          auto it = texts[s].find(ik);
          return it == texts[s].end() ? std::nullopt : it->second;
        };
        e.B = get(0), e.M = get(1), e.T = get(2);
        e.D = Decide(e.B, e.M, e.T, prefer);
        entries.push_back(e);
      }
      itemised[key] = {first, entries.size() - first};
      continue;
    }
    // The grants, privilege by privilege, and the constraints the dump writes
    // without a name, each by its table, kind and columns (or condition):
    // statement by statement.
    bool unnamed = false;
    if (!grants && (name.Folder == "primary-keys" || name.Folder == "uniques" ||
                    name.Folder == "foreign-keys" || name.Folder == "checks")) {
      unnamed = true;
      std::string table, part;
      for (const Text& x : {bt, mt, tt})
        if (x)
          for (const std::string& st : Statements(*x))
            if (!UnnamedConstraint(st, &table, &part)) unnamed = false;
    }
    if ((grants || unnamed) && (bt || mt || tt)) {
      const size_t first = entries.size();
      std::vector<std::string> st[3];
      std::vector<std::string> all;
      const Text texts[3] = {bt, mt, tt};
      for (int s = 0; s < 3; ++s)
        if (texts[s])
          for (const std::string& g : Statements(*texts[s])) {
            if (!grants) {
              st[s].push_back(g);
              continue;
            }
            for (const std::string& one : SinglePrivileges(g)) st[s].push_back(one);
          }
      for (int s : {1, 2, 0})
        for (const std::string& g : st[s])
          if (std::find(all.begin(), all.end(), g) == all.end()) all.push_back(g);
      for (const std::string& g : all) {
        Entry e;
        if (grants) {
          e.Kind = "grant";
          e.Object = g;
          const std::string on = GrantObject(g);
          if (!on.empty()) e.UsesName = "GRANT ON " + on;
        } else {
          std::string table, part;
          UnnamedConstraint(g, &table, &part);
          e.Kind = KindOfFolder(name.Folder);
          e.Object = table + " " + part;
          e.UsesName = e.Object;
          e.Unnamed = true;
        }
        e.Item = g;
        auto has = [&](int s) -> Text {
          return std::find(st[s].begin(), st[s].end(), g) != st[s].end() ? Text(g) : std::nullopt;
        };
        e.B = has(0), e.M = has(1), e.T = has(2);
        e.D = Decide(e.B, e.M, e.T, prefer);
        entries.push_back(e);
      }
      itemised[key] = {first, entries.size() - first};
      statementLists.insert(key);
      continue;
    }
    Entry e;
    e.Kind = KindOfFolder(name.Folder);
    e.Object = name.Name;
    e.UsesName = name.Name;
    e.B = bt, e.M = mt, e.T = tt;
    e.D = Decide(bt, mt, tt, prefer);
    entries.push_back(e);
    itemised[key] = {entries.size() - 1, 0};
  }

  // An object the master adds under a name that a kept object of the target
  // of another kind holds (a new vendor table named like the customer's
  // view): a conflict. Without --prefer master the target's stays and the
  // master's is not made; with it the target's goes.
  auto named = [](const Entry& e) {
    return !e.UsesName.empty() && !e.Unnamed && e.Kind != "column" && e.Kind != "grant" &&
           e.Kind != "description";
  };
  std::map<std::string, Entry*> keptByName;
  for (Entry& e : entries)
    if (named(e) && e.D.FromTarget && e.T) keptByName.emplace(e.UsesName, &e);
  for (Entry& e : entries) {
    if (!named(e) || e.D.FromTarget || !e.M || e.T) continue;
    auto it = keptByName.find(e.UsesName);
    if (it == keptByName.end() || it->second->Kind == e.Kind) continue;
    Entry& kept = *it->second;
    const std::string other = upz::UpperCase(kept.Kind) + " " + kept.Object;
    const std::string mine = upz::UpperCase(e.Kind) + " " + e.Object;
    if (prefer == Prefer::Master) {
      e.D = {Placed::Conflict, false};
      e.NoteText = "conflict: added in the master, the target's " + other +
                   " has its name; the master's made (--prefer master)";
      kept.D = {Placed::Conflict, false};
      kept.NoteText =
          "conflict: the master's " + mine + " takes its name; dropped (--prefer master)";
    } else {
      e.D = {Placed::Conflict, true};
      e.NoteText = "conflict: added in the master, the target's " + other +
                   " has its name; not made, the target's kept" +
                   (prefer == Prefer::Target ? " (--prefer target)" : "");
    }
  }

  // A vendor drop (or a conflict resolved for the master) that takes away
  // what a kept object of the target uses is held back, as the target has
  // it; what that held object uses in turn too.
  for (bool changed = true; changed;) {
    changed = false;
    std::map<std::string, const Entry*> keptUsers;  // used name -> a kept user
    for (const Entry& e : entries) {
      if (!e.D.FromTarget || !e.T || e.UsesName.empty()) continue;
      auto it = uses.find(e.UsesName);
      if (it == uses.end()) continue;
      for (const std::string& used : it->second) keptUsers.emplace(used, &e);
    }
    for (Entry& e : entries) {
      if (e.D.FromTarget || !e.T || e.M || e.UsesName.empty()) continue;
      auto it = keptUsers.find(e.UsesName);
      if (it == keptUsers.end() || it->second == &e) continue;
      e.D = {Placed::Held, true};
      e.HeldBy =
          (it->second->Kind == "grant" ? std::string() : upz::UpperCase(it->second->Kind) + " ") +
          it->second->Object + " (" +
          NoteOf(*it->second->D.Where, it->second->B, it->second->M, it->second->T, prefer) + ")";
      changed = true;
    }
  }

  ThreeWay r;
  for (const Entry& e : entries) {
    if (!e.D.Where) continue;
    Placement p;
    p.Kind = e.Kind;
    p.Object = e.Object;
    p.Where = *e.D.Where;
    p.Note = !e.NoteText.empty() ? e.NoteText
             : p.Where == Placed::Held
                 ? "not dropped: dropped in the master, but " + e.HeldBy + " uses it"
                 : NoteOf(p.Where, e.B, e.M, e.T, prefer);
    if (p.Where == Placed::Conflict) {
      p.Base = e.B.value_or("");
      p.Master = e.M.value_or("");
      p.Target = e.T.value_or("");
    }
    r.Placements.push_back(std::move(p));
  }

  // The files: each object's from the side taken; a table or the grants
  // written anew from the items taken.
  auto entryOf = [&](const std::string& key) -> const Entry* {
    auto it = itemised.find(key);
    return it == itemised.end() || it->second.second != 0 ? nullptr : &entries[it->second.first];
  };
  auto sideOfPath = [&](const std::string& path) -> int {
    const std::string key = NameOfFile(path).Key;
    if (const Entry* e = entryOf(key)) {
      if (e->D.FromTarget) return t.ByPath.count(path) ? 2 : 0;
      return m.ByPath.count(path) ? 1 : 0;
    }
    // Itemised: written anew, in MASTER's place, or the target's when
    // MASTER has none.
    return m.ByPath.count(path) ? 1 : (m.Objects.count(key) ? 0 : 2);
  };
  std::set<std::string> grantsWritten;
  for (const std::string& path : MergedOrder(m.Order, t.Order, sideOfPath)) {
    const std::string key = NameOfFile(path).Key;
    const int s = sideOfPath(path);
    if (entryOf(key)) {
      r.Files.push_back(s == 2 ? *t.ByPath.at(path) : *m.ByPath.at(path));
      continue;
    }
    const auto [first, count] = itemised.at(key);
    if (statementLists.count(key)) {
      if (!grantsWritten.insert(key).second) continue;
      std::vector<std::string> ms, ts;
      for (size_t k = first; k < first + count; ++k) {
        const Entry& e = entries[k];
        if (e.M) ms.push_back(e.Item);
        if (e.T) ts.push_back(e.Item);
      }
      auto taken = [&](const std::string& g) {
        for (size_t k = first; k < first + count; ++k)
          if (entries[k].Item == g) return entries[k].Taken() ? (entries[k].M ? 1 : 2) : 0;
        return 0;
      };
      std::vector<std::string> all = MergedOrder(ms, ts, taken);
      if (!all.empty()) r.Files.push_back({path, JoinStatements(all)});
      continue;
    }
    // A table: its head as taken, then its columns in MASTER's order with the
    // target's own after the column before them, then the statements after
    // CREATE TABLE in the same order.
    const TableParts& mp = tableParts[1].at(key);
    const TableParts& tp = tableParts[2].at(key);
    std::map<std::string, const Entry*> byItem;
    std::string headText;
    for (size_t k = first; k < first + count; ++k) {
      const Entry& e = entries[k];
      const std::string& item = e.Item;
      byItem[item] = &e;
      if (item == "H:") headText = e.D.FromTarget ? *e.T : *e.M;
    }
    auto itemSide = [&](const std::string& item) -> int {
      auto it = byItem.find(item);
      if (it == byItem.end() || !it->second->Taken()) return 0;
      return it->second->D.FromTarget ? 2 : 1;
    };
    std::vector<std::string> mk, tk;
    for (const TableItem& it : mp.Items) mk.push_back(it.Key);
    for (const TableItem& it : tp.Items) tk.push_back(it.Key);
    std::map<std::string, const TableItem*> mi, ti;
    for (const TableItem& it : mp.Items) mi[it.Key] = &it;
    for (const TableItem& it : tp.Items) ti[it.Key] = &it;
    std::vector<const TableItem*> chosen;
    for (const std::string& item : MergedOrder(mk, tk, itemSide)) {
      const bool fromTarget = byItem.at(item)->D.FromTarget;
      chosen.push_back(fromTarget ? ti.at(item) : mi.at(item));
    }
    const size_t cut = headText.find('\x01');
    std::string create = headText.substr(0, cut);
    bool any = false;
    for (const TableItem* it : chosen)
      if (it->Class == 0) {
        create += (any ? ",\n" : "") + it->Text;
        any = true;
      }
    create += headText.substr(cut + 1);
    std::vector<std::string> statements{create};
    for (const TableItem* it : chosen)
      if (it->Class != 0) statements.push_back(it->Text);
    if (!any) {  // no column left: the table as MASTER has it
      r.Files.push_back(*m.ByPath.at(path));
      continue;
    }
    r.Files.push_back({path, JoinStatements(statements)});
  }
  return r;
}

}  // namespace fbsync
