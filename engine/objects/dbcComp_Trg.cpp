/*
 * Builds the CREATE, ALTER, DROP and placeholder-body texts of a trigger from its RDB$TRIGGER_TYPE
 * bits, owner, state, position and body, and converts DDL event lists to and from those bits.
 * SourceDef and EmptyDef swap the body for a moment and call Def, so Def alone writes the header.
 * The passes below pair each master trigger with its target twin through RefObj and add statements
 * to the executor. The RestoreBody flag ties them together: AssignEmptyBody and a view's creation
 * set it, and AlterTriggers or CreateDatabaseTriggers writes the real body back and clears it.
 */
#include "engine/objects/dbcComp_Trg.h"

#include <sstream>

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcCompPass.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/objects/dbcUseKindRules.h"
#include "engine/script/dbcSQL_Exec.h"
#include "platform/StrUtils.h"

TTrgData::TTrgData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  BecomeKind(*this, dboTrigger, TKindClass::Trigger);
}

void TTrgData::SetOwnName(const std::string& Value) {
  fOwnName = Value;
  // Clearing the cached owner makes the next OwnObj look the new name up again.
  fOwnObj = nullptr;
}

TDbObj* TTrgData::OwnObj() const {
  // Resolved lazily into the mutable fOwnObj, and a table of the name wins over a view; when
  // neither is found the cache stays null and the lookup runs again on the next call.
  if (!fOwnObj && !fOwnName.empty() && Objs()) {
    if (TDbObj* t = Objs()->GetTable(fOwnName))
      fOwnObj = t;
    else
      fOwnObj = Objs()->GetView(fOwnName);
  }
  return fOwnObj;
}

namespace {

// The DDL events of a DDL trigger by their bit in RDB$TRIGGER_TYPE (bit 0 is
// AFTER, bits 13 to 15 are the kind bits and unused).
struct TDdlEvent {
  int bit;
  const char* name;
};
// Scanned in this order, so DdlEvents joins names in ascending bit order; bit 0 and the kind bits
// have no entry.
constexpr TDdlEvent kDdlEvents[] = {
    {1, "CREATE TABLE"},         {2, "ALTER TABLE"},        {3, "DROP TABLE"},
    {4, "CREATE PROCEDURE"},     {5, "ALTER PROCEDURE"},    {6, "DROP PROCEDURE"},
    {7, "CREATE FUNCTION"},      {8, "ALTER FUNCTION"},     {9, "DROP FUNCTION"},
    {10, "CREATE TRIGGER"},      {11, "ALTER TRIGGER"},     {12, "DROP TRIGGER"},
    {16, "CREATE EXCEPTION"},    {17, "ALTER EXCEPTION"},   {18, "DROP EXCEPTION"},
    {19, "CREATE VIEW"},         {20, "ALTER VIEW"},        {21, "DROP VIEW"},
    {22, "CREATE DOMAIN"},       {23, "ALTER DOMAIN"},      {24, "DROP DOMAIN"},
    {25, "CREATE ROLE"},         {26, "ALTER ROLE"},        {27, "DROP ROLE"},
    {28, "CREATE INDEX"},        {29, "ALTER INDEX"},       {30, "DROP INDEX"},
    {31, "CREATE SEQUENCE"},     {32, "ALTER SEQUENCE"},    {33, "DROP SEQUENCE"},
    {34, "CREATE USER"},         {35, "ALTER USER"},        {36, "DROP USER"},
    {37, "CREATE COLLATION"},    {38, "DROP COLLATION"},    {39, "ALTER CHARACTER SET"},
    {40, "CREATE PACKAGE"},      {41, "ALTER PACKAGE"},     {42, "DROP PACKAGE"},
    {43, "CREATE PACKAGE BODY"}, {44, "DROP PACKAGE BODY"}, {45, "CREATE MAPPING"},
    {46, "ALTER MAPPING"},       {47, "DROP MAPPING"},
};

}  // namespace

std::string TTrgData::DdlEvents(std::int64_t aTyp) {
  // Only a type whose kind bits say DDL has events; a table, view or database trigger gives an
  // empty string.
  if ((aTyp & kTypeMask) != kTypeDdl) return {};
  // Bit 0 is ORed into both sides so a BEFORE and an AFTER trigger on every statement both match
  // the all-events value.
  if ((aTyp | 1) == (kDdlAny | 1)) return "ANY DDL STATEMENT";
  std::string r;
  for (const TDdlEvent& e : kDdlEvents)
    if (aTyp & (std::int64_t{1} << e.bit)) r += (r.empty() ? "" : " OR ") + std::string(e.name);
  return r;
}

std::int64_t TTrgData::DdlType(bool aAfter, const std::string& aEvents) {
  // The words, upper case, one blank between them.
  std::string words;
  // Splitting on whitespace and rejoining with single blanks lets "create  table or alter table"
  // match the names in kDdlEvents.
  std::stringstream in(upz::UpperCase(aEvents));
  for (std::string w; in >> w;) words += (words.empty() ? "" : " ") + w;
  std::int64_t typ = 0;
  if (words == "ANY DDL STATEMENT") {
    typ = kDdlAny;
  } else {
    typ = kTypeDdl;
    size_t start = 0;
    for (;;) {
      // Each piece between " OR " separators must equal a name exactly; with no separator left,
      // substr(start, npos) takes the rest. Example: "CREATE TABLE OR ALTER TABLE" with aAfter
      // true gives 0x4000 | 1<<1 | 1<<2 | 1 = 0x4007.
      const size_t end = words.find(" OR ", start);
      const std::string ev = words.substr(start, end == std::string::npos ? end : end - start);
      const TDdlEvent* found = nullptr;
      for (const TDdlEvent& e : kDdlEvents)
        if (ev == e.name) found = &e;
      // One unknown piece, an empty one included, makes the whole result 0, which no valid DDL
      // type equals because each carries a kind bit.
      if (!found) return 0;
      typ |= std::int64_t{1} << found->bit;
      if (end == std::string::npos) break;
      start = end + 4;
    }
  }
  return aAfter ? typ | 1 : typ;
}

std::string TTrgData::EventDef() const {
  // The CRLF puts Def's following " POSITION" on its own line.
  if (IsDatabaseTrigger()) return "ON " + EventType + CRLF;
  // For a DDL trigger an odd type means AFTER, the reverse of the table rule below.
  if (IsDdlTrigger()) return std::string((Typ & 1) ? "AFTER " : "BEFORE ") + DdlEvents(Typ);
  static const char* const kEvents[] = {nullptr, "INSERT", "UPDATE", "DELETE"};
  std::string r = (Typ & 1) ? "BEFORE " : "AFTER ";
  // Adding 1 turns the type into three two-bit slots at bits 1, 3 and 5, each 0 for none or an
  // index into kEvents. Example: Typ 17 gives t 18 (binary 10010), slots 1, 2, 0, so "BEFORE
  // INSERT OR UPDATE"; Typ 2 gives t 3, slots 1, 0, 0, so "AFTER INSERT".
  const std::int64_t t = Typ + 1;
  bool first = true;
  for (int shift : {1, 3, 5}) {
    const int ev = (t >> shift) & 3;
    if (ev == 0) continue;
    if (!first) r += " OR ";
    r += kEvents[ev];
    first = false;
  }
  return r;
}

std::string TTrgData::Def() const {
  std::string r = "CREATE TRIGGER " + QuoteIdent(ObjName());
  // Database-level triggers get no FOR clause; otherwise the stored owner name is written,
  // whatever OwnObj resolves to.
  if (IsDatabaseLevel())
    r += CRLF;
  else
    r += " FOR " + QuoteIdent(fOwnName) + CRLF;
  r += Active ? "ACTIVE " : "INACTIVE ";
  r += EventDef();
  r += " POSITION " + std::to_string(Position) + " " + CRLF;
  // An empty SqlSecurity writes no clause.
  if (!SqlSecurity.empty()) r += "SQL SECURITY " + SqlSecurity + CRLF;
  return r + Body();
}

std::string TTrgData::SourceDef() const {
  // const_cast lets this const method swap the body, since Def reads Body(): SourceBody is filled
  // from the current body on first use, Def is built with it, and the current body is put back.
  auto self = const_cast<TTrgData*>(this);
  if (self->SourceBody.empty()) self->SourceBody = Body();
  std::string body = Body();
  self->SetBody(SourceBody);
  std::string r = Def();
  self->SetBody(body);
  return r;
}

std::string TTrgData::EmptyDef() const {
  auto self = const_cast<TTrgData*>(this);
  // The same swap with the placeholder body, so two triggers' EmptyDef texts differ only when
  // their headers do.
  std::string body = Body();
  self->SetBody(EmptyBody());
  std::string r = Def();
  self->SetBody(body);
  return r;
}

std::string TTrgData::DropDef() const {
  return "DROP TRIGGER " + QuoteIdent(ObjName());
}

std::string TTrgData::AlterDef() const {
  // ALTER TRIGGER keeps the SQL SECURITY it is not told of: it is named, or
  // dropped where the twin has one (a target without any knows no DROP).
  std::string r = "ALTER TRIGGER " + QuoteIdent(ObjName());
  const auto* twin = dynamic_cast<const TTrgData*>(RefObj());
  if (!SqlSecurity.empty())
    r += " SQL SECURITY " + SqlSecurity;
  else if (twin && !twin->SqlSecurity.empty())
    r += " DROP SQL SECURITY";
  return r + CRLF + Body();
}

std::string TTrgData::EmptyBody() {
  return std::string(" AS Declare variable I integer;") + CRLF + "BEGIN I = 0; END";
}

void TTrgData::SetRestoreBody(bool Value) {
  fRestoreBody = Value;
  // The twin's field is written directly rather than through SetRestoreBody, so the call does not
  // bounce back.
  if (auto twin = dynamic_cast<TTrgData*>(RefObj())) twin->fRestoreBody = Value;
}

bool TTrgData::External() const {
  return upz::StartsText(upz::TrimLeft(Body()), "EXTERNAL NAME");
}

void TTrgData::AssignEmptyBody() {
  // Nothing is done for a trigger not created on the server, one already holding the placeholder,
  // or an external one.
  if (!ObjCreated() || HasEmptyBody() || External()) return;
  SetBody(EmptyBody());
  // With the placeholder the trigger no longer uses what its real body did, so those entries are
  // switched off for the drop cascade.
  for (TDependObj* e : UseOf()) e->Active = false;
  if (TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr)
    if (TTrgData* m = master->GetTrigger(ObjName())) m->SetRestoreBody(true);
  AddStatement(AlterDef(), stTrigger, ObjName(), dboTrigger, odbAlter);
}

void TTrgData::DoBeforeDrop() {
  TCustomObjs* target = Objs() ? Objs()->ObjsTarget() : nullptr;
  // Only a trigger owned by a target view is handled: the view's active user entries naming this
  // trigger get the placeholder body when created and non-empty, and are switched off so the
  // view's own drop skips them.
  if (TViwData* viw = target ? target->GetView(fOwnName) : nullptr) {
    for (int i = 0; i < viw->UseIn().Count(); ++i) {
      TDependObj* e = viw->UseIn()[i];
      auto trg = dynamic_cast<TTrgData*>(e->Obj);
      if (!e->Active || !trg || trg->ObjName() != ObjName()) continue;
      if (trg->ObjCreated() && !trg->Body().empty()) trg->AssignEmptyBody();
      e->Active = false;
    }
  }
  TDbObj::DoBeforeDrop();
}

// ---------------------------------------------------------------------------
// Passes.

namespace {

void GenComment(TCustomSQLExec& aExec, const TDbObj& aObj, const std::string& aText) {
  aExec.AddComment(aObj.GenComment(aText));
}

bool BelongsToView(const TTrgData& t, const TCustomObjs& aObjs) {
  return dynamic_cast<TViwData*>(t.OwnObj()) || aObjs.GetView(t.OwnName());
}

}  // namespace

void EmptyTriggers(TCustomObjs& /*aMaster*/, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                   TCmpObjSetType /*aCompare*/) {
  for (TTrgData* t : aTarget.Trg) {
    // Only non-excluded target view triggers with no master twin; one whose trimmed body already
    // equals the placeholder is left alone.
    if (t->CompExclude || t->RefObj() || !BelongsToView(*t, aTarget)) continue;
    if (upz::Trim(t->Body()) == upz::Trim(TTrgData::EmptyBody())) continue;
    t->SetBody(TTrgData::EmptyBody());
    GenComment(aExec, *t, "Empty trigger body before drop...");
    // The body is set first because AlterDef writes the current body.
    aExec.Add(t->AlterDef(), stTrigger, t->ObjName(), dboTrigger, odbEmptyDrop);
  }
}

void DropTriggers(TCustomObjs& /*aMaster*/, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                  TCmpObjSetType /*aCompare*/) {
  bool any = false;
  for (TTrgData* t : aTarget.Trg) {
    // Database and DDL triggers are left to DropDatabaseTriggers.
    if (t->CompExclude || t->RefObj() || !t->ObjCreated() || t->IsDatabaseLevel()) continue;
    // The heading is written once, before the first trigger handled, and the closing blank line
    // only when a heading was written.
    if (!any) GenComment(aExec, *t, "Drop Trigger...");
    any = true;
    t->DropDependDef();
  }
  if (any) aExec.AddComment(CRLF);
}

void CreateTriggers(TCustomObjs& aMaster, TCustomObjs& /*aTarget*/, TCustomSQLExec& aExec,
                    TCmpObjSetType aCompare) {
  bool any = false;
  for (TTrgData* m : aMaster.Trg) {
    // Database-level triggers are left to CreateDatabaseTriggers, and ones created earlier in the
    // script are skipped.
    if (m->CompExclude || m->RefObj() || m->ObjCreated() || m->IsDatabaseLevel()) continue;
    if (!any) GenComment(aExec, *m, "Create trigger...");
    any = true;
    m->CreateDependDef();
    if (aCompare.Contains(coDescription) && !m->Description().empty()) aExec.AddDescription(m);
  }
  if (any) aExec.AddComment(CRLF);
}

void AlterTriggers(TCustomObjs& aMaster, TCustomObjs& /*aTarget*/, TCustomSQLExec& aExec,
                   TCmpObjSetType aCompare) {
  TIBSQLServerVersionType aServerVersion = st_Firebird_25;
  // An executor that is not a TSQLExec leaves st_Firebird_25 as the version.
  if (auto sqlExec = dynamic_cast<TSQLExec*>(&aExec))
    aServerVersion = sqlExec->IBServerOptions().SQLServerVersion();
  bool anyExisting = false, anyCreated = false;
  for (TTrgData* m : aMaster.Trg) {
    if (m->CompExclude || m->IsDatabaseLevel()) continue;
    auto t = dynamic_cast<TTrgData*>(m->RefObj());
    bool selected = false;
    // A trigger is picked when its created twin's full definition differs, when it is flagged for
    // restore, or when it has no twin, was created in this script and its body differs from the
    // one it was created with.
    if (t && t->ObjCreated() && m->Def() != t->Def()) {
      if (!anyExisting) GenComment(aExec, *m, "Alter exist trigger...");
      anyExisting = true;
      selected = true;
    } else if (m->RestoreBody()) {
      selected = true;
    } else if (!t && m->ObjCreated() && !m->CreateBody.empty() && m->CreateBody != m->Body()) {
      if (!anyCreated) GenComment(aExec, *m, "Alter created trigger...");
      anyCreated = true;
      selected = true;
    }
    // An unpicked trigger only gets its description when it differs from the twin's.
    if (!selected) {
      if (t && aCompare.Contains(coDescription) && m->Description() != t->Description())
        aExec.AddDescription(m);
      continue;
    }
    // EmptyDef ignores the body, so only a changed header lands here; the twin records the new
    // definition once dropped and created.
    if (t && m->EmptyDef() != t->EmptyDef()) {
      // The header changed (owner, state, event or position).
      t->DropDependDef();
      m->CreateDependDef();
      t->SetCurrentDefinition(m->Def());
    } else if (aServerVersion >= st_InterBase_6x) {
      // An equal twin body with no restore flag needs no statement; otherwise the twin takes the
      // new body and definition so later checks see the change as made.
      if (!t || t->Body() != m->Body() || m->RestoreBody()) {
        m->DoBeforeCreate();
        aExec.Add(m->AlterDef(), stTrigger, m->ObjName(), dboTrigger, odbAlter);
        m->DoAfterCreate();
        if (t) {
          t->SetBody(m->Body());
          t->SetCurrentDefinition(m->Def());
        }
      }
    } else {
      // Without ALTER support the old trigger goes first; a master already created in this script
      // gets its ALTER text, any other the full CREATE.
      if (t && t->ObjCreated()) t->DropDependDef();
      m->DoBeforeCreate();
      if (m->ObjCreated())
        aExec.Add(m->AlterDef(), stTrigger, m->ObjName(), dboTrigger, odbCreate);
      else {
        aExec.Add(m->Def(), stTrigger, m->ObjName(), dboTrigger, odbCreate);
        m->DoAfterCreate();
      }
    }
    // Clears the flag on the master and its twin, whichever branch ran.
    m->SetRestoreBody(false);
    if (aCompare.Contains(coDescription) && !m->Description().empty()) aExec.AddDescription(m);
  }
}

// Database and DDL triggers are dropped before the script's first change and
// created after its last: a DDL trigger of the target would otherwise fire on
// the script's own statements (one that raises stops every later statement,
// its own DROP included), and a new one of the master would fire on those
// that follow it. The attachments skip such triggers where the server lets
// them; this order keeps the script working where it does not.
void DropDatabaseTriggers(TCustomObjs& /*aMaster*/, TCustomObjs& aTarget, TCustomSQLExec& aExec,
                          TCmpObjSetType /*aCompare*/) {
  bool any = false;
  for (TTrgData* t : aTarget.Trg) {
    if (t->CompExclude || !t->IsDatabaseLevel() || !t->ObjCreated()) continue;
    // Only a changed header (state, event, position) drops it; a changed
    // body is altered after the script's last change.
    auto m = dynamic_cast<TTrgData*>(t->RefObj());
    if (m && m->EmptyDef() == t->EmptyDef()) continue;
    if (!any) GenComment(aExec, *t, "Drop database trigger...");
    any = true;
    t->DropDependDef();
  }
  if (any) aExec.AddComment(CRLF);
}

void CreateDatabaseTriggers(const TPassContext& aComparer) {
  TCustomObjs* master = aComparer.MObjs();
  TCustomObjs* target = aComparer.TgtObjs();
  TCustomSQLExec* exec = aComparer.SQLExec();
  // Nothing is done unless master, target and executor are all present.
  if (!master || !target || !exec) return;
  TCustomObjs& aMaster = *master;
  TCustomObjs& aTarget = *target;
  TCustomSQLExec& aExec = *exec;
  const TCmpObjSetType aCompare = aComparer.CompareObjects();
  bool any = false;
  for (TTrgData* m : aMaster.Trg) {
    if (m->CompExclude || !m->IsDatabaseLevel()) continue;
    auto t = dynamic_cast<TTrgData*>(m->RefObj());
    // Missing means the target has no created twin and the master trigger has not been created yet
    // in this script.
    const bool missing = (!t || !t->ObjCreated()) && !m->ObjCreated();
    // A server before Firebird 3 has no DDL triggers.
    if (missing && m->IsDdlTrigger() && !aComparer.TargetIsFirebird3()) {
      aComparer.AddRefusal("TRIGGER " + m->ObjName(), "needs Firebird 3", TRefusalKind::Gated);
      continue;
    }
    // An existing trigger, whose header matched so DropDatabaseTriggers kept it, is altered when
    // flagged or when its body differs.
    const bool restore =
        !missing && t && t->ObjCreated() && (m->RestoreBody() || m->Body() != t->Body());
    if (missing || restore) {
      if (!any) GenComment(aExec, *m, "Create database trigger...");
      any = true;
    }
    if (missing) {
      m->CreateDependDef();
      // As the grant passes: grants are compared with one of these kinds.
      if (aCompare.Contains(coGrant) || aCompare.Contains(coRoleGrant) ||
          aCompare.Contains(coUserGrant))
        CreateGrantsTo(TPassArgs{aMaster, aTarget, aExec, aCompare, nullptr}, dboTrigger,
                       m->ObjName());
    } else if (restore) {
      m->DoBeforeCreate();
      aExec.Add(m->AlterDef(), stTrigger, m->ObjName(), dboTrigger, odbAlter);
      m->DoAfterCreate();
      // The twin takes the new body so no later pass sees a difference.
      t->SetBody(m->Body());
      m->SetRestoreBody(false);
    }
    // The description goes out for a created trigger, or when it differs from an existing twin's.
    if (aCompare.Contains(coDescription) && !m->Description().empty() &&
        (missing || !t || m->Description() != t->Description()))
      aExec.AddDescription(m);
  }
  if (any) aExec.AddComment(CRLF);
}
