// Tables and their columns: TTblData owns its fields (TFldData). A TFldData
// also serves as a view column, a procedure parameter, a function argument and
// the data type of a domain.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/model/dbcClasses.h"

// A column of a table or view, a procedure parameter, a function argument or
// the type of a domain.
class TFldData : public TDbObj {
 public:
  explicit TFldData(TCustomObjs* aObjs = nullptr);

  // The bare name.
  std::string GetCaption() const override;
  // The quoted name, a blank and TypeDef (just the name while TypeDef is empty).
  std::string Def() const override;

  // The type with its attributes as it follows the column name. Empty until
  // the data-type attributes are modelled.
  std::string TypeDef() const { return {}; }
  // A computed column: its body is the COMPUTED BY expression.
  bool Computed() const { return !Body().empty(); }

  std::int32_t Position = 0;         // 0-based ordinal as extracted
  std::int32_t PositionTarget = -1;  // the twin column's Position
  std::int32_t DBPosition = 0;       // RDB$FIELD_POSITION
  bool Exists = false;               // exists in both databases
  bool Compare = false;              // the paired column is unchanged
  std::string OwnName;               // owning table, view, procedure or function
  TDbObj* OwnObj = nullptr;          // the owning object; not owned

 protected:
  std::string OwnerName() const override { return OwnName; }
};

// Columns of a table or view in position order, owned.
using TFldList = TOwnedObjList<TFldData>;

class TTblData : public TDbObj {
 public:
  explicit TTblData(TCustomObjs* aObjs = nullptr);

  // While true, computed columns are held back when the table is created.
  bool SkipComputedDef() const { return fSkipComputedDef; }
  void SetSkipComputedDef(bool Value) { fSkipComputedDef = Value; }
  // The column positions need updating; setting it also flags the twin.
  bool UpdateFieldPosition() const { return fUpdFldPos; }
  void SetUpdateFieldPosition(bool Value);

  // Files a column (owned), making this table its owner; returns it.
  TFldData* AddField(std::unique_ptr<TFldData> aFld);
  // The column of that exact name, or nullptr.
  TFldData* FieldByName(const std::string& aName) const { return Flds.ObjectOf(aName); }

 private:
  bool fSkipComputedDef = false;
  bool fUpdFldPos = false;

 public:
  TFldList Flds{false, true};  // position order; names compare case-sensitively
  bool Exists = false;         // exists in both databases
  bool Compare = false;        // the paired table is unchanged
  std::string ExternalFile;
  bool GlobalTemporary = false;
  TTblOnCommit TblOnCommit = tocUnknown;
};
