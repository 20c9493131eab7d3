// Domains: TDmnData with the TFldData that carries its type.
#pragma once

#include <memory>
#include <string>

#include "engine/objects/dbcComp_Tbl.h"

class TDmnData : public TDbObj {
 public:
  explicit TDmnData(TCustomObjs* aObjs = nullptr);

  // The bare name.
  std::string GetCaption() const override { return ObjName(); }

  // The domain's type, default, NOT NULL flag and check; owned, its owner is
  // the domain.
  TFldData* Data() const { return fData.get(); }

 private:
  std::unique_ptr<TFldData> fData;
};
