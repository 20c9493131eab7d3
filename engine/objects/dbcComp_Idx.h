// Indices: TIdxData.
#pragma once

#include <cstdint>
#include <string>

#include "engine/objects/dbcComp_Tbl.h"

class TIdxData : public TDbObj {
 public:
  explicit TIdxData(TCustomObjs* aObjs = nullptr) : TDbObj(aObjs) { SetObjType(dboIndex); }

  bool Unique = false;
  bool Desc = false;           // descending
  std::string TblName;         // the indexed table
  TFldList Flds{false, true};  // segment columns in segment order
  bool Active = true;
  std::int32_t SegmentCount = 0;
};
