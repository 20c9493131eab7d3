// Table constraints: TCtrData (primary, unique and foreign keys, checks).
#pragma once

#include <cstdint>
#include <string>

#include "engine/objects/dbcComp_Tbl.h"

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

// Referential action of a foreign key.
enum TUDAction : std::uint8_t { udaNoAction, udaRestrict, udaCascade, udaDefault, udaNull };
UPZ_ENUM_NAMES(TUDAction, "udaNoAction", "udaRestrict", "udaCascade", "udaDefault", "udaNull");

enum TMatchAction : std::uint8_t { maSimple, maFull, maPartial };
UPZ_ENUM_NAMES(TMatchAction, "maSimple", "maFull", "maPartial");

class TCtrData : public TDbObj {
 public:
  explicit TCtrData(TCustomObjs* aObjs = nullptr);

  // A named constraint is keyed by its name; an unnamed one by its Def text
  // written with SQL dialect 1 (identifiers unquoted).
  std::string GetObjKeyDef() const override;
  // "ALTER TABLE " + table + " ADD " + ConstraintDef(false).
  std::string Def() const override;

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
};
