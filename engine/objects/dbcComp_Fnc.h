// External functions: TUdfData with its arguments and result.
#pragma once

#include <memory>
#include <string>

#include "engine/objects/dbcComp_Tbl.h"

class TUdfData : public TDbObj {
 public:
  explicit TUdfData(TCustomObjs* aObjs = nullptr);

  // The result; owned.
  TFldData* RtnFld() const { return fRtnFld.get(); }

  TFldList PrmList{false, true};  // the arguments in order, owned
  std::string EntryPoint;
  std::string ModuleName;
  bool FreeIt = false;

 private:
  std::unique_ptr<TFldData> fRtnFld;
};
