// Triggers: TTrgData.
#pragma once

#include <cstdint>
#include <string>

#include "engine/model/dbcClasses.h"

class TTrgData : public TDbObj {
 public:
  explicit TTrgData(TCustomObjs* aObjs = nullptr);

  // "ALTER TRIGGER " + name + CR LF + body.
  std::string AlterDef() const override;
  // The placeholder body " AS Declare variable I integer;" CR LF "BEGIN I = 0; END".
  static std::string EmptyBody();
  bool HasEmptyBody() const { return Body() == EmptyBody(); }

  // The table or view the trigger belongs to ("DATABASE" for a database trigger).
  const std::string& OwnName() const { return fOwnName; }
  void SetOwnName(const std::string& Value) { fOwnName = Value; }
  // The owning table or view; not owned.
  TDbObj* OwnObj() const { return fOwnObj; }
  void SetOwnObj(TDbObj* Value) { fOwnObj = Value; }
  // The real body must be written back later; setting it also sets the twin.
  bool RestoreBody() const { return fRestoreBody; }
  void SetRestoreBody(bool Value);

 private:
  std::string fOwnName;
  TDbObj* fOwnObj = nullptr;
  bool fRestoreBody = false;

 public:
  std::string SourceBody;  // the body as extracted
  std::string CreateBody;  // the body the trigger was last created with
  bool Active = true;
  std::int32_t Position = 0;
  std::int32_t Typ = 0;   // RDB$TRIGGER_TYPE
  std::string EventType;  // event of a database trigger
};
