// Generators: TGnrData.
#pragma once

#include <cstdint>

#include "engine/model/dbcClasses.h"

class TGnrData : public TDbObj {
 public:
  explicit TGnrData(TCustomObjs* aObjs = nullptr) : TDbObj(aObjs) { SetObjType(dboGenerator); }

  std::int32_t Value = 0;  // current value; not read from the catalogue
};
