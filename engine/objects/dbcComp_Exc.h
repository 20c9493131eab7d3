// Exceptions: TExcData.
#pragma once

#include <string>

#include "engine/model/dbcClasses.h"

class TExcData : public TDbObj {
 public:
  explicit TExcData(TCustomObjs* aObjs = nullptr) : TDbObj(aObjs) { SetObjType(dboException); }

  std::string Msg;  // the exception's message
  bool Compare = false;
};
