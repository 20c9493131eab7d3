// The database object base: TDbObj with its DDL operations and dependency
// cascade, the dependency entries TDependObj, the keyed object lists every
// collection and object is built from, and Firebird identifier quoting.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/model/dbcDBOptions.h"
#include "engine/model/dbcTypes.h"
#include "platform/Classes.h"

class TCustomObjs;
class TCustomSQLExec;
class TDbObj;
class TDependObj;

// What the objects ask of the script executor while they write a script:
// a statement, a description's statement, the current schema, where log
// lines go. The executor (TCustomSQLExec) implements it.
class TStatementSink {
 public:
  virtual TStatement* Add(const std::string& aText, TStatType aTyp,
                          const std::string& aObjName = "", TDbObject aObjType = dboUnknown,
                          TDbOperation aOperation = odbUnknown, const std::string& aOwnName = "",
                          const std::string& aTerm = "") = 0;
  virtual TStatement* AddDescription(TDbObj* dbObj) = 0;
  virtual void SetCurrentSchema(const std::string& aSchema) = 0;
  virtual const TLogNextLineEvent& OnLogNextLine() const = 0;
  // The executor itself.
  virtual TCustomSQLExec* Executor() = 0;

 protected:
  ~TStatementSink() = default;
};

// ---------------------------------------------------------------------------
// Keyed object lists.

// Compares two keys bytewise, or ignoring ASCII letter case.
int CompareKeys(std::string_view a, std::string_view b, bool aCaseSensitive);

// A list of objects, each filed under a key text. Owns selects the ownership:
// an owning list holds its objects by unique_ptr and frees them when they leave
// it; a referring list holds plain pointers to objects that some other list
// owns. A sorted list keeps its keys in order and keeps the first object of a
// key (a second one with the same key is refused); an unsorted list keeps the
// order of addition and allows repeated keys. A sorted list files a key that
// comes before its last one at the end for now, and puts itself in order on
// the next read that depends on the order or on positions: keys that arrive
// out of order cost n log n, not n squared moves. A list is used by one thread
// at a time, as reading it may put it in order.
template <typename T, bool Owns>
class TDbObjList {
 public:
  using holder_type = std::conditional_t<Owns, std::unique_ptr<T>, T*>;
  struct TNoOwner {};
  struct TItem {
    std::string Key;
    T* Obj = nullptr;
    // An owning list frees its objects through TDbObj's virtual destructor, so
    // that it can be destroyed where T is only declared.
    [[no_unique_address]] std::conditional_t<Owns, std::unique_ptr<TDbObj>, TNoOwner> Own;
    T* Object() const { return Obj; }
  };

  // Walks the objects of the list in order.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T**;
    using reference = T*;
    explicit const_iterator(typename std::vector<TItem>::const_iterator it) : fIt(it) {}
    T* operator*() const { return fIt->Object(); }
    const_iterator& operator++() {
      ++fIt;
      return *this;
    }
    bool operator==(const const_iterator& o) const { return fIt == o.fIt; }

   private:
    typename std::vector<TItem>::const_iterator fIt;
  };

  explicit TDbObjList(bool aSorted = false, bool aCaseSensitive = true)
      : fSorted(aSorted), fCaseSensitive(aCaseSensitive) {}
  TDbObjList(const TDbObjList&) = delete;
  TDbObjList& operator=(const TDbObjList&) = delete;
  ~TDbObjList() { Clear(); }

  bool Sorted() const { return fSorted; }
  void SetSorted(bool v) {
    Settle();
    fSorted = v;
    if (v) Sort();
  }
  bool CaseSensitive() const { return fCaseSensitive; }
  // Changing the case rule re-sorts a sorted list.
  void SetCaseSensitive(bool v) {
    if (v == fCaseSensitive) return;
    fCaseSensitive = v;
    if (fSorted) Sort();
  }

  int Count() const { return static_cast<int>(fItems.size()); }
  bool Empty() const { return fItems.empty(); }
  const std::string& Key(int i) const {
    Settle();
    return fItems.at(static_cast<size_t>(i)).Key;
  }
  T* Object(int i) const {
    Settle();
    return fItems.at(static_cast<size_t>(i)).Object();
  }
  T* operator[](int i) const { return Object(i); }
  const_iterator begin() const {
    Settle();
    return const_iterator(fItems.begin());
  }
  const_iterator end() const {
    Settle();
    return const_iterator(fItems.end());
  }

  // Looks the key up: by binary search in a sorted list (index is then the
  // insertion point when the key is absent), by a scan in order otherwise.
  bool Find(std::string_view key, int& index) const {
    Settle();
    if (!fSorted) {
      for (size_t i = 0; i < fItems.size(); ++i)
        if (CompareKeys(fItems[i].Key, key, fCaseSensitive) == 0) {
          index = static_cast<int>(i);
          return true;
        }
      index = Count();
      return false;
    }
    return FindOrdered(key, Count(), index);
  }
  int IndexOf(std::string_view key) const {
    int i = 0;
    return Find(key, i) ? i : -1;
  }
  // The object filed under key, or nullptr.
  T* ObjectOf(std::string_view key) const {
    int i = 0;
    return Find(key, i) ? Object(i) : nullptr;
  }
  // The object at index (filed under key), as a TDbObj: for code that sees
  // T only declared.
  TDbObj* BaseObject(int i) const requires Owns {
    Settle();
    return fItems.at(static_cast<size_t>(i)).Own.get();
  }
  TDbObj* BaseObjectOf(std::string_view key) const requires Owns {
    int i = 0;
    return Find(key, i) ? BaseObject(i) : nullptr;
  }
  int IndexOfObject(const T* obj) const {
    Settle();
    for (size_t i = 0; i < fItems.size(); ++i)
      if (fItems[i].Object() == obj) return static_cast<int>(i);
    return -1;
  }

  // Files obj under key and returns its index; -1 when a sorted list already
  // holds the key. A key that came out of order is filed last for now: its
  // index is then where it is until the list puts itself in order. An owning
  // list takes the object only when it files it: a refused object stays with
  // the caller.
  int TryAdd(std::string key, holder_type& obj) {
    if (fSorted && !fItems.empty() &&
        (fPending || CompareKeys(fItems.back().Key, key, fCaseSensitive) >= 0)) {
      int i = 0;
      if (FindOrdered(key, fPending ? static_cast<int>(fPending->Ordered) : Count(), i)) return -1;
      if (!fPending) {
        fPending = std::make_unique<TPending>();
        fPending->Ordered = fItems.size();
      }
      if (!fPending->Keys.insert(Folded(key)).second) return -1;
    }
    if constexpr (Owns) {
      T* p = obj.get();
      fItems.push_back(TItem{std::move(key), p, std::unique_ptr<TDbObj>(obj.release())});
    } else {
      fItems.push_back(TItem{std::move(key), obj, {}});
      obj = nullptr;
    }
    return Count() - 1;
  }
  // Files obj under key and returns it; nullptr when the key is refused, in
  // which case an owning list frees the object.
  template <typename U>
  requires Owns && std::is_base_of_v<T, U> U* Add(std::string key, std::unique_ptr<U> obj) {
    U* p = obj.get();
    holder_type h(std::move(obj));
    return TryAdd(std::move(key), h) >= 0 ? p : nullptr;
  }
  T* Add(std::string key, T* obj) requires(!Owns) {
    return TryAdd(std::move(key), obj) >= 0 ? obj : nullptr;
  }

  // Removes the item at index; an owning list frees its object.
  void Delete(int i) {
    Settle();
    fItems.erase(fItems.begin() + i);
  }
  // Removes the item at index and hands its object to the caller.
  std::unique_ptr<T> Extract(int i) requires Owns {
    Settle();
    TItem& item = fItems.at(static_cast<size_t>(i));
    item.Own.release();
    std::unique_ptr<T> p(item.Obj);
    fItems.erase(fItems.begin() + i);
    return p;
  }
  // Removes every item; an owning list frees its objects, the last first.
  void Clear() {
    fPending.reset();
    while (!fItems.empty()) {
      // Take the item out before its object goes, so that nothing reached from
      // the object's destructor sees a half-removed list.
      TItem item = std::move(fItems.back());
      fItems.pop_back();
    }
  }
  // Files the item at index under a new key; call Sort afterwards in a sorted list.
  void SetKey(int i, std::string key) {
    Settle();
    fItems.at(static_cast<size_t>(i)).Key = std::move(key);
  }
  // Orders the items by key; items with equal keys keep their order.
  void Sort();

 private:
  // The keys filed out of order: the items from Ordered on, in the order they
  // came, with their keys (letter case folded in a list that ignores it).
  struct TPending {
    size_t Ordered = 0;
    std::unordered_set<std::string> Keys;
  };
  std::string Folded(std::string_view key) const {
    std::string r(key);
    if (!fCaseSensitive)
      for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
  }
  // Binary search among the first n items, which are in order; index is the
  // insertion point when the key is absent, the first of equal keys otherwise.
  bool FindOrdered(std::string_view key, int n, int& index) const {
    int lo = 0, hi = n - 1;
    bool found = false;
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      int c = CompareKeys(fItems[static_cast<size_t>(mid)].Key, key, fCaseSensitive);
      if (c < 0) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
        if (c == 0) found = true;  // keep searching left: the first of equal keys
      }
    }
    index = lo;
    return found;
  }
  // Puts the keys filed out of order in their places.
  void Settle() const;

  mutable std::vector<TItem> fItems;
  mutable std::unique_ptr<TPending> fPending;
  bool fSorted;
  bool fCaseSensitive;
};

template <typename T, bool Owns>
void TDbObjList<T, Owns>::Settle() const {
  if (!fPending) return;
  auto less = [this](const TItem& a, const TItem& b) {
    return CompareKeys(a.Key, b.Key, fCaseSensitive) < 0;
  };
  auto mid = fItems.begin() + static_cast<std::ptrdiff_t>(fPending->Ordered);
  fPending.reset();
  std::sort(mid, fItems.end(), less);  // the keys differ
  std::inplace_merge(fItems.begin(), mid, fItems.end(), less);
}

template <typename T, bool Owns>
void TDbObjList<T, Owns>::Sort() {
  Settle();
  std::stable_sort(fItems.begin(), fItems.end(), [this](const TItem& a, const TItem& b) {
    return CompareKeys(a.Key, b.Key, fCaseSensitive) < 0;
  });
}

// A list that owns its objects.
template <typename T>
using TOwnedObjList = TDbObjList<T, true>;
// A list that refers to objects owned elsewhere.
template <typename T>
using TRefObjList = TDbObjList<T, false>;
// A dependency list of an object: it owns its entries, keeps the order in
// which they were added and files each under its name. An empty list takes
// one pointer and allocates nothing. An entry leaves the list in constant time
// when the object at its other end goes (see TDbObj::~TDbObj): the slot is
// emptied at once and the list closes up its gaps the next time it is read by
// position, searched or walked (Count needs no closing up); a walk skips the
// gaps made while it runs.
class TDependList {
 public:
  // Walks the entries by position; an iterator at or past the last slot
  // equals end(), however the list changed meanwhile.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TDependObj*;
    using difference_type = std::ptrdiff_t;
    using pointer = TDependObj**;
    using reference = TDependObj*;
    const_iterator() = default;
    const_iterator(const TDependList* list, size_t i) : fList(list), fI(i) { Skip(); }
    TDependObj* operator*() const { return fList->Slot(fI); }
    const_iterator& operator++() {
      ++fI;
      Skip();
      return *this;
    }
    bool operator==(const const_iterator& o) const {
      return AtEnd() ? o.AtEnd() : !o.AtEnd() && fI == o.fI;
    }

   private:
    bool AtEnd() const { return !fList || fI >= fList->SlotCount(); }
    void Skip() {
      while (!AtEnd() && !fList->Slot(fI)) ++fI;
    }
    const TDependList* fList = nullptr;
    size_t fI = 0;
  };

  TDependList() = default;
  TDependList(const TDependList&) = delete;
  TDependList& operator=(const TDependList&) = delete;
  ~TDependList();

  int Count() const;
  bool Empty() const { return Count() == 0; }
  // The name the entry at index is filed under (the entry's ObjName).
  const std::string& Key(int i) const;
  TDependObj* Object(int i) const;
  TDependObj* operator[](int i) const { return Object(i); }
  const_iterator begin() const;
  const_iterator end() const;
  int IndexOf(std::string_view key) const;
  TDependObj* ObjectOf(std::string_view key) const;
  int IndexOfObject(const TDependObj* obj) const;

  // Appends the entry, named key, and returns it.
  TDependObj* Add(std::string key, std::unique_ptr<TDependObj> obj);
  // Removes the entry at index and frees it.
  void Delete(int i);
  // Removes the entry at index and hands it to the caller, no longer paired.
  std::unique_ptr<TDependObj> Extract(int i);
  // Frees every entry, the last first.
  void Clear();

 private:
  struct TSlots {
    std::vector<TDependObj*> Items;  // owned; empty slots are gaps
    int Gaps = 0;
  };
  // The one entry of a list that has never held more; nullptr otherwise.
  TDependObj* SingleEntry() const {
    return (fBits & 1) ? reinterpret_cast<TDependObj*>(fBits & ~std::uintptr_t{1}) : nullptr;
  }
  TSlots* Slots() const { return (fBits & 1) ? nullptr : reinterpret_cast<TSlots*>(fBits); }
  // Slots, gaps included, and the entry in one (nullptr for a gap).
  size_t SlotCount() const;
  TDependObj* Slot(size_t i) const;
  // Closes up the gaps, renumbering the entries that move.
  void Compact() const;
  // Empties the slot of obj (found through its stored position) and frees it.
  void RemoveEntry(TDependObj* obj);
  // Removes, with a scan, every unpaired entry that points at aObj.
  void RemoveUnpairedOf(const TDbObj* aObj);

  // 0 when empty; a single entry's address with the lowest bit set (entries
  // are aligned); otherwise the address of the slots. Either is owned.
  std::uintptr_t fBits = 0;

  friend class TDbObj;
  friend class TCustomObjs;
};

// ---------------------------------------------------------------------------
// Filter events of the extraction (a name-level and an object-level veto).

using TAcceptObjEvent = std::function<void(TObject* Sender, const std::string& aObjName,
                                           TDbObject aObjType, bool& Accept)>;
using TAccept_ObjEvent = std::function<void(TObject* Sender, TDbObj* aObj, bool& Accept)>;

// ---------------------------------------------------------------------------
// Identifier quoting.

// True when Ident (upper case) is one of the keyword table's words that count as
// keywords for the server version.
bool IsIBKeyword(std::string_view Ident, TIBSQLServerVersionType aVersion);
// True when the token of the keyword table (dbcKeywords.h) counts as a keyword
// for the server version; false for a number outside the table.
bool IsIBKeywordToken(int aToken, TIBSQLServerVersionType aVersion);
// True when Ident is in the version's list of additional reserved words.
bool IsIBReservedWord(std::string_view Ident, TIBSQLServerVersionType aVersion);
// True when a dialect-3 Firebird identifier must be written in double quotes:
// not empty, and not of the form A-Z followed by A-Z 0-9 _ $, or a keyword or
// reserved word of the version.
bool IBIdentNeedsQuote(std::string_view Ident, TIBSQLServerVersionType aVersion);
// The identifier as it must appear in DDL for the dialect, server version and
// SQL dialect (and, for dbCustomOLEDB, the quoting style). Firebird quotes only
// in SQL dialect 3; embedded double quotes are not doubled.
std::string QuoteIdent(const std::string& Ident, TDatabaseType aDatabaseType,
                       TIBSQLServerVersionType aVersion, int aSQLDialect,
                       TIdentQuoteType aIdentQuote = iqAutoQuote);

// ---------------------------------------------------------------------------
// The database object.

// Every item of the metadata model. An object belongs to one collection (or to
// none), owns its two dependency lists and their entries, and refers to its
// counterpart in the other structure (RefObj) and to the objects of its
// dependency entries without owning them.
// The classes of object that the model's operations tell apart (each with the
// classes derived from it: a PSQL function is a Procedure).
enum class TKindClass : std::uint8_t {
  Other,
  Field,
  Table,
  View,
  Procedure,
  Trigger,
  Generator,
  Constraint,
  Domain,
  Grant,
  Package,
  Index,
};

// What kind of routine an object is: an external function (UDF), a stored
// procedure, a function (PSQL or of an external engine) or a package.
enum class TRoutineKind { None, External, Procedure, Function, Package };

class TDbObj : public TObject {
 public:
  explicit TDbObj(TCustomObjs* aObjs = nullptr);
  ~TDbObj() override;
  TDbObj(const TDbObj&) = delete;
  TDbObj& operator=(const TDbObj&) = delete;

  // Virtual operations, in slot order.
  virtual bool GetObjCreated() const;                                 // 0
  virtual void SetObjCreated(bool Value);                             // 1
  virtual std::string GetCaption() const;                             // 2
  virtual std::int32_t GetImageIndex() const;                         // 3
  virtual std::string GetObjKeyDef() const;                           // 4
  virtual std::string Def() const;                                    // 5
  virtual std::string CompareDef() const;                             // 6
  virtual void CreateDependDef();                                     // 7
  virtual void DropDependDef();                                       // 8
  virtual void DoBeforeDrop();                                        // 9
  virtual void DoAfterDrop();                                         // 10
  virtual void DoBeforeCreate();                                      // 11
  virtual void DoAfterCreate();                                       // 12
  virtual std::string CreateDef() const;                              // 13
  virtual std::string DropDef() const;                                // 14
  virtual std::string AlterDef() const;                               // 15
  virtual std::string SourceDef() const;                              // 16
  virtual std::string GenComment(const std::string& aComment) const;  // 17
  virtual std::string QuoteIdent(const std::string& Ident) const;     // 18
  virtual std::string DescriptionDef() const;                         // 19

  // Properties. What most objects never set (schema, body, description,
  // definitions, text, line, owner, schema path, image index, the other
  // dialects' flags and the rule lists) lives in a part allocated on the first
  // non-empty assignment; reading it before then gives the empty value.
  const std::string& ObjName() const { return fObjName; }
  void SetObjName(const std::string& Value);
  const std::string& Schema() const { return fExtra ? fExtra->Schema : EmptyText(); }
  void SetSchema(const std::string& Value);
  const std::string& Body() const { return fExtra ? fExtra->Body : EmptyText(); }
  void SetBody(const std::string& Value) { SetExtraText(&TExtra::Body, Value); }
  const std::string& Description() const { return fExtra ? fExtra->Description : EmptyText(); }
  void SetDescription(const std::string& Value) { SetExtraText(&TExtra::Description, Value); }
  const std::string& SourceDefinition() const {
    return fExtra ? fExtra->SourceDefinition : EmptyText();
  }
  void SetSourceDefinition(const std::string& Value) {
    SetExtraText(&TExtra::SourceDefinition, Value);
  }
  const std::string& CurrentDefinition() const {
    return fExtra ? fExtra->CurrentDefinition : EmptyText();
  }
  void SetCurrentDefinition(const std::string& Value) {
    SetExtraText(&TExtra::CurrentDefinition, Value);
  }
  const std::string& Text() const { return fExtra ? fExtra->Text : EmptyText(); }
  void SetText(const std::string& Value) { SetExtraText(&TExtra::Text, Value); }
  std::int32_t Line() const { return fExtra ? fExtra->Line : 0; }
  void SetLine(std::int32_t Value) {
    if (fExtra || Value != 0) Extra().Line = Value;
  }
  const std::string& OwnUser() const { return fExtra ? fExtra->OwnUser : EmptyText(); }
  void SetOwnUser(const std::string& Value) { SetExtraText(&TExtra::OwnUser, Value); }
  const std::string& SchemaPath() const { return fExtra ? fExtra->SchemaPath : EmptyText(); }
  void SetSchemaPath(const std::string& Value) { SetExtraText(&TExtra::SchemaPath, Value); }
  bool MsQuotedIdent() const { return fExtra && fExtra->MsQuotedIdent; }
  void SetMsQuotedIdent(bool Value) {
    if (fExtra || Value) Extra().MsQuotedIdent = Value;
  }
  bool MsAnsiNulls() const { return fExtra && fExtra->MsAnsiNulls; }
  void SetMsAnsiNulls(bool Value) {
    if (fExtra || Value) Extra().MsAnsiNulls = Value;
  }
  TDbObj* RefObj() const { return fRefObj; }
  void SetRefObj(TDbObj* Value) { fRefObj = Value; }
  TDbObject ObjType() const { return fObjType; }
  void SetObjType(TDbObject Value) { fObjType = Value; }
  TCustomObjs* Objs() const { return fObjs; }
  TDependList& UseIn() { return fUseIn; }
  const TDependList& UseIn() const { return fUseIn; }
  TDependList& UseOf() { return fUseOf; }
  const TDependList& UseOf() const { return fUseOf; }
  // The rule lists of other dialects; the non-const forms make room for them.
  std::vector<std::unique_ptr<TObject>>& CompRules() { return Extra().CompRules; }
  const std::vector<std::unique_ptr<TObject>>& CompRules() const {
    return fExtra ? fExtra->CompRules : EmptyRules();
  }
  std::vector<std::unique_ptr<TObject>>& PumpRules() { return Extra().PumpRules; }
  const std::vector<std::unique_ptr<TObject>>& PumpRules() const {
    return fExtra ? fExtra->PumpRules : EmptyRules();
  }
  bool ObjCreated() const { return GetObjCreated(); }
  std::string Caption() const { return GetCaption(); }
  std::int32_t ImageIndex() const { return GetImageIndex(); }
  void SetImageIndex(std::int32_t Value) {
    if (fExtra || Value != -1) Extra().ImageIndex = Value;
  }
  std::string ObjKeyDef() const { return GetObjKeyDef(); }

  // The quoted name (Firebird); schema-qualified for dialects with schemas.
  std::string ObjFullName() const;
  // The name without the structure's db_prefix when it starts with it.
  std::string ShortObjName() const;
  // ShortObjName under the db_prefix of the other structure of a comparison.
  std::string RefObjName() const;
  // The structure's name prefix; empty without a structure.
  std::string db_prefix() const;
  // The collection's dialect; dbAbstract without a collection.
  TDatabaseType DatabaseType() const;
  // The collection's Firebird server options; nullptr without a collection.
  TIBServerOptions* IBserverOptions() const;
  // The collection's compared kinds; every kind without a collection.
  TCmpObjSetType CompareObjects() const;
  // The script executor that receives the statements; nullptr when none.
  TCustomSQLExec* SQLExec() const;
  // For Firebird the collection's compare option; udDescribe otherwise.
  TUpdateDescriptionType UpdateDescriptionMode() const;

  // True when some UseOf entry is active, points at an object that is not
  // created, and is not this object itself.
  bool UseOfActive() const;

  // Adds a statement to the collection's executor (nothing without one).
  TStatement* AddStatement(const std::string& aText, TStatType aTyp, const std::string& aObjName,
                           TDbObject aObjType, TDbOperation aOperation,
                           const std::string& aOwnName = "", const std::string& aTerm = "") const;
  // Has the executor add the statement that stores the object's description
  // (its AddDescription); nothing without an executor.
  TStatement* AddDescriptionStatement() const;
  // Records in the statement that creates the object what it changes, for
  // the plan (a column names its table, itself and its type); nothing by default.
  virtual void DescribeCreate(TStatement& /*aSt*/) const {}
  // The name of the owning object for a field or parameter; empty otherwise.
  virtual std::string OwnerName() const { return {}; }
  // The owning object of a field or parameter; nullptr otherwise.
  virtual TDbObj* OwnerObj() const { return nullptr; }
  // The class of object this is, as the model's operations tell them apart.
  TKindClass KindClass() const { return fKindClass; }
  void SetKindClass(TKindClass Value) { fKindClass = Value; }
  // The kind of routine this object is; None for what is no routine.
  virtual TRoutineKind RoutineKind() const { return TRoutineKind::None; }
  // Whether aOther has this routine's body (line ends aside); true for what
  // has no body, and for an aOther of another kind.
  virtual bool SameBodyAs(const TDbObj& /*aOther*/) const { return true; }
  // The column description that carries this object's data type: a domain's
  // own; nullptr for other objects.
  virtual TDbObj* TypeData() const { return nullptr; }
  // A trigger of the database or of DDL events rather than of a table.
  virtual bool IsDatabaseLevel() const { return false; }

 protected:
  // Def written while the collection's SQL dialect is 1, so that identifiers
  // come out unquoted; the dialect is put back afterwards.
  std::string DefInSQLDialect1() const;

 private:
  struct TExtra {
    std::string Schema;
    std::string Body;
    std::string Description;
    std::string SourceDefinition;
    std::string CurrentDefinition;
    std::string Text;
    std::string OwnUser;
    std::string SchemaPath;
    std::vector<std::unique_ptr<TObject>> CompRules;
    std::vector<std::unique_ptr<TObject>> PumpRules;
    std::int32_t ImageIndex = -1;
    std::int32_t Line = 0;
    bool MsQuotedIdent = false;
    bool MsAnsiNulls = false;
  };
  static const std::string& EmptyText();
  static const std::vector<std::unique_ptr<TObject>>& EmptyRules();
  TExtra& Extra() {
    if (!fExtra) fExtra = std::make_unique<TExtra>();
    return *fExtra;
  }
  void SetExtraText(std::string TExtra::*aField, const std::string& Value) {
    if (fExtra || !Value.empty()) Extra().*aField = Value;
  }

  TDbObj* fRefObj = nullptr;
  TCustomObjs* fObjs;
  std::string fObjName;
  TDependList fUseIn;
  TDependList fUseOf;
  std::unique_ptr<TExtra> fExtra;

 public:
  std::string SysName;  // system-generated name (constraints without a name)
  std::int32_t ObjID = 0;

 private:
  TDbObject fObjType = dboUnknown;
  TKindClass fKindClass = TKindClass::Other;
  // Bits, so that the class costs an object no room.
  bool fObjCreated : 1 = true;
  // DropDependDef is running for this object: a drop cascade that comes back
  // to it has met a cycle of objects that use each other.
  bool fDropping : 1 = false;

 public:
  bool CompExclude = false;  // left out of comparison and DDL

  friend class TCustomObjs;
  friend class TDependList;
};

// One entry of a dependency list: its name and kind are those of the object it
// points at (Obj), which it does not own. An entry is small, as there are two
// per link and tens of thousands of links in a large database: the name and
// the collection are read from Obj unless the entry was given others, and
// what few entries have (another name, a field qualifier, the collection of a
// link between two structures) takes one pointer, allocated only for them.
class TDependObj {
 public:
  // The field qualifier of an entry (see ObjField): a text read and written as
  // a std::string. It also keeps the entry's other rare parts, so that all of
  // them take one pointer.
  class TFieldText {
   public:
    const std::string& str() const;
    operator const std::string&() const { return str(); }
    bool empty() const { return str().empty(); }
    TFieldText& operator=(const std::string& Value);
    friend bool operator==(const TFieldText& a, std::string_view b) { return a.str() == b; }
    friend std::string operator+(const std::string& a, const TFieldText& b) { return a + b.str(); }

   private:
    struct TRare {
      std::string Field;
      std::string Name;
      TCustomObjs* Objs = nullptr;
      bool HasName = false;
      bool HasObjs = false;
    };
    TRare& Rare() {
      if (!fRare) fRare = std::make_unique<TRare>();
      return *fRare;
    }
    std::unique_ptr<TRare> fRare;
    friend class TDependObj;
  };

  explicit TDependObj(TCustomObjs* aObjs = nullptr);
  TDependObj(const TDependObj&) = delete;
  TDependObj& operator=(const TDependObj&) = delete;
  ~TDependObj();

  // The name the entry is filed under: Obj's own, unless it was given another.
  const std::string& ObjName() const;
  void SetObjName(const std::string& Value);
  TDbObject ObjType() const { return fObjType; }
  void SetObjType(TDbObject Value) { fObjType = Value; }
  // The collection that made the link: Obj's, unless it was given another.
  TCustomObjs* Objs() const;
  // The name with " (field: ...)", "(+/-) " before the name when computed, or
  // else the caption of the object.
  std::string GetCaption() const;
  std::string Caption() const { return GetCaption(); }
  // The entry of the same link in the other object's list (the UseIn entry of
  // a UseOf entry and the other way round); nullptr when unpaired.
  TDependObj* Partner() const { return fPartner; }

  // (The members are in the order that packs them closest.)
  TDbObj* Obj = nullptr;   // the object at the other end; not owned
  TFieldText ObjField;     // field name qualifier; empty for catalogue links
  std::int32_t PosX = -1;  // column in the parsed text
  std::int32_t PosY = -1;  // line in the parsed text
  bool Active = true;      // still to be acted on by the cascade
  bool Computed = false;   // dependency through a computed field

 private:
  // Files the entry under key: kept only when it is not Obj's name.
  void SetKey(std::string key);
  // Sets the collection: kept only when it is not Obj's.
  void SetObjs(TCustomObjs* aObjs);

  TDbObject fObjType = dboDepend;
  bool fLocal = false;     // both ends belong to the collection that linked them
  std::int32_t fPos = -1;  // index of the slot in its list
  TDependObj* fPartner = nullptr;

  friend class TDependList;
  friend class TDbObj;
  friend class TCustomObjs;
};
