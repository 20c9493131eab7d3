/*
 * Gives the database-object model its shared rules: key comparison, per-version keyword and
 * reserved-word sets that decide when a name is quoted, and the TDbObj base whose create and drop
 * cascades walk dependency lists. Each object keeps fUseOf for what it uses and fUseIn for what
 * uses it, and an entry may be paired through fPartner with its mirror in the other object's list.
 * CreateDependDef first creates, through DoBeforeCreate, the uncreated objects it uses, then sends
 * its own statement to the collection's statement sink and marks itself created; DropDependDef
 * reverses this through DoBeforeDrop, emptying or dropping users first. Entries are switched off
 * through Active as they are handled, while a thread-local stack and the fDropping flag catch
 * cycles. TDependList keeps one entry or a vector with gaps behind a single word.
 */
#include "engine/model/dbcClasses.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/model/dbcKeywords.h"
#include "engine/model/dbcKindRules.h"
#include "platform/StrUtils.h"

// ---------------------------------------------------------------------------
// Keys.

int CompareKeys(std::string_view a, std::string_view b, bool aCaseSensitive) {
  // The case-sensitive path is the string_view's own ordering; the other folds ASCII letters only
  // and orders by byte, a shorter prefix first: "abc" vs "ABD" gives -1, "ab" vs "AB" gives 0,
  // "ab" vs "ABC" gives -1.
  if (aCaseSensitive) return a.compare(b);
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Bytes are compared as unsigned, so non-ASCII bytes sort after every ASCII character.
    auto ca = static_cast<unsigned char>(upz::AsciiLower(a[i]));
    auto cb = static_cast<unsigned char>(upz::AsciiLower(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// ---------------------------------------------------------------------------
// The keyword table of the Firebird/InterBase versions.

namespace {

// The shared table of dbcKeywords.h; a word's token is its position.
constexpr auto& kKeywordTable = kIBKeywordTable;
constexpr size_t kKeywordCount = kKeywordTable.size();
// Each word's token is an index into the per-version bitset<256>, so the table must stay within
// 256 words.
static_assert(kKeywordCount == 191);

// The version enum indexes the per-version arrays directly, one slot per value up to
// st_Firebird_50.
constexpr size_t kVersionCount = st_Firebird_50 + 1;

// Words of the table that are not keywords for a version. Versions that have
// no token set (every word counts) are marked by nullptr.
constexpr std::array<const char*, kVersionCount> kNonKeywords = {
    // st_InterBase_4x
    "COLUMN RELEASE TIME TIMESTAMP GLOBAL FREE_IT ACTION CASCADE ROLE DESCRIBE DESCRIPTOR ADMIN "
    "BIGINT BOOLEAN PERCENT USING CURRENT_TIME CURRENT_DATE CURRENT_TIMESTAMP EXTRACT CASE "
    "TEMPORARY TIES ROWS PRESERVE RECREATE SAVEPOINT TYPE OPEN CLOSE CROSS YEAR YEARDAY FETCH",
    // st_InterBase_5x
    "COLUMN RELEASE TIME TIMESTAMP GLOBAL DESCRIBE DESCRIPTOR BIGINT BOOLEAN PERCENT USING "
    "CURRENT_TIME CURRENT_DATE CURRENT_TIMESTAMP EXTRACT CASE TEMPORARY TIES ROWS PRESERVE "
    "RECREATE SAVEPOINT TYPE OPEN CLOSE CROSS YEAR YEARDAY FETCH",
    // st_InterBase_6x
    "RELEASE GLOBAL DESCRIBE DESCRIPTOR BIGINT BOOLEAN PERCENT USING CASE TEMPORARY TIES "
    "PRESERVE RECREATE SAVEPOINT OPEN CLOSE CROSS FETCH",
    // st_FireBird_1x
    "RELEASE GLOBAL DESCRIBE DESCRIPTOR BIGINT BOOLEAN PERCENT USING CASE TEMPORARY TIES ROWS "
    "PRESERVE SAVEPOINT OPEN CLOSE CROSS FETCH",
    // st_Yaffil_1x
    "COLUMN RELEASE GLOBAL DESCRIBE DESCRIPTOR BIGINT BOOLEAN PERCENT USING CURRENT_TIME "
    "CURRENT_DATE CURRENT_TIMESTAMP EXTRACT TEMPORARY TIES ROWS PRESERVE RECREATE SAVEPOINT TYPE "
    "OPEN CLOSE CROSS FETCH",
    // st_FireBird_15
    "GLOBAL DESCRIBE DESCRIPTOR BOOLEAN PERCENT USING TEMPORARY TIES ROWS PRESERVE OPEN CLOSE "
    "CROSS FETCH",
    // st_InterBase_7x
    "DESCRIBE DESCRIPTOR BIGINT USING RECREATE OPEN CLOSE CROSS FETCH",
    // st_Firebird_20, st_Firebird_21, st_Firebird_25
    "CHECK_POINT_LENGTH CACHE GLOBAL FREE_IT ACTION CASCADE ROLE DESCRIBE DESCRIPTOR BOOLEAN "
    "PERCENT TEMPORARY TIES",
    "CHECK_POINT_LENGTH CACHE GLOBAL FREE_IT ACTION CASCADE ROLE DESCRIBE DESCRIPTOR BOOLEAN "
    "PERCENT TEMPORARY TIES",
    "CHECK_POINT_LENGTH CACHE GLOBAL FREE_IT ACTION CASCADE ROLE DESCRIBE DESCRIPTOR BOOLEAN "
    "PERCENT TEMPORARY TIES",
    // st_Firebird_30, st_InterBase_75, st_Firebird_40, st_Firebird_50: no token set
    nullptr, nullptr, nullptr, nullptr};

// The InterBase 4 reserved words; the lists after it are added to later versions in the
// constructor below, except the Firebird 2 list, which stands whole.
constexpr const char* kReserved4x =
    "BASE_NAME DEBUG INPUT_TYPE ISOLATION LENGTH LEVEL LOG_BUFFER_SIZE LOGFILE LONG MANUAL "
    "MAXIMUM_SEGMENT MESSAGE NUM_LOG_BUFFERS ONLY OUTPUT_TYPE OVERFLOW PAGE PAGES PROTECTED "
    "RAW_PARTITIONS READ RECORD_VERSION RESERV RESERVING RETAIN ROLLBACK SCHEMA SHADOW SHARED "
    "SNAPSHOT STABILITY STARTS TRANSACTION WAIT WRITE";
constexpr const char* kReserved5xAdds = "RESTRICT";
constexpr const char* kReserved6xAdds = "DAY HOUR MINUTE MONTH SECOND WEEKDAY YEAR YEARDAY";
constexpr const char* kReservedFB1xAdds =
    "BREAK CURRENT_ROLE CURRENT_USER DESCRIPTOR FIRST RECREATE SKIP SUBSTRING";
constexpr const char* kReservedFB15Adds =
    "BIGINT CASE CURRENT_CONNECTION CURRENT_ROLE CURRENT_TRANSACTION CURRENT_USER RECREATE "
    "RELEASE ROW_COUNT SAVEPOINT";
constexpr const char* kReservedIB7xAdds = "COALESCE FALSE NULLIF TRUE UNKNOWN";
constexpr const char* kReservedFB2x =
    "BIGINT BIT_LENGTH BOTH CASE CHAR_LENGTH CHARACTER_LENGTH CLOSE CROSS CURRENT_CONNECTION "
    "CURRENT_ROLE CURRENT_TRANSACTION CURRENT_USER DAY DEBUG FETCH HOUR INPUT_TYPE ISOLATION "
    "LEADING LENGTH LEVEL LONG LOWER MANUAL MESSAGE MINUTE MONTH OCTET_LENGTH ONLY OPEN "
    "OUTPUT_TYPE OVERFLOW PAGE PAGES PROTECTED READ RECORD_VERSION RECREATE RELEASE RESERV "
    "RESERVING RETAIN ROLLBACK SCHEMA SECOND SHADOW SHARED SNAPSHOT STABILITY STARTS TRANSACTION "
    "WAIT WRITE YEAR ROW_COUNT ROWS SAVEPOINT TRAILING TRIM USING";

// Splits on single spaces and skips the empty words that doubled spaces make: "A  B" calls f with
// "A" and "B". Each word is a view into aList, so aList must outlive whatever keeps the views.
template <typename F>
void ForEachWord(const char* aList, F&& f) {
  std::string_view s(aList);
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(' ', i);
    if (j == std::string_view::npos) j = s.size();
    if (j > i) f(s.substr(i, j - i));
    i = j + 1;
  }
}

struct TKeywordData {
  // emplace keeps an existing key, so a word listed twice keeps its lowest position as its token.
  std::unordered_map<std::string_view, size_t> Token;  // word -> token, first match wins
  // Bit t set means token t is a keyword for that version.
  std::array<std::bitset<256>, kVersionCount> Keywords;
  // False for a version with no token set: every table word counts as a keyword for it.
  std::array<bool, kVersionCount> HasSet{};
  // The words a version reserves, kept as views into the string literals of the lists above, which
  // last the whole program.
  std::array<std::unordered_set<std::string_view>, kVersionCount> Reserved;

  TKeywordData() {
    for (size_t t = 0; t < kKeywordCount; ++t) Token.emplace(kKeywordTable[t], t);
    for (size_t v = 0; v < kVersionCount; ++v) {
      // A version with a nullptr entry keeps HasSet false and an empty bitset.
      if (!kNonKeywords[v]) continue;
      HasSet[v] = true;
      for (size_t t = 0; t < kKeywordCount; ++t) Keywords[v].set(t);
      // Every version starts with all words set and loses those listed; Token.at throws
      // std::out_of_range if a listed word is not in the table, so such a word makes the first
      // lookup fail.
      ForEachWord(kNonKeywords[v], [&](std::string_view w) { Keywords[v].reset(Token.at(w)); });
    }
    auto add = [this](TIBSQLServerVersionType v, const char* list) {
      ForEachWord(list, [&](std::string_view w) { Reserved[v].insert(w); });
    };
    add(st_InterBase_4x, kReserved4x);
    // InterBase 5 through InterBase 7 each get the 4.x words plus RESTRICT; the next loop adds the
    // date-part words to all but InterBase 5.
    for (auto v :
         {st_InterBase_5x, st_InterBase_6x, st_FireBird_1x, st_FireBird_15, st_InterBase_7x}) {
      add(v, kReserved4x);
      add(v, kReserved5xAdds);
    }
    for (auto v : {st_InterBase_6x, st_FireBird_1x, st_FireBird_15, st_InterBase_7x})
      add(v, kReserved6xAdds);
    add(st_FireBird_1x, kReservedFB1xAdds);
    add(st_FireBird_15, kReservedFB15Adds);
    add(st_InterBase_7x, kReservedIB7xAdds);
    // Firebird 3.0 and InterBase 7.5 are named nowhere here, so their reserved sets stay empty.
    for (auto v : {st_Firebird_20, st_Firebird_21, st_Firebird_25}) add(v, kReservedFB2x);
    for (const TIBReservedSince& r : kIBReservedSince) {
      // A word reserved since major 3 goes into both the 4.0 and 5.0 sets; one reserved since 5
      // goes only into the 5.0 set.
      if (r.Major <= 4) Reserved[st_Firebird_40].insert(r.Word);
      if (r.Major <= 5) Reserved[st_Firebird_50].insert(r.Word);
    }
  }
};

const TKeywordData& KeywordData() {
  // A function-local static: the tables are built once, on the first call.
  static const TKeywordData data;
  return data;
}

}  // namespace

// The lookup matches bytes exactly, with no case folding.
bool IsIBKeyword(std::string_view Ident, TIBSQLServerVersionType aVersion) {
  const auto& d = KeywordData();
  auto it = d.Token.find(Ident);
  if (it == d.Token.end()) return false;
  auto v = static_cast<size_t>(aVersion);
  // A version outside the enum's range is treated like one with no set: any table word is a
  // keyword.
  if (v >= kVersionCount || !d.HasSet[v]) return true;
  return d.Keywords[v].test(it->second);
}

bool IsIBKeywordToken(int aToken, TIBSQLServerVersionType aVersion) {
  // A token outside the table is never a keyword.
  if (aToken < 0 || aToken >= static_cast<int>(kKeywordCount)) return false;
  const auto& d = KeywordData();
  auto v = static_cast<size_t>(aVersion);
  if (v >= kVersionCount || !d.HasSet[v]) return true;
  return d.Keywords[v].test(static_cast<size_t>(aToken));
}

bool IsIBReservedWord(std::string_view Ident, TIBSQLServerVersionType aVersion) {
  auto v = static_cast<size_t>(aVersion);
  // An out-of-range version reserves nothing, unlike the keyword tests, which treat every table
  // word as a keyword.
  if (v >= kVersionCount) return false;
  return KeywordData().Reserved[v].contains(Ident);
}

// Quoting is needed when the name is not upper-case letters, digits, "_" and "$" starting with a
// letter, or when it is a keyword or reserved word: "MY_TABLE" needs none unless listed, while
// "Name", "1A" and "A-B" do. An empty name is never quoted.
bool IBIdentNeedsQuote(std::string_view Ident, TIBSQLServerVersionType aVersion) {
  if (Ident.empty()) return false;
  if (Ident[0] < 'A' || Ident[0] > 'Z') return true;
  for (size_t i = 1; i < Ident.size(); ++i) {
    char c = Ident[i];
    bool plain = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    if (!plain) return true;
  }
  return IsIBKeyword(Ident, aVersion) || IsIBReservedWord(Ident, aVersion);
}

namespace {

// The identifier between aOpen and aClose, every aClose inside it doubled:
// the way the server reads a quoted identifier back.
std::string Enclose(const std::string& Ident, char aOpen, char aClose) {
  // Only aClose is doubled: Enclose("a]b", '[', ']') gives "[a]]b]", and Enclose("a\"b", '"', '"')
  // gives "\"a\"\"b\"".
  std::string r(1, aOpen);
  for (char c : Ident) {
    r += c;
    if (c == aClose) r += aClose;
  }
  r += aClose;
  return r;
}

// Whether an identifier holds a character that is none of a letter, a digit,
// "_" and "$": written bare, such a name would be read as something else.
bool HasNonWordChar(std::string_view Ident) {
  for (char c : Ident) {
    // Unlike IBIdentNeedsQuote, lower-case letters count as word characters here.
    bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '_' || c == '$';
    if (!word) return true;
  }
  return false;
}

}  // namespace

std::string QuoteIdent(const std::string& Ident, TDatabaseType aDatabaseType,
                       TIBSQLServerVersionType aVersion, int aSQLDialect,
                       TIdentQuoteType aIdentQuote) {
  // For a custom OLE DB database the configured quote type decides alone, with no keyword test;
  // any other type leaves the name as it is.
  if (aDatabaseType == dbCustomOLEDB) {
    switch (aIdentQuote) {
      case iqSingleQuote:
        return Enclose(Ident, '\'', '\'');
      case iqDoubleQuote:
        return Enclose(Ident, '"', '"');
      case iqBrackQuote:
        return Enclose(Ident, '[', ']');
      default:
        return Ident;
    }
  }
  // Every other database type except InterBase gets the name unquoted.
  if (aDatabaseType != dbInterBase) return Ident;
  // Dialect 1 knows no quoted identifiers: a name that is no plain word is
  // still quoted, so that the statement fails instead of reading the name's
  // characters as SQL.
  if (aSQLDialect != 3) return HasNonWordChar(Ident) ? Enclose(Ident, '"', '"') : Ident;
  // Dialect 3: quoted when IBIdentNeedsQuote says so for the server version, with every double
  // quote inside doubled.
  return IBIdentNeedsQuote(Ident, aVersion) ? Enclose(Ident, '"', '"') : Ident;
}

// ---------------------------------------------------------------------------
// TDbObj.

namespace {

TKindClass KindClassOf(const TDbObj* o) {
  // A null object has the Other kind class, so the tests below accept null.
  return o ? o->KindClass() : TKindClass::Other;
}

bool IsTableField(const TDbObj* o) {
  // A field counts as a table field only when its owner is a table, not a view or routine.
  return KindClassOf(o) == TKindClass::Field && KindClassOf(o->OwnerObj()) == TKindClass::Table;
}

bool IsComputedField(const TDbObj* o) {
  return KindClassOf(o) == TKindClass::Field && KindRules().Computed(*o);
}

}  // namespace

TDbObj::TDbObj(TCustomObjs* aObjs) : fObjs(aObjs) {}

TDbObj::~TDbObj() {
  // Entries of other objects that point here go with this object, so that no
  // dependency list is left with a dangling object. Each paired entry leaves
  // its list in constant time. While the collection frees everything at once,
  // links between its own objects are left alone: both ends go anyway.
  const bool together = fObjs && fObjs->Clearing();
  // aMineIsUseOf picks the mirror list: an entry of fUseOf is mirrored in the used object's
  // fUseIn, and one of fUseIn in the user's fUseOf.
  auto unlink = [&](TDependList& aMine, bool aMineIsUseOf) {
    for (size_t i = 0, n = aMine.SlotCount(); i < n; ++i) {
      TDependObj* e = aMine.Slot(i);
      if (!e) continue;
      // Clearing the pointer keeps this entry's own destructor from writing into a partner that
      // the collection frees too.
      if (together && e->fLocal) {
        e->fPartner = nullptr;
        continue;
      }
      // Entries with no object, or pointing back at this object, have no list elsewhere to clean.
      if (!e->Obj || e->Obj == this) continue;
      TDependList& theirs = aMineIsUseOf ? e->Obj->fUseIn : e->Obj->fUseOf;
      // A paired entry's mirror is removed directly; without a partner the other list is searched
      // for every unpaired entry naming this object.
      if (e->fPartner)
        theirs.RemoveEntry(e->fPartner);
      else
        theirs.RemoveUnpairedOf(this);
    }
  };
  unlink(fUseOf, true);
  unlink(fUseIn, false);
  // The counterpart forgets this object.
  if (fRefObj && fRefObj->fRefObj == this) fRefObj->fRefObj = nullptr;
}

// Returned by reference, so callers with no text get a reference that stays valid.
const std::string& TDbObj::EmptyText() {
  static const std::string empty;
  return empty;
}

const std::vector<std::unique_ptr<TObject>>& TDbObj::EmptyRules() {
  static const std::vector<std::unique_ptr<TObject>> empty;
  return empty;
}

void TDbObj::SetObjName(const std::string& Value) {
  // For Microsoft SQL Server the name is kept in upper case, so later comparisons of names ignore
  // the case they were given in.
  fObjName = DatabaseType() == dbMSSQL ? upz::UpperCase(Value) : Value;
}

void TDbObj::SetSchema(const std::string& Value) {
  SetExtraText(&TExtra::Schema, DatabaseType() == dbMSSQL ? upz::UpperCase(Value) : Value);
}

bool TDbObj::GetObjCreated() const {
  return fObjCreated;
}

void TDbObj::SetObjCreated(bool Value) {
  fObjCreated = Value;
  // The counterpart's flag is written directly, so the change goes one step and does not echo
  // back.
  if (fRefObj) fRefObj->fObjCreated = Value;
}

std::string TDbObj::GetCaption() const {
  // The caption falls back from the short name to SysName, then to the definition.
  std::string s = ShortObjName();
  if (!s.empty()) return s;
  if (!SysName.empty()) return SysName;
  return Def();
}

std::int32_t TDbObj::GetImageIndex() const {
  // -1 when the object has no extra data.
  return fExtra ? fExtra->ImageIndex : -1;
}

std::string TDbObj::GetObjKeyDef() const {
  return ShortObjName();
}

std::string TDbObj::Def() const {
  return {};
}

std::string TDbObj::CompareDef() const {
  return Def();
}

namespace {

// The computed columns whose CreateDependDef is running (on this thread).
thread_local std::vector<const TDbObj*> tCreatingComputed;

// A view that the computed column uses (itself or through one of its
// columns) and that is not made yet.
bool UsesViewToBeMade(const TDbObj& aFld) {
  // A use of a column counts as a use of the view that owns it: a column of an uncreated view
  // answers true.
  for (const TDependObj* e : aFld.UseOf()) {
    const TDbObj* used = e->Obj;
    if (KindClassOf(used) == TKindClass::Field) used = used->OwnerObj();
    if (KindClassOf(used) == TKindClass::View && !used->ObjCreated()) return true;
  }
  return false;
}

}  // namespace

void TDbObj::CreateDependDef() {
  const TKindRules& rules = KindRules();
  const TKindClass kind = KindClass();
  // Only a computed column takes part in the cycle check; every other object leaves computed null.
  TDbObj* computed = kind == TKindClass::Field && rules.Computed(*this) ? this : nullptr;
  // True when this computed column is already on the thread's stack, so the cascade has come back
  // to it.
  const bool again = computed && std::find(tCreatingComputed.begin(), tCreatingComputed.end(),
                                           this) != tCreatingComputed.end();
  if (again && !ObjCreated() && UsesViewToBeMade(*computed)) {
    // The cascade came back to the computed column it is adding: the column
    // uses a view that uses it. It goes in with a body that uses nothing, so
    // that the view can be made; its own body comes after the views.
    rules.CreateStubComputed(*computed);
    // The column is not pushed again, and its full create is left to the outer call that is still
    // on the stack.
    return;
  }
  // Pushed on the first visit only and popped when this call ends, whether it returns or throws,
  // so the stack holds each column once.
  struct TCreating {
    const TDbObj* obj;
    explicit TCreating(const TDbObj* o) : obj(o) {
      if (obj) tCreatingComputed.push_back(obj);
    }
    ~TCreating() {
      if (obj) tCreatingComputed.pop_back();
    }
  } creating(computed && !again ? this : nullptr);
  // What this object uses is created first, and may create this object as well through a cycle.
  DoBeforeCreate();
  // Checked after DoBeforeCreate, since that cascade may already have created this object.
  if (!ObjCreated()) {
    if (kind == TKindClass::Procedure) {
      AddStatement(CreateDef(), stProcedure, ObjName(), fObjType, odbCreate);
    } else if (kind == TKindClass::Trigger) {
      AddStatement(CreateDef(), stTrigger, ObjName(), dboTrigger, odbCreate);
      rules.KeepCreateBody(*this);
      // Every use of a created trigger is switched off.
      for (TDependObj* e : fUseIn) e->Active = false;
    } else {
      const bool fld = kind == TKindClass::Field;
      // Other kinds are named by their full, schema-qualified name; a field also passes its
      // owner's name.
      TStatement* st = AddStatement(CreateDef(), stStatement, ObjFullName(), fObjType, odbCreate,
                                    fld ? OwnerName() : std::string());
      // No statement comes back when there is no statement sink, and then nothing is described.
      if (st) DescribeCreate(*st);
      SetObjCreated(true);
    }
    // Only fields and procedures with a non-empty description add a description statement here.
    if (CompareObjects().Contains(coDescription)) {
      if (kind == TKindClass::Field && !Description().empty()) {
        AddDescriptionStatement();
      } else if (kind == TKindClass::Procedure && !Description().empty()) {
        AddDescriptionStatement();
        rules.AddParamDescriptions(*this);
      }
    }
    // Marks procedures and triggers too; the other branch has already marked its object.
    SetObjCreated(true);
  }
  DoAfterCreate();
}

void TDbObj::DropDependDef() {
  // An object never created, or already dropped, has nothing to drop.
  if (!ObjCreated()) return;
  if (fDropping) {
    // The cascade came back to an object it is dropping already: the objects
    // use each other in a cycle. A view of the cycle is given a body that uses
    // nothing, and so is a computed column, so that the others can go before
    // it; procedures and triggers are emptied by their own cascade.
    const TKindRules& rules = KindRules();
    const TKindClass kind = KindClass();
    if (kind == TKindClass::View)
      rules.AssignStubBody(*this);
    else if (kind == TKindClass::Field && rules.Computed(*this))
      rules.AssignStubComputed(*this);
    // The cycle's other members drop first; this object's own drop follows in the call still on
    // the stack.
    return;
  }
  // The flag is cleared when this call ends, whether it returns or throws, so a later drop of the
  // same object is not taken for a cycle.
  struct TDropping {
    TDbObj& obj;
    explicit TDropping(TDbObj& o) : obj(o) { obj.fDropping = true; }
    ~TDropping() { obj.fDropping = false; }
  } dropping(*this);
  const TKindRules& rules = KindRules();
  const TKindClass kind = KindClass();
  // What the master structure also has is never dropped as a dependant.
  if (TCustomObjs* master = fObjs ? fObjs->ObjsMaster() : nullptr) {
    // Only tables and generators are looked up by name in the master; other kinds go on to be
    // dropped.
    if (kind == TKindClass::Table && master->GetTable(ObjName())) return;
    if (kind == TKindClass::Generator && master->GetGenerator(ObjName())) return;
  }
  // Users are emptied or dropped first, so that none still holds this object when its drop runs.
  DoBeforeDrop();
  // Checked again because the cascade above may have dropped this object already.
  if (ObjCreated()) {
    // The columns of a dropped table or view go with it, so they are marked as not created.
    if (kind == TKindClass::Table || kind == TKindClass::View)
      rules.ForEachColumnOf(*this, [](TDbObj* f) { f->SetObjCreated(false); });
    std::string name = ObjName();
    // An unnamed constraint is named by its system name in the statement.
    if (name.empty() && kind == TKindClass::Constraint) name = SysName;
    AddStatement(DropDef(), stStatement, name, fObjType, odbDrop,
                 kind == TKindClass::Field ? OwnerName() : std::string());
    SetObjCreated(false);
  }
  DoAfterDrop();
}

void TDbObj::DoBeforeDrop() {
  const TKindRules& rules = KindRules();
  const TKindClass kind = KindClass();
  // Tables, domains and table columns release the routine parameters typed by them.
  if (kind == TKindClass::Table || kind == TKindClass::Domain ||
      (kind == TKindClass::Field && KindClassOf(OwnerObj()) == TKindClass::Table))
    rules.ReleaseParameterTypes(*this);
  if (kind == TKindClass::Field) {
    // A field's entries for its own table are switched off, so dropping a column does not drop the
    // table.
    std::string owner = OwnerName();
    for (TDependObj* e : fUseIn)
      if (e->ObjName() == owner) e->Active = false;
  }
  // Count is read on each pass, since the cascades below can take entries out of this list.
  for (int i = 0; i < fUseIn.Count(); ++i) {
    TDependObj* e = fUseIn[i];
    TDbObj* user = e->Obj;
    if (!user) continue;
    const TKindClass userKind = KindClassOf(user);
    // A user that is a created view is always handled, even when its entry was off; a user that
    // was never created is skipped.
    if (userKind == TKindClass::View && user->ObjCreated())
      e->Active = true;
    else if (!user->ObjCreated())
      e->Active = false;
    if (!e->Active) continue;
    if (userKind == TKindClass::Procedure) {
      // A procedure that uses this object is emptied rather than dropped.
      rules.EmptyUserProcedure(*user);
      e->Active = false;
    } else if (kind == TKindClass::View && IsComputedField(user)) {
      user->DropDependDef();
      e->Active = false;
    } else if (userKind == TKindClass::View) {
      // A view's use of itself needs nothing: it is being dropped already.
      // One the cascade came back to is only emptied: its own drop, further
      // up the cascade, follows.
      if (user != this) {
        // Read before the drop, since the drop clears its own flag; a view already dropping higher
        // up is only emptied here and keeps its created mark.
        const bool cycle = user->fDropping;
        user->DropDependDef();
        if (!cycle) user->SetObjCreated(false);
      }
      e->Active = false;
    } else if (userKind == TKindClass::Trigger) {
      rules.EmptyUserTrigger(*user);
      e->Active = false;
    } else if (userKind == TKindClass::Grant) {
      // A grant on this object goes with it, so it is only marked as not created.
      user->SetObjCreated(false);
      e->Active = false;
    } else if (userKind == TKindClass::Package) {
      // A package is told to let go of this object instead of being dropped.
      rules.PackageLetGoOf(*user, *this);
      e->Active = false;
    } else if (userKind == TKindClass::Domain &&
               (kind == TKindClass::Table || kind == TKindClass::Field) &&
               rules.DropDomainCheck(*user)) {
      // A domain whose CHECK reads this table or column holds it: the check
      // goes first. A domain the master keeps gets its check back from the
      // domain pass.
      e->Active = false;
    }
  }
  // A procedure drops its remaining created users that are not fields; its own uses go off when
  // the rules empty its body.
  if (kind == TKindClass::Procedure) {
    if (rules.EmptyOwnBody(*this))
      for (TDependObj* e : fUseOf) e->Active = false;
    for (int i = 0; i < fUseIn.Count(); ++i) {
      TDependObj* e = fUseIn[i];
      if (e->Active && e->Obj && e->Obj->ObjCreated() && KindClassOf(e->Obj) != TKindClass::Field) {
        e->Obj->DropDependDef();
        e->Active = false;
      }
    }
  }
}

void TDbObj::DoAfterDrop() {
  SetObjCreated(false);
}

namespace {

// A view or computed column is stored whole when it is created, before the
// passes of sequences and indices; a routine or trigger gets its body after
// them.
bool StoredBeforeItsUses(const TDbObj* aObj) {
  // Views and computed columns give true; routines, triggers and every other kind give false.
  if (KindClassOf(aObj) == TKindClass::View) return true;
  return IsComputedField(aObj);
}

}  // namespace

void TDbObj::DoBeforeCreate() {
  const TKindRules& rules = KindRules();
  const TKindClass kind = KindClass();
  const bool selfFld = kind == TKindClass::Field;
  // A field's entries for its own table are switched off, so the column never creates its table
  // through them.
  if (selfFld) {
    const std::string ownName = OwnerName();
    for (TDependObj* e : fUseOf)
      if (e->ObjName() == ownName) e->Active = false;
  }
  for (int i = 0; i < fUseOf.Count(); ++i) {
    TDependObj* e = fUseOf[i];
    TDbObj* used = e->Obj;
    // Entries already off, or naming no object, are skipped.
    if (!e->Active || !used) continue;
    // An entry is switched off before what it names is created, so that
    // objects that use each other do not create each other without end.
    const TKindClass usedKind = KindClassOf(used);
    // A use of a whole table, not one of its columns: the entry goes off before the table is
    // created.
    if (TDbObj* tbl = usedKind == TKindClass::Table ? used : nullptr; tbl && e->ObjField.empty()) {
      e->Active = false;
      if (selfFld && rules.Computed(*this)) {
        // Create the table without its computed columns, unless this column
        // needs another computed column of the same table.
        bool needsComputed = false;
        for (TDependObj* u : fUseOf) {
          TDbObj* f = u->Obj;
          if (KindClassOf(f) == TKindClass::Field && f != this && rules.Computed(*f) &&
              f->OwnerObj() == tbl)
            needsComputed = true;
        }
        rules.CreateTableSkipComputed(*tbl, !needsComputed);
      } else if (kind != TKindClass::Table) {
        tbl->CreateDependDef();
      } else if (tbl->ObjName() != ObjName()) {
        tbl->CreateDependDef();
      }
      continue;
    }
    // Objects already created need nothing more.
    if (used->ObjCreated()) continue;
    // A table's own fields come with its CREATE TABLE: they are never added
    // ahead of it, so this test goes before the one that creates fields.
    if (kind == TKindClass::Table && usedKind == TKindClass::Field &&
        used->OwnerName() == ObjName()) {
      e->Active = false;
    } else if (IsTableField(used)) {
      e->Active = false;
      used->CreateDependDef();
    } else if (kind == TKindClass::Trigger && usedKind == TKindClass::View) {
      // A view a trigger uses is created while its entry stays on.
      used->CreateDependDef();
    } else if (usedKind == TKindClass::Procedure) {
      // A used procedure is made first as a stub; the entry goes off only when the rules made one.
      if (rules.CreateUsedProcedureStub(*this, *used)) e->Active = false;
    } else if (usedKind == TKindClass::View) {
      TDbObj* viw = used;
      e->Active = false;
      // A view's use of itself creates nothing.
      if (!(kind == TKindClass::View && viw->ObjName() == ObjName())) viw->CreateDependDef();
    } else if (TDbObj* gen = usedKind == TKindClass::Generator ? used : nullptr;
               gen && !gen->CompExclude && StoredBeforeItsUses(this)) {
      // A sequence that a computed column or view calls (GEN_ID, NEXT VALUE
      // FOR) must exist before it: the server checks the name.
      e->Active = false;
      // On Firebird 3 and up the sequence is created with its options, on earlier servers with its
      // plain definition.
      const TIBServerOptions* so = IBserverOptions();
      AddStatement(so && IsFirebird3Up(so->SQLServerVersion()) ? rules.GeneratorDefWithOptions(*gen)
                                                               : gen->CreateDef(),
                   stStatement, gen->ObjName(), dboGenerator, odbCreate);
      gen->SetObjCreated(true);
      if (CompareObjects().Contains(coDescription) && !gen->Description().empty())
        gen->AddDescriptionStatement();
    } else if (TDbObj* idx = usedKind == TKindClass::Index ? used : nullptr;
               idx && !idx->CompExclude && StoredBeforeItsUses(this)) {
      // An index that a PLAN names: the server looks it up when the view or
      // body is stored.
      e->Active = false;
      // The index is created through its own cascade, which first creates the table it uses.
      idx->CreateDependDef();
    }
  }
}

void TDbObj::DoAfterCreate() {
  SetObjCreated(true);
}

std::string TDbObj::CreateDef() const {
  if (TStatementSink* exec = fObjs ? fObjs->StatementSink() : nullptr)
    exec->SetCurrentSchema(Schema());
  // The statement sink's current schema is set to this object's schema before any text is
  // returned, even the empty text of an excluded object.
  return CompExclude ? std::string() : Def();
}

std::string TDbObj::DropDef() const {
  // Every drop starts with a comment naming the object and its class; only the five kinds below
  // add a statement, so for any other kind the text is the comment alone.
  std::string r = "/* Drop: " + CommentText(ObjName()) + " (" + ClassName() + ")" + " */";
  switch (fObjType) {
    case dboFunction:
      return r + CRLF + "DROP EXTERNAL FUNCTION " + QuoteIdent(ObjName());
    case dboException:
      return r + CRLF + "DROP EXCEPTION " + QuoteIdent(ObjName());
    case dboIndex:
      return r + CRLF + "DROP INDEX " + QuoteIdent(ObjName());
    case dboDomain:
      return r + CRLF + "DROP DOMAIN " + QuoteIdent(ObjName());
    case dboField:
      // A column is dropped from its owner: a column C of table T gives "ALTER TABLE T DROP C".
      return r + CRLF + "ALTER TABLE " + QuoteIdent(OwnerName()) + " DROP " + QuoteIdent(ObjName());
    default:
      return r;
  }
}

std::string TDbObj::AlterDef() const {
  return "/* Alter <...> */";
}

std::string TDbObj::SourceDef() const {
  // The stored source when there is one, otherwise the generated definition.
  return SourceDefinition().empty() ? Def() : SourceDefinition();
}

std::string TDbObj::GenComment(const std::string& aComment) const {
  return "/* " + CommentText(aComment) + " */";
}

std::string TDbObj::QuoteIdent(const std::string& Ident) const {
  // With no collection the name goes unquoted; otherwise the collection's database type, server
  // version, dialect and quote type decide.
  if (!fObjs) return Ident;
  const TIBServerOptions& o = fObjs->IBServerOptions();
  return ::QuoteIdent(Ident, fObjs->DatabaseType(), o.SQLServerVersion(), o.SQLDialect(),
                      fObjs->IdentQuote());
}

std::string TDbObj::DescriptionDef() const {
  // Empty unless descriptions are compared and the database is InterBase.
  if (CompExclude || !CompareObjects().Contains(coDescription)) return {};
  if (DatabaseType() != dbInterBase) return {};
  // Quoted once as an SQL literal and used unchanged in every form below.
  const std::string desc = QuoteSqlLiteral(Description(), dbInterBase);
  const std::string name = ObjName();
  auto lit = [](const std::string& s) { return QuoteSqlLiteral(s, dbInterBase); };
  const bool fld = KindClassOf(this) == TKindClass::Field;
  const TDbObj* ownObj = fld ? OwnerObj() : nullptr;
  const TKindClass ownKind = KindClassOf(ownObj);
  // A parameter is a field of type dboParam; a field proper is any other field owned by a table or
  // view.
  const bool isParam = fld && fObjType == dboParam;
  const bool isField =
      fld && !isParam && ownObj && (ownKind == TKindClass::Table || ownKind == TKindClass::View);
  const bool ownerIsView = isField && ownKind == TKindClass::View;
  const std::string owner = fld ? OwnerName() : std::string();

  // Three forms of the same description: an UPDATE of the catalogue, a DESCRIBE statement, or
  // COMMENT ON.
  switch (UpdateDescriptionMode()) {
    case udSysTables: {
      // Column TOTAL of table T gives UPDATE RDB$RELATION_FIELDS ... WHERE RDB$RELATION_NAME = 'T'
      // AND RDB$FIELD_NAME = 'TOTAL'; names go in as literals, not as quoted identifiers.
      if (isField)
        return std::string("UPDATE RDB$RELATION_FIELDS SET RDB$DESCRIPTION = ") + CRLF + desc +
               CRLF + "WHERE RDB$RELATION_NAME = " + lit(owner) +
               " AND RDB$FIELD_NAME = " + lit(name);
      if (isParam)
        return std::string("UPDATE RDB$PROCEDURE_PARAMETERS SET RDB$DESCRIPTION = ") + CRLF + desc +
               CRLF + "WHERE RDB$PROCEDURE_NAME = " + lit(owner) +
               " AND RDB$PARAMETER_NAME = " + lit(name);
      const char* table = nullptr;
      const char* column = nullptr;
      switch (fObjType) {
        case dboDomain:
          table = "RDB$FIELDS", column = "RDB$FIELD_NAME";
          break;
        case dboTable:
        case dboView:
          table = "RDB$RELATIONS", column = "RDB$RELATION_NAME";
          break;
        case dboProcedure:
          table = "RDB$PROCEDURES", column = "RDB$PROCEDURE_NAME";
          break;
        case dboTrigger:
          table = "RDB$TRIGGERS", column = "RDB$TRIGGER_NAME";
          break;
        case dboException:
          table = "RDB$EXCEPTIONS", column = "RDB$EXCEPTION_NAME";
          break;
        case dboIndex:
          table = "RDB$INDICES", column = "RDB$INDEX_NAME";
          break;
        case dboFunction:
          table = "RDB$FUNCTIONS", column = "RDB$FUNCTION_NAME";
          break;
        case dboGenerator:
          table = "RDB$GENERATORS", column = "RDB$GENERATOR_NAME";
          break;
        case dboRole:
          table = "RDB$ROLES", column = "RDB$ROLE_NAME";
          break;
        default:
          // A kind with no catalogue table gets its description as an SQL comment only.
          return GenComment(Description());
      }
      return std::string("UPDATE ") + table + " SET RDB$DESCRIPTION = " + CRLF + desc + CRLF +
             "WHERE " + column + " = " + lit(name);
    }
    case udDescribe: {
      if (isField)
        return "DESCRIBE FIELD " + QuoteIdent(name) + (ownerIsView ? " VIEW " : " TABLE ") +
               QuoteIdent(owner) + CRLF + desc;
      if (isParam)
        return "DESCRIBE PARAMETER " + QuoteIdent(name) + " PROCEDURE " + QuoteIdent(owner) + CRLF +
               desc;
      const char* head = nullptr;
      switch (fObjType) {
        case dboDomain:
          head = "DESCRIBE DOMAIN ";
          break;
        case dboTable:
          head = "DESCRIBE TABLE ";
          break;
        case dboProcedure:
          head = "DESCRIBE PROCEDURE ";
          break;
        case dboTrigger:
          head = "DESCRIBE TRIGGER ";
          break;
        case dboException:
          head = "DESCRIBE EXCEPTION ";
          break;
        case dboIndex:
          head = "DESCRIBE INDEX ";
          break;
        case dboFunction:
          head = "DESCRIBE FUNCTION ";
          break;
        case dboView:
          head = "DESCRIBE VIEW ";
          break;
        case dboGenerator:
          head = "DESCRIBE GENERATOR ";
          break;
        case dboRole:
          head = "DESCRIBE ROLE ";
          break;
        default:
          return GenComment(Description());
      }
      return head + QuoteIdent(name) + CRLF + desc;
    }
    case udComment: {
      if (isField)
        return "COMMENT ON COLUMN " + QuoteIdent(owner) + "." + QuoteIdent(name) + " IS" + CRLF +
               desc;
      if (isParam) {
        // Firebird 3 names the kind of routine the parameter belongs to: a
        // target database of on-disk structure 12 and up.
        const TCustomObjs* tgt = fObjs && fObjs->ObjsTarget() ? fObjs->ObjsTarget() : fObjs;
        // On-disk structure 12 and up names the parameter's routine kind; below it the plain
        // COMMENT ON PARAMETER is used.
        const bool fb3 = tgt && tgt->IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 12;
        const bool ofFunction = ownObj && ownObj->ObjType() == dboFunction;
        return std::string(!fb3         ? "COMMENT ON PARAMETER "
                           : ofFunction ? "COMMENT ON FUNCTION PARAMETER "
                                        : "COMMENT ON PROCEDURE PARAMETER ") +
               QuoteIdent(owner) + "." + QuoteIdent(name) + " IS" + CRLF + desc;
      }
      const char* head = nullptr;
      switch (fObjType) {
        case dboDomain:
          head = "COMMENT ON DOMAIN ";
          break;
        case dboTable:
          head = "COMMENT ON TABLE ";
          break;
        case dboView:
          head = "COMMENT ON VIEW ";
          break;
        case dboProcedure:
          head = "COMMENT ON PROCEDURE ";
          break;
        case dboTrigger:
          head = "COMMENT ON TRIGGER ";
          break;
        case dboFunction:
          // A function made by CREATE FUNCTION is not an external one.
          head = KindClassOf(this) == TKindClass::Procedure ? "COMMENT ON FUNCTION "
                                                            : "COMMENT ON EXTERNAL FUNCTION ";
          break;
        case dboException:
          head = "COMMENT ON EXCEPTION ";
          break;
        case dboGenerator:
          head = "COMMENT ON GENERATOR ";
          break;
        case dboIndex:
          head = "COMMENT ON INDEX ";
          break;
        case dboRole:
          head = "COMMENT ON ROLE ";
          break;
        default:
          return GenComment(Description());
      }
      return head + QuoteIdent(name) + " IS" + CRLF + desc;
    }
  }
  // Reached only for a mode none of the cases above covers.
  return {};
}

std::string TDbObj::ObjFullName() const {
  // InterBase names, and names with no schema, are never qualified.
  if (DatabaseType() == dbInterBase || Schema().empty()) return QuoteIdent(fObjName);
  return QualifyName(QuoteIdent(Schema()), QuoteIdent(fObjName));
}

std::string TDbObj::ShortObjName() const {
  std::string prefix = db_prefix();
  // The collection's prefix is cut off when the name starts with it: prefix "X_" turns "X_T" into
  // "T".
  if (!prefix.empty() && fObjName.starts_with(prefix)) return fObjName.substr(prefix.size());
  return fObjName;
}

std::string TDbObj::RefObjName() const {
  TCustomObjs* linked = fObjs ? fObjs->LinkedObjs() : nullptr;
  // The short name given the linked collection's prefix, or left bare when there is no linked
  // collection.
  return linked ? linked->db_prefix() + ShortObjName() : ShortObjName();
}

std::string TDbObj::db_prefix() const {
  return fObjs ? fObjs->db_prefix() : std::string();
}

TDatabaseType TDbObj::DatabaseType() const {
  return fObjs ? fObjs->DatabaseType() : dbAbstract;
}

TIBServerOptions* TDbObj::IBserverOptions() const {
  return fObjs ? &fObjs->IBServerOptions() : nullptr;
}

TCmpObjSetType TDbObj::CompareObjects() const {
  return fObjs ? fObjs->CompareObjects() : AllCmpObjs;
}

TCustomSQLExec* TDbObj::SQLExec() const {
  return fObjs ? fObjs->SQLExec() : nullptr;
}

TUpdateDescriptionType TDbObj::UpdateDescriptionMode() const {
  // fObjs is not null here, since DatabaseType gives dbAbstract without it.
  if (DatabaseType() == dbInterBase)
    return fObjs->IBServerOptions().IBCompareOptions().UpdateDescriptionMode();
  // Every other database type uses DESCRIBE statements.
  return udDescribe;
}

std::string TDbObj::DefInSQLDialect1() const {
  if (!fObjs) return Def();
  TIBServerOptions& o = fObjs->IBServerOptions();
  struct TRestore {
    TIBServerOptions& o;
    TIBSQLDialectType old;
    ~TRestore() { o.SetSQLDialect(old); }
  } restore{o, o.SQLDialect()};
  o.SetSQLDialect(1);
  return Def();
}

bool TDbObj::UseOfActive() const {
  for (const TDependObj* e : fUseOf)
    if (e->Active && e->Obj && !e->Obj->ObjCreated() && e->Obj != this) return true;
  return false;
}

TStatement* TDbObj::AddStatement(const std::string& aText, TStatType aTyp,
                                 const std::string& aObjName, TDbObject aObjType,
                                 TDbOperation aOperation, const std::string& aOwnName,
                                 const std::string& aTerm) const {
  TStatementSink* exec = fObjs ? fObjs->StatementSink() : nullptr;
  // No statement sink, no statement: the call adds nothing and returns nullptr.
  if (!exec) return nullptr;
  return exec->Add(aText, aTyp, aObjName, aObjType, aOperation, aOwnName, aTerm);
}

TStatement* TDbObj::AddDescriptionStatement() const {
  TStatementSink* exec = fObjs ? fObjs->StatementSink() : nullptr;
  // The sink takes a non-const object, so const is cast away here.
  return exec ? exec->AddDescription(const_cast<TDbObj*>(this)) : nullptr;
}

// ---------------------------------------------------------------------------
// TDependObj.

namespace {

const std::string& NoText() {
  static const std::string empty;
  return empty;
}

}  // namespace

const std::string& TDependObj::TFieldText::str() const {
  // A field text with no rare part reads as empty.
  return fRare ? fRare->Field : NoText();
}

TDependObj::TFieldText& TDependObj::TFieldText::operator=(const std::string& Value) {
  // An empty value on an entry with no rare part allocates nothing; once the rare part exists it
  // is always written.
  if (fRare || !Value.empty()) Rare().Field = Value;
  return *this;
}

TDependObj::TDependObj(TCustomObjs* aObjs) {
  if (aObjs) SetObjs(aObjs);
}

TDependObj::~TDependObj() {
  // The partner forgets this entry, so it never points at a freed one.
  if (fPartner) fPartner->fPartner = nullptr;
}

const std::string& TDependObj::ObjName() const {
  const auto& rare = ObjField.fRare;
  // An explicit name wins over the object's own name.
  if (rare && rare->HasName) return rare->Name;
  return Obj ? Obj->ObjName() : NoText();
}

void TDependObj::SetObjName(const std::string& Value) {
  SetKey(Value);
}

void TDependObj::SetKey(std::string key) {
  const auto& rare = ObjField.fRare;
  // A key equal to the object's name is not stored unless a name was set before, so most entries
  // need no rare part; a differing key such as an alias is stored.
  if (!(rare && rare->HasName) && Obj && Obj->ObjName() == key) return;
  auto& r = ObjField.Rare();
  r.Name = std::move(key);
  r.HasName = true;
}

TCustomObjs* TDependObj::Objs() const {
  const auto& rare = ObjField.fRare;
  if (rare && rare->HasObjs) return rare->Objs;
  return Obj ? Obj->Objs() : nullptr;
}

void TDependObj::SetObjs(TCustomObjs* aObjs) {
  const auto& rare = ObjField.fRare;
  // Stored only when it differs from the object's collection or one was set before, as with
  // SetKey.
  if (!(rare && rare->HasObjs) && Obj && Obj->Objs() == aObjs) return;
  auto& r = ObjField.Rare();
  r.Objs = aObjs;
  r.HasObjs = true;
}

std::string TDependObj::GetCaption() const {
  // An entry for a field shows the field's name, and a computed entry is marked "(+/-)".
  if (!ObjField.empty()) return ObjName() + " (field: " + ObjField.str() + ")";
  if (Computed) return "(+/-) " + ObjName();
  return Obj ? Obj->Caption() : ObjName();
}

// ---------------------------------------------------------------------------
// TDependList.

TDependList::~TDependList() {
  Clear();
}

size_t TDependList::SlotCount() const {
  // Counts slots, gaps included; a single entry is one slot with no gaps.
  if (SingleEntry()) return 1;
  TSlots* s = Slots();
  return s ? s->Items.size() : 0;
}

TDependObj* TDependList::Slot(size_t i) const {
  if (TDependObj* one = SingleEntry()) return i == 0 ? one : nullptr;
  TSlots* s = Slots();
  return s && i < s->Items.size() ? s->Items[i] : nullptr;
}

void TDependList::Compact() const {
  TSlots* s = Slots();
  if (!s || s->Gaps == 0) return;
  // Removes the gaps and renumbers fPos, so each entry's fPos again equals its index.
  std::erase(s->Items, nullptr);
  for (size_t i = 0; i < s->Items.size(); ++i) s->Items[i]->fPos = static_cast<std::int32_t>(i);
  s->Gaps = 0;
}

int TDependList::Count() const {
  if (SingleEntry()) return 1;
  TSlots* s = Slots();
  // Occupied slots only: the slots minus the gaps.
  return s ? static_cast<int>(s->Items.size()) - s->Gaps : 0;
}

TDependObj* TDependList::Object(int i) const {
  // Compacted first, so i is a position among live entries only.
  Compact();
  if (i < 0 || static_cast<size_t>(i) >= SlotCount())
    throw std::out_of_range("dependency list index " + std::to_string(i) + " out of range (count " +
                            std::to_string(Count()) + ")");
  return Slot(static_cast<size_t>(i));
}

const std::string& TDependList::Key(int i) const {
  return Object(i)->ObjName();
}

// Walking starts on a list without gaps, so that reading by position inside
// the walk cannot move the entries under it; gaps made during the walk are
// skipped.
TDependList::const_iterator TDependList::begin() const {
  Compact();
  return const_iterator(this, 0);
}

TDependList::const_iterator TDependList::end() const {
  return const_iterator(this, SlotCount());
}

int TDependList::IndexOf(std::string_view key) const {
  Compact();
  for (size_t i = 0; i < SlotCount(); ++i)
    if (CompareKeys(Slot(i)->ObjName(), key, true) == 0) return static_cast<int>(i);
  return -1;
}

TDependObj* TDependList::ObjectOf(std::string_view key) const {
  int i = IndexOf(key);
  return i >= 0 ? Object(i) : nullptr;
}

int TDependList::IndexOfObject(const TDependObj* obj) const {
  Compact();
  for (size_t i = 0; i < SlotCount(); ++i)
    if (Slot(i) == obj) return static_cast<int>(i);
  return -1;
}

TDependObj* TDependList::Add(std::string key, std::unique_ptr<TDependObj> obj) {
  // A null entry adds nothing and returns nullptr; otherwise the list takes ownership and returns
  // the raw pointer.
  if (!obj) return nullptr;
  obj->SetKey(std::move(key));
  if (fBits == 0) {
    obj->fPos = 0;
    // The list's word holds the entry's address with its low bit set while it has a single entry;
    // zero means empty.
    fBits = reinterpret_cast<std::uintptr_t>(obj.get()) | 1;
    return obj.release();
  }
  if (TDependObj* one = SingleEntry()) {
    // A second entry turns the word into a pointer to a slot vector, which gets the first entry
    // before the new one.
    auto s = std::make_unique<TSlots>();
    s->Items.reserve(4);
    s->Items.push_back(one);
    fBits = reinterpret_cast<std::uintptr_t>(s.release());
  }
  TSlots* s = Slots();
  obj->fPos = static_cast<std::int32_t>(s->Items.size());
  s->Items.push_back(obj.get());
  return obj.release();
}

std::unique_ptr<TDependObj> TDependList::Extract(int i) {
  std::unique_ptr<TDependObj> p(Object(i));  // closes the gaps and checks the index
  if (SingleEntry()) {
    fBits = 0;
  } else {
    auto& items = Slots()->Items;
    // Unlike RemoveEntry, the entry is erased outright, and the entries after it are renumbered.
    items.erase(items.begin() + i);
    for (size_t k = static_cast<size_t>(i); k < items.size(); ++k)
      items[k]->fPos = static_cast<std::int32_t>(k);
  }
  // Unpaired on both sides, so neither entry points at the other once this one leaves the list.
  if (p->fPartner) {
    p->fPartner->fPartner = nullptr;
    p->fPartner = nullptr;
  }
  // -1 marks an entry that is in no list.
  p->fPos = -1;
  return p;
}

void TDependList::Delete(int i) {
  Extract(i).reset();
}

void TDependList::Clear() {
  // The list is empty before its entries go, so that nothing reached from
  // their destructors sees a half-removed list.
  TDependObj* one = SingleEntry();
  std::unique_ptr<TSlots> s(Slots());
  fBits = 0;
  delete one;
  if (!s) return;
  while (!s->Items.empty()) {
    TDependObj* e = s->Items.back();
    s->Items.pop_back();
    delete e;
  }
}

void TDependList::RemoveEntry(TDependObj* obj) {
  // A single entry is freed only when it is the one given.
  if (SingleEntry() == obj) {
    fBits = 0;
    delete obj;
    return;
  }
  TSlots* s = Slots();
  if (!s) return;
  auto& items = s->Items;
  auto pos = static_cast<size_t>(obj->fPos);
  // fPos is only a hint: if it is out of range or points elsewhere, the slots are searched, and an
  // entry not found is left alone, not freed.
  if (obj->fPos < 0 || pos >= items.size() || items[pos] != obj) {
    auto it = std::find(items.begin(), items.end(), obj);
    if (it == items.end()) return;
    pos = static_cast<size_t>(it - items.begin());
  }
  // A gap is left rather than shifting the others, so the positions of entries a walk has not
  // reached stay put until the next Compact.
  items[pos] = nullptr;
  ++s->Gaps;
  delete obj;
}

void TDependList::RemoveUnpairedOf(const TDbObj* aObj) {
  if (TDependObj* one = SingleEntry()) {
    if (!one->fPartner && one->Obj == aObj) {
      fBits = 0;
      delete one;
    }
    return;
  }
  TSlots* s = Slots();
  if (!s) return;
  // Every unpaired entry for aObj goes, each leaving a gap; paired entries stay.
  for (TDependObj*& slot : s->Items)
    if (slot && !slot->fPartner && slot->Obj == aObj) {
      TDependObj* e = slot;
      slot = nullptr;
      ++s->Gaps;
      delete e;
    }
}
