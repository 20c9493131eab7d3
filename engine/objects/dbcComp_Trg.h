// Triggers: TTrgData.
#pragma once

#include <cstdint>
#include <string>

#include "engine/model/dbcClasses.h"

enum TBefAftType : std::uint8_t { baUnknown, baBefore, baAfter, baResolve, baFor, baInsteadOf };
enum TInsUpdDelType : std::uint8_t {
  iudUnknown,
  iudInsert,
  iudUpdate,
  iudDelete,
  iudInsUpd,
  iudSelect
};
using TInsUpdDelSet = TEnumSet<TInsUpdDelType, std::uint8_t>;

class TTrgData : public TDbObj {
 public:
  explicit TTrgData(TCustomObjs* aObjs = nullptr);

  // "CREATE TRIGGER " name, " FOR " owner (table and view triggers), the
  // state, the event part, " POSITION " n " " CR LF, then the body.
  std::string Def() const override;
  // The placeholder bodies of the users of a view trigger go first, then the
  // base's handling of the users.
  void DoBeforeDrop() override;
  // "DROP TRIGGER " + name.
  std::string DropDef() const override;
  // "ALTER TRIGGER " + name + CR LF + body.
  std::string AlterDef() const override;
  // Def with the body as extracted.
  std::string SourceDef() const override;

  // The placeholder body " AS Declare variable I integer;" CR LF "BEGIN I = 0; END".
  static std::string EmptyBody();
  bool HasEmptyBody() const { return Body() == EmptyBody(); }
  // A trigger of an external engine: its body is "EXTERNAL NAME '...' ENGINE
  // name [AS '...']", a declaration with nothing to empty or to parse.
  bool External() const;
  // Def with the placeholder body: compares two triggers' headers.
  std::string EmptyDef() const;
  // Gives a trigger that still exists its placeholder body: its uses are
  // switched off, the master trigger of the name is marked to have its body
  // restored, and ALTER TRIGGER (odbAlter) is added.
  void AssignEmptyBody();

  // The event part: "BEFORE "/"AFTER " and the events joined by " OR " for
  // a table or view trigger and for a DDL trigger ("ANY DDL STATEMENT" when
  // it fires on every one); "ON " + EventType + CR LF for a database trigger.
  std::string EventDef() const;
  // A trigger of the database (connect, transaction events), not of a table.
  bool IsDatabaseTrigger() const { return (Typ & kTypeMask) == kTypeDatabase; }
  // A trigger on DDL statements (BEFORE/AFTER CREATE TABLE, ANY DDL STATEMENT).
  bool IsDdlTrigger() const { return (Typ & kTypeMask) == kTypeDdl; }
  // Neither belongs to a table or view.
  bool IsDatabaseLevel() const override { return IsDatabaseTrigger() || IsDdlTrigger(); }
  // The DDL events of a DDL trigger's type joined by " OR ", or "ANY DDL
  // STATEMENT"; empty for another trigger.
  static std::string DdlEvents(std::int64_t aTyp);
  // The RDB$TRIGGER_TYPE of a DDL trigger from its events as DdlEvents
  // writes them ("CREATE TABLE OR ALTER TABLE", "ANY DDL STATEMENT", any
  // case and spacing); 0 when an event is unknown.
  static std::int64_t DdlType(bool aAfter, const std::string& aEvents);

  // RDB$TRIGGER_TYPE: its kind bits, and the bit of a DDL trigger that fires
  // after the statement.
  static constexpr std::int64_t kTypeMask = 0x6000;
  static constexpr std::int64_t kTypeDatabase = 0x2000;
  static constexpr std::int64_t kTypeDdl = 0x4000;
  static constexpr std::int64_t kDdlAny = 0x7FFFFFFFFFFFDFFELL;

  // The table or view the trigger belongs to ("DATABASE" for a database trigger).
  const std::string& OwnName() const { return fOwnName; }
  void SetOwnName(const std::string& Value);
  // The owning table, else view, of the trigger's structure; not owned.
  TDbObj* OwnObj() const;
  void SetOwnObj(TDbObj* Value) { fOwnObj = Value; }
  // The real body must be written back later; setting it also sets the twin.
  bool RestoreBody() const { return fRestoreBody; }
  void SetRestoreBody(bool Value);

 private:
  std::string fOwnName;
  mutable TDbObj* fOwnObj = nullptr;
  bool fRestoreBody = false;

 public:
  std::string SourceBody;  // the body as extracted
  // SQL SECURITY of Firebird 4: "DEFINER", "INVOKER", or empty (the database's).
  std::string SqlSecurity;
  std::string CreateBody;  // the body the trigger was last created with
  bool Active = true;
  TBefAftType BefAft = baUnknown;  // set for the single-event types
  TInsUpdDelSet InsUpdDel;         // set for the single-event types
  std::int32_t Position = 0;
  std::int64_t Typ = 0;   // RDB$TRIGGER_TYPE (a BIGINT: DDL triggers use all its bits)
  std::string EventType;  // event of a database trigger
};

class TPassContext;
class TCustomObjs;
class TCustomSQLExec;

// The trigger passes.
// Target view triggers the master does not have get the placeholder body
// before they go (odbEmptyDrop).
void EmptyTriggers(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                   TCmpObjSetType aCompare);
// Target triggers the master does not have are dropped.
void DropTriggers(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                  TCmpObjSetType aCompare);
// Master triggers missing from the target are created with their bodies.
void CreateTriggers(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                    TCmpObjSetType aCompare);
// Changed triggers: a changed header drops and creates the trigger, a changed
// body is written with ALTER TRIGGER; placeholder bodies are restored.
// The server version is the executor's (the target's, copied in by the
// comparer); before InterBase 6 a trigger is dropped and created instead of
// altered.
void AlterTriggers(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                   TCmpObjSetType aCompare);
// Database and DDL triggers: the target's that the master lacks or has
// otherwise are dropped first of all; the master's that the target lacks (or
// that were dropped) are created last of all, and emptied ones restored.
void DropDatabaseTriggers(TCustomObjs& aMaster, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                          TCmpObjSetType aCompare);
// A DDL trigger is refused ("needs Firebird 3") on an older target.
void CreateDatabaseTriggers(const TPassContext& aComparer);
