// Views: TViwData with its columns.
#pragma once

#include <memory>
#include <string>

#include "engine/objects/dbcComp_Tbl.h"

class TViwData : public TDbObj {
 public:
  explicit TViwData(TCustomObjs* aObjs = nullptr);

  // The view must be dropped and created again even when its text is
  // unchanged. Writing it also writes the twin when the value differs there.
  bool ReCreate() const { return fReCreate; }
  void SetReCreate(bool Value);

  // Files a column (owned), making this view its owner; returns it.
  TFldData* AddField(std::unique_ptr<TFldData> aFld);
  // The column of that name, letter case ignored, or nullptr.
  TFldData* FieldByName(const std::string& aName) const { return Flds.ObjectOf(aName); }

 private:
  bool fReCreate = false;

 public:
  TFldList Flds{false, false};  // position order; look-ups ignore letter case
};
