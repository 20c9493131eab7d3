// Table constraints: TCtrData (primary, unique and foreign keys, checks).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/model/dbcTypes.h"
#include "engine/objects/dbcCompPass.h"
#include "engine/objects/dbcComp_Fld.h"

enum TConstraintType : std::uint8_t {
  ctPKey,
  ctUnique,
  ctFKey,
  ctCheck,
  ctKey,
  ctDefault,
  ctNotNull,
  ctReferences
};
UPZ_ENUM_NAMES(TConstraintType, "ctPKey", "ctUnique", "ctFKey", "ctCheck", "ctKey", "ctDefault",
               "ctNotNull", "ctReferences");

// Referential action of a foreign key. udaNoAction is the rule left unsaid
// (the server keeps RESTRICT); udaStatedNoAction is NO ACTION as written,
// which the server keeps apart from it.
enum TUDAction : std::uint8_t {
  udaNoAction,
  udaRestrict,
  udaCascade,
  udaDefault,
  udaNull,
  udaStatedNoAction
};
UPZ_ENUM_NAMES(TUDAction, "udaNoAction", "udaRestrict", "udaCascade", "udaDefault", "udaNull",
               "udaStatedNoAction");

enum TMatchAction : std::uint8_t { maSimple, maFull, maPartial };
UPZ_ENUM_NAMES(TMatchAction, "maSimple", "maFull", "maPartial");

class TCtrData : public TDbObj {
 public:
  explicit TCtrData(TCustomObjs* aObjs = nullptr);

  // A named constraint is keyed by its name; an unnamed one by its Def text
  // written with SQL dialect 1 (identifiers unquoted), and "#n" after it for
  // the n-th other one of that text (Twin).
  std::string GetObjKeyDef() const override;
  // "ALTER TABLE " + table + " ADD " + ConstraintDef(false).
  std::string Def() const override;
  // Def, but a check is written as the database stores its text (Source).
  std::string CreateDef() const override;

  // By name (or system name): ALTER TABLE ... DROP CONSTRAINT ...; an unnamed
  // constraint without a system name gets a comment, and a primary key also
  // the delete of its catalogue row.
  std::string DropDef() const override;
  // Creates the tables and columns it uses (and the key a foreign key
  // references) first; the base walk is not run.
  void DoBeforeCreate() override;
  // A primary or unique key: a reconnect, then the foreign keys that use it
  // are dropped; nothing for the other types. The base walk is not run.
  void DoBeforeDrop() override;

  // The constraint clause: CONSTRAINT name, then the key, check or reference.
  std::string ConstraintDef(bool ForField) const;
  // The quoted column names of Flds (RefFlds), separated by ", ".
  std::string FieldsSeq() const;
  std::string RefFldsSeq() const;

  // Setting the type also sets the object kind (dboPKey, dboUnique, ...).
  TConstraintType ctType() const { return fCtType; }
  void SetctType(TConstraintType Value);
  const std::string& TblName() const { return fTblName; }
  void SetTblName(const std::string& Value) { fTblName = Value; }
  const std::string& RefTblName() const { return fRefTblName; }
  void SetRefTblName(const std::string& Value) { fRefTblName = Value; }

 private:
  TConstraintType fCtType = ctFKey;
  std::string fTblName;
  std::string fRefTblName;

 public:
  TFldList Flds{false, true};     // the constrained columns in key order
  TFldList RefFlds{false, true};  // the referenced columns of a foreign key
  TUDAction OnUpdate = udaNoAction;
  TUDAction OnDelete = udaNoAction;
  bool UsingDescIndex = false;
  std::string UsingIndex;  // backing index named in a USING clause
  // A check as stored (RDB$TRIGGER_SOURCE: "check (...)"); CreateDef writes
  // it while Body is still the condition read from it.
  std::string Source;
  // An unnamed constraint of the same text as Twin others of its table read
  // before it: the n-th of a kind pairs with the n-th of the other database.
  int Twin = 0;
};

// Appends a column named aName to a constraint's or index's column list.
TFldData* AddKeyField(TFldList& aList, TCustomObjs* aObjs, const std::string& aName);

// The primary or unique key of aFKey's referenced table whose columns are the
// foreign key's referenced columns in order; nullptr when there is none.
TCtrData* FindReferencedKey(const TCustomObjs& aObjs, const TCtrData& aFKey);
// The same among aKeys, the constraints of the referenced table in the
// collection's order (found by the caller once per table).
TCtrData* FindReferencedKey(const std::vector<TCtrData*>& aKeys, const TCtrData& aFKey);
// The primary and unique keys of a collection by table name, each table's in
// the collection's order: what FindReferencedKey takes for a table, found once.
using TKeysByTable = std::unordered_map<std::string, std::vector<TCtrData*>>;
TKeysByTable KeysByTable(const TCustomObjs& aObjs);
// The key aFKey references among aKeys, as FindReferencedKey finds it in the
// collection aKeys were taken from.
TCtrData* FindReferencedKey(const TKeysByTable& aKeys, const TCtrData& aFKey);
// Links every foreign key of the collection to the key it references, so that
// the key is dropped only after the foreign key and created before it.
void LinkReferencedKeys(TCustomObjs& aObjs);

// The compare kind a constraint type is compared under.
TCmpObjType CmpKindOf(TConstraintType aType);

// Set of constraint types, as CreateConstraints takes it.
using TConstraintTypeSet = TEnumSet<TConstraintType, std::uint8_t>;

// Comparison passes. DropConstraints drops the target constraints of compared
// types that the master lacks or defines differently (last to first);
// CreateConstraints creates the master constraints of the given types that do
// not count as created, in groups by type with their headings.
void DropConstraints(const TPassArgs& a);
void CreateConstraints(const TPassArgs& a, TConstraintTypeSet aKinds);

// The same passes in the form the comparer runs them.
void DropConstraints(const TPassContext& aComparer);
// Every constraint type but defaults, and defaults alone (none in Firebird).
void CreateConstraints(const TPassContext& aComparer);
void CreateDefaultConstraints(const TPassContext& aComparer);
