/*
 * Drives a schema comparison of a master and a target database and writes the script that brings
 * the target to the master. ComparePasses is a fixed table of passes run in vector order; each
 * runs only when the compared kinds meet its sets. TCustomDBComparer holds the two structures,
 * their extractors, the script executor and a pass context that bundles the collections, options,
 * warnings, refusals, held objects and target row access for the passes. TDBComparer extracts both
 * databases first, with the target first and the master possibly on a worker thread.
 * CompareDatabases then prepares the objects and the executor, runs the passes inside one pass
 * context, finishes the plan and restores held objects.
 */
#include "engine/compare/dbcDBComparer.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <string>

#include "engine/access/dbcDBEngine.h"
#include "engine/compare/dbcGates.h"
#include "engine/compare/dbcPlan.h"
#include "engine/compare/dbcSyncPair.h"
#include "engine/extract/dbcCustomExtract.h"
#include "engine/extract/dbcExtractPair.h"
#include "engine/extract/dbcIBDatabaseExtract.h"
#include "engine/model/dbcClasses.h"
#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/objects/dbcBodyWords.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Exc.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/script/dbcSQL_Exec.h"
#include "platform/StrUtils.h"

// ---------------------------------------------------------------------------
// The order of passes.

TCmpObjSetType KeyCmpObjs() {
  // The constraint kinds; a pass keyed by this set runs when any one of them is compared.
  return {coPrimaryKey, coForeignKey, coUnique, coCheck};
}
TCmpObjSetType GrantCmpObjs() {
  // The grant kinds, used the same way as the key set for the grant passes.
  return {coGrant, coRoleGrant, coUserGrant};
}

namespace {

// The header and the character set pass are the comparer's own.
void AddScriptHeaderPass(TCustomDBComparer& c) {
  // These wrappers let passes that belong to TDBComparer sit in the table; on any other
  // TCustomDBComparer the cast fails and the pass does nothing.
  if (auto* d = dynamic_cast<TDBComparer*>(&c)) d->AddScriptHeader();
}
void SyncDatabaseCharSetPass(TCustomDBComparer& c) {
  if (auto* d = dynamic_cast<TDBComparer*>(&c)) d->SyncDatabaseCharSet();
}
void SyncDatabaseSettingsPass(TCustomDBComparer& c) {
  if (auto* d = dynamic_cast<TDBComparer*>(&c)) d->SyncDatabaseSettings();
}
void DropCollationsPass(TCustomDBComparer& c) {
  if (auto* d = dynamic_cast<TDBComparer*>(&c)) d->DropCollations();
}

// A row with nothing to run for Firebird (passes of other dialects).
TPassOp Nothing(const char* aName) {
  // Built from a name alone, the row keeps its place and its log line in the table and carries no
  // callable for Run to call.
  return TPassOp(aName);
}

}  // namespace

// The stringified function name becomes the pass's Name, which RunPasses puts in the error message
// of a guarded pass.
#define UPZ_PASS(f) TPassOp(&(f), #f)

// One row per pass, in the order the passes run. Columns: row number, the
// kinds of which one must be compared (empty: always), the log line written
// before the pass, the pass (the comment names the branch of the kind's module).
// clang-format off
const std::vector<TComparePass>& ComparePasses() {
  // Always is an empty set, and Applies treats an empty set as no condition at all.
  const TCmpObjSetType Always{}, K = KeyCmpObjs(), G = GrantCmpObjs();
  // The table is built once, on the first call. The row number is not used by Applies or
  // RunPasses; the order of the vector alone decides. Some passes appear more than once
  // (CreatePackages, CreateViews, AlterProcedures, AlterPsqlFunctions), so they run again at later
  // points. The first CreateViews row is the only one marked guarded, so an exception there is
  // reported and the passes go on. CreateDefaultConstraints needs a procedure kind and also one of
  // the key kinds.
  static const std::vector<TComparePass> passes = {
  // row kinds           log line before the pass
  //                     pass
    {1,  Always,         "Đang kiểm tra tables...",
                         UPZ_PASS(MarkTables)},                                 // kinds
    {1,  Always,         nullptr,
                         UPZ_PASS(GateServerVersions)},                         // gates
    // What holds rows goes only as the row gate decides, before the first
    // drop pass: a table it keeps keeps its keys, indices and triggers too.
    {1,  {coTable},      nullptr,
                         UPZ_PASS(GateRowDrops)},                               // plan
    {2,  Always,         nullptr,
                         TPassOp(&AddScriptHeaderPass, "AddScriptHeader")},
    {2,  {coTrigger},    nullptr,
                         UPZ_PASS(DropDatabaseTriggers)},                       // bodies
    {3,  Always,         nullptr,
                         TPassOp(&SyncDatabaseCharSetPass, "SyncDatabaseCharSet")},
    {3,  Always,         nullptr,
                         TPassOp(&SyncDatabaseSettingsPass, "SyncDatabaseSettings")},
    {4,  K,              "Đang kiểm tra Keys cần xóa...",
                         UPZ_PASS(DropConstraints)},                            // keys
    {5,  {coDomain},     "Đang kiểm tra DoMain cần xóa...",
                         UPZ_PASS(CreateDomains)},                              // kinds
    {6,  {coFunction},   "Đang kiểm tra Functions cần xóa...",
                         UPZ_PASS(CreateFunctions)},                            // bodies
    {7,  {coProcedure, coTrigger}, nullptr,
                         UPZ_PASS(GateExternalEngines)},                        // bodies
    {7,  {coTrigger},    "Đang kiểm tra Trigger cần xóa...",
                         UPZ_PASS(EmptyTriggers)},                              // bodies
    {8,  {coPackage},    nullptr,
                         UPZ_PASS(DropPackages)},                               // bodies
    {8,  {coProcedure},  "Đang kiểm tra Procedure cần xóa...",
                         UPZ_PASS(DropProcedures)},                             // bodies
    {8,  {coFunction},   nullptr,
                         UPZ_PASS(DropPsqlFunctions)},                          // functions
    {9,  {coTrigger},    "Đang kiểm tra Trigger cần xóa...",
                         UPZ_PASS(DropTriggers)},                               // bodies
    {10, {coIndex},      "Đang kiểm tra index cần xóa...",
                         UPZ_PASS(DropIndices)},                                // keys
    {11, {coView},       "Đang kiểm tra view cần xóa...",
                         UPZ_PASS(DropViews)},                                  // bodies
    {12, {coFunction},   "Đang kiểm tra function cần sửa...",
                         UPZ_PASS(AlterFunctions)},                             // bodies
    {12, {coFunction},   nullptr,
                         UPZ_PASS(PreparePsqlFunctionSignatures)},              // functions
    {13, {coException},  nullptr,
                         UPZ_PASS(DropExceptions)},                             // keys
    {14, {coFunction},   nullptr,
                         UPZ_PASS(DropFunctions)},                              // bodies
    {15, {coDomain},     "Đang kiểm tra Domain cần sửa...",
                         UPZ_PASS(AlterDomains)},                               // kinds
    {15, {coPackage},    nullptr,
                         UPZ_PASS(CreatePackages)},                             // bodies
    {16, {coTable},      "Đang kiểm tra table cần tạo mới...",
                         UPZ_PASS(CreateTables)},                               // kinds
    {17, {coTable},      "Đang kiểm tra field cần tạo mới...",
                         UPZ_PASS(CreateFields)},                               // kinds
    {17, {coTable},      nullptr,
                         UPZ_PASS(AlterFields)},                                // kinds
    {18, {coTable},      "Đang kiểm tra field cần xóa...",
                         UPZ_PASS(DropFields)},                                 // kinds
    {19, {coProcedure},  "Đang kiểm tra Procedure cần tạo mới...",
                         UPZ_PASS(CreateProcedures)},                           // bodies
    {19, {coFunction},   nullptr,
                         UPZ_PASS(CreatePsqlFunctions)},                        // functions
    {19, {coDomain},     nullptr,
                         UPZ_PASS(AddPendingDomainChecks)},                     // kinds
    {20, {coDomain},     nullptr,
                         UPZ_PASS(DropDomains)},                                // kinds
    {20, {coPackage},    nullptr,
                         UPZ_PASS(CreatePackages)},                             // bodies
    {21, {coView},       "Đang kiểm tra View cần tạo mới...",
                         UPZ_PASS(CreateViews), {}, true},                      // bodies
    {21, {coPackage},    nullptr,
                         UPZ_PASS(CreatePackages)},                             // bodies
    {22, {coView},       "Đang kiểm tra View cần sửa...",
                         UPZ_PASS(AlterViews)},                                 // bodies
    {23, {coIndex},      "Đang kiểm tra Index cần tạo mới...",
                         UPZ_PASS(CreateIndices)},                              // keys
    {24, {coIndex},      "Đang kiểm tra Index cần sửa...",
                         UPZ_PASS(AlterIndices)},                               // keys
    {25, {coGenerator},  nullptr,
                         UPZ_PASS(CreateGenerators)},                           // keys
    {26, {coException},  nullptr,
                         UPZ_PASS(CreateExceptions)},                           // keys
    {26, {coException},  nullptr,
                         UPZ_PASS(AlterExceptions)},                            // keys
    {27, K,              "Đang kiểm tra Key cần tạo mới...",
                         UPZ_PASS(CreateConstraints)},      // keys: every kind but defaults
    {28, {coProcedure},  nullptr,
                         UPZ_PASS(AlterProcedures)},                            // bodies
    {28, {coFunction},   nullptr,
                         UPZ_PASS(AlterPsqlFunctions)},                         // functions
    {28, {coProcedure},  "Đang kiểm tra Key cần tạo mới...",
                         UPZ_PASS(CreateDefaultConstraints), K},   // keys: none in Firebird
    {29, {coTrigger},    "Đang kiểm tra Trigger cần tạo mới...",
                         UPZ_PASS(CreateTriggers)},                             // bodies
    {30, {coView},       "Đang kiểm tra view cần tạo mới...",
                         UPZ_PASS(CreateViews)},                                // bodies
    {30, {coTable},      nullptr,
                         UPZ_PASS(CompleteStubbedComputed)},                    // kinds
    {31, {coTrigger},    "Đang kiểm tra trigger cần sửa...",
                         UPZ_PASS(AlterTriggers)},                              // bodies
    {32, {coGenerator},  nullptr,
                         UPZ_PASS(AlterGenerators)},                            // keys
    {32, {coGenerator},  nullptr,
                         UPZ_PASS(DropGenerators)},                             // keys
    {33, {coProcedure},  "Đang kiểm tra Procedure cần sửa...",
                         UPZ_PASS(AlterProcedures)},                            // bodies
    {33, {coPackage},    nullptr,
                         UPZ_PASS(AlterPackages)},                              // bodies
    {33, {coFunction},   nullptr,
                         UPZ_PASS(AlterPsqlFunctions)},                         // functions
    {33, {coIndex},      nullptr,
                         UPZ_PASS(CreateIndicesOverRoutines)},                  // keys
    {34, {coTable},      nullptr,
                         UPZ_PASS(UpdateFieldPositions)},                       // kinds
    {35, {coTable},      "Đang kiểm tra table...",
                         Nothing("publications of other dialects")},
    {36, {coRole},       nullptr,
                         UPZ_PASS(CreateRoles)},                                // keys
    {36, {coRole},       nullptr,
                         UPZ_PASS(AlterRoles)},                                 // keys
    {37, Always,         nullptr,
                         Nothing("events of other dialects")},
    {38, Always,         "Đang kiểm tra quyền...",
                         Nothing("")},
    {39, G,              nullptr,
                         UPZ_PASS(DropGrants)},                                 // keys
    {39, G,              nullptr,
                         UPZ_PASS(CreateGrants)},                               // keys
    {40, {coRole},       nullptr,
                         UPZ_PASS(DropRoles)},                                  // keys
    {40, Always,         nullptr,
                         TPassOp(&DropCollationsPass, "DropCollations")},
    {40, {coTrigger},    nullptr,
                         UPZ_PASS(CreateDatabaseTriggers)},                     // bodies
  };
  // Every call returns the same vector.
  return passes;
}
// clang-format on

bool TComparePass::Applies(TCmpObjSetType aCompareObjects) const {
  // Both sets must be met when both are non-empty. Example: AnyOf {coProcedure} with AlsoAnyOf K
  // applies only if procedures and at least one key kind are compared.
  if (!AnyOf.Empty() && (aCompareObjects & AnyOf).Empty()) return false;
  if (!AlsoAnyOf.Empty() && (aCompareObjects & AlsoAnyOf).Empty()) return false;
  return true;
}

// The first callable that is set wins: the context pass, then the comparer's own pass, then the
// collection pass.
void TPassOp::Run(TCustomDBComparer& aComparer) const {
  if (Pass) {
    // PassContext builds a fresh context when no comparison is running, so a pass run outside
    // CompareDatabases still gets one.
    Pass(aComparer.PassContext());
  } else if (OwnPass) {
    OwnPass(aComparer);
  } else if (ObjsPass) {
    TCustomObjs* m = aComparer.MObjs();
    TCustomObjs* t = aComparer.TgtObjs();
    TCustomSQLExec* x = aComparer.SQLExec();
    // A collection pass is skipped without a message when either collection or the executor is
    // missing.
    if (m && t && x) ObjsPass(*m, *t, *x, aComparer.CompareObjects());
  }
}

// ---------------------------------------------------------------------------
// TCustomDBComparer

TCustomDBComparer::TCustomDBComparer(TComponent* AOwner) : TComponent(AOwner) {}

// fInternalSQLExec is destroyed after this body runs, so collections that still point at it are
// unhooked first. An external executor is left linked.
TCustomDBComparer::~TCustomDBComparer() {
  // Let go of the collections' links to our executor before it goes.
  for (TCustomObjs* o : {MObjs(), TgtObjs()})
    if (o && fInternalSQLExec && o->SQLExec() == fInternalSQLExec.get()) o->SetSQLExec(nullptr);
}

void TCustomDBComparer::ExtractAndCompareDatabases() {
  // The comparison runs only when extraction recorded no error.
  if (ExtractDatabases()) CompareDatabases();
}

void TCustomDBComparer::DoLogNextLine(const std::string& aText) {
  if (fOnLogNextLine) fOnLogNextLine(this, aText);
}

void TCustomDBComparer::DoErrorMessage(const std::string& aText) {
  // Without a handler, the message goes to ShowEngineMessage instead.
  if (fOnErrorMessage)
    fOnErrorMessage(this, aText);
  else
    ShowEngineMessage(aText);
}

std::string TCustomDBComparer::QuoteIdent(const std::string& Ident) const {
  const auto& o = IBServerOptions();
  // Quoting follows the comparer's database type, its script server version and its dialect, not
  // those of either collection.
  return ::QuoteIdent(Ident, fDatabaseType, o.SQLServerVersion(), o.SQLDialect());
}

TCustomObjs* TCustomDBComparer::MObjs() const {
  return fDBMaster ? fDBMaster->Objs() : nullptr;
}
TCustomObjs* TCustomDBComparer::TgtObjs() const {
  return fDBTarget ? fDBTarget->Objs() : nullptr;
}

TCustomSQLExec* TCustomDBComparer::SQLExec() const {
  // An executor given from outside takes precedence over the internal one.
  return fSQLExec ? fSQLExec : fInternalSQLExec.get();
}

void TCustomDBComparer::SetSQLExec(TCustomSQLExec* Value) {
  if (fSQLExec == Value) return;
  // Free notifications are removed in both directions before the old executor is replaced, so its
  // later destruction no longer nulls the field.
  if (fSQLExec) RemoveFreeNotification(fSQLExec), fSQLExec->RemoveFreeNotification(this);
  fSQLExec = Value;
  if (fSQLExec) fSQLExec->FreeNotification(this);
}

void TCustomDBComparer::AddWarning(const std::string& aText, TStatement* aStatement) {
  fWrnScript.push_back(TScriptWarning{aText, aStatement});
}

// Hold marks the object as excluded from comparison and records it so it can be restored. Null, or
// an object already excluded by any means, is ignored, so an object is recorded at most once.
void TCustomDBComparer::Hold(TDbObj* aObj) {
  if (!aObj || aObj->CompExclude) return;
  aObj->CompExclude = true;
  fHeld.push_back(aObj);
}

// Keep always appends to fKept, even when Hold ignored the object because it was already excluded.
// Calling it twice adds the object to fKept twice.
void TCustomDBComparer::Keep(TDbObj* aObj) {
  if (!aObj) return;
  Hold(aObj);
  fKept.push_back(aObj);
}

// Returns 0 unless the target server decides and a target exists. Otherwise the major comes from
// the target's ODS: 12 gives 3, 13.0 gives 4, 13.1 or later gives 5, above 13 gives 6, and
// anything below 12 gives 0.
int TCustomDBComparer::TargetFirebirdMajor() const {
  const TCustomObjs* t = TgtObjs();
  if (!fTargetServerDecides || !t) return 0;
  const TIBDatabaseOptions& o = t->IBServerOptions().IBDatabaseOptions();
  if (o.ODSMajorVersion != 13) return o.ODSMajorVersion > 13 ? 6 : o.ODSMajorVersion == 12 ? 3 : 0;
  return o.ODSMinorVersion >= 1 ? 5 : 4;
}

int TCustomDBComparer::ScriptFirebirdMajor() const {
  // A script asked for a later server than the target's is written for it.
  int asked = 0;
  // Only the three Firebird script versions count; any other setting asks for nothing (0).
  switch (IBServerOptions().SQLServerVersion()) {
    case st_Firebird_50:
      asked = 5;
      break;
    case st_Firebird_40:
      asked = 4;
      break;
    case st_Firebird_30:
      asked = 3;
      break;
    default:
      break;
  }
  // The later of the two wins. Example: a script set to Firebird 3 for a deciding target at ODS
  // 13.1 gives max(3, 5) = 5.
  return std::max(asked, TargetFirebirdMajor());
}

bool TCustomDBComparer::RequireFb3(const std::string& aObject, const std::string& aWhat) {
  // Both Require methods go through the pass context, so a refusal lands in the same lists the
  // passes use.
  return PassContext().RequireFb3(aObject, aWhat);
}

bool TCustomDBComparer::RequireFirebird(int aMajor, const std::string& aObject,
                                        const std::string& aWhat) {
  return PassContext().RequireFirebird(aMajor, aObject, aWhat);
}

namespace {

// The first row of aSelect on aConnection, connected for the read when it is
// not and left as it was found.
bool ReadFirstRow(TDBCCustomConnection& aConnection, const std::string& aSelect,
                  const std::function<void(TDBCFields&)>& aRead, std::string& aError) {
  // The connection is only pointed at, so it must outlive the call. Its connected state is
  // restored before returning.
  TDBCCustomConnection* cn = &aConnection;
  const bool wasConnected = cn->Connected();
  // A failed connect is reported through the connection's error event; the
  // reason is taken into the caller's message instead.
  TErrorMessageEvent previous = cn->OnErrorMessage;
  std::string connectError;
  cn->OnErrorMessage = [&connectError](TObject*, const std::string& s) { connectError = s; };
  bool read = false;
  try {
    if (!wasConnected) cn->SetConnected(true);
    // A failed connect may not throw, so the state is checked again and the captured message is
    // appended to the error.
    if (!cn->Connected()) {
      aError = "cannot connect to the target database" +
               (connectError.empty() ? std::string() : ": " + connectError);
    } else {
      std::unique_ptr<TDBCQuery> q = cn->CreateQuery(nullptr);
      q->SetParamCheck(false);
      q->SQL()->SetText(aSelect);
      q->Open();
      // An empty result counts as a failed read with its own message; only the first row is ever
      // handed to aRead.
      if (q->Eof()) {
        aError = "the check returned nothing";
      } else {
        aRead(*q->Fields());
        read = true;
      }
      q->Close();
    }
  } catch (const std::exception& ex) {
    // Any exception from connecting, preparing or reading turns into a false result with its text
    // as the error.
    read = false;
    aError = ex.what();
  }
  try {
    // The connection is closed only if this call opened it; an error on closing is dropped, so the
    // read's outcome stands.
    if (!wasConnected && cn->Connected()) cn->SetConnected(false);
  } catch (const std::exception&) {
  }
  cn->OnErrorMessage = std::move(previous);
  return read;
}

}  // namespace

// The returned TTargetRows keeps a raw pointer to the connection, so the connection must live as
// long as the rows object is used.
TTargetRows TargetRowsOf(TDBCCustomConnection& aConnection) {
  TDBCCustomConnection* cn = &aConnection;
  return TTargetRows(
      [cn](const std::string& aSelect, const std::function<void(TDBCFields&)>& aRead,
           std::string& aError) { return ReadFirstRow(*cn, aSelect, aRead, aError); });
}

TTargetRows TCustomDBComparer::TargetRows() const {
  // An explicitly set row source wins. Otherwise the target extractor is used, falling back to the
  // target structure's extractor, but only an InterBase/Firebird extractor with a connection
  // yields one; otherwise the result looks at no rows.
  if (fTargetRows.LooksAtRows()) return fTargetRows;
  TCustomExtract* e = fExtractorTarget;
  if (!e && DBStructureTarget()) e = DBStructureTarget()->Extractor();
  auto* x = dynamic_cast<TIBDBExtract*>(e);
  TDBCCustomConnection* cn = x ? x->DBCConnection() : nullptr;
  return cn ? TargetRowsOf(*cn) : TTargetRows();
}

const TPassContext& TCustomDBComparer::PassContext() const {
  // Outside a comparison the context is rebuilt on every call, so a reference kept from an earlier
  // call sees it replaced. Inside a comparison one context is built once and shared by all passes.
  if (!fComparing || !fPassContext) fPassContext.emplace(MakePassContext());
  return *fPassContext;
}

void TCustomDBComparer::BeginPassContext() {
  // Any context left from before is replaced by a freshly built one; only after it is in place
  // does PassContext stop rebuilding.
  fComparing = false;
  fPassContext.emplace(MakePassContext());
  fComparing = true;
}

void TCustomDBComparer::EndPassContext() {
  // After the comparison, PassContext goes back to building a context per call.
  fComparing = false;
  fPassContext.reset();
}

TPassContext TCustomDBComparer::MakePassContext() const {
  // The context is handed writable pointers to the comparer's lists and logger, hence the cast
  // away from const.
  auto* self = const_cast<TCustomDBComparer*>(this);
  TPassContext::TParts p;
  p.Comparison = this;
  p.Master = MObjs();
  p.Target = TgtObjs();
  p.Exec = SQLExec();
  p.Options = &IBServerOptions();
  p.DatabaseType = fDatabaseType;
  p.Kinds = fCompareObjects;
  // Both majors are fixed when the context is built; options changed later in the comparison do
  // not reach it.
  p.ScriptMajor = ScriptFirebirdMajor();
  p.TargetMajor = TargetFirebirdMajor();
  p.Warnings = &self->fWrnScript;
  p.Refusals = &self->fRefusals;
  p.Held = &self->fHeld;
  p.RowGateKept = &fRowDrops.Kept;
  p.Log = [self](const std::string& aText) { self->DoLogNextLine(aText); };
  // Row access is taken from TargetRows at this point, so it follows whatever extractor or row
  // source is set at context build time.
  p.Rows = TargetRows();
  return TPassContext(std::move(p));
}

namespace {
// Notifications are removed both ways; null is ignored.
void Forget(TComponent* self, TComponent* other) {
  if (!other) return;
  self->RemoveFreeNotification(other);
  other->RemoveFreeNotification(self);
}
}  // namespace

void TCustomDBComparer::SetStructure(TCustomDBStructure*& aField, TCustomDBStructure* Value,
                                     TCompareRoleType aRole) {
  // Setting the same structure again does nothing, so its role and link are not reset.
  if (aField == Value) return;
  if (aField) {
    // The structure that is replaced loses its link and its role.
    if (TCustomObjs* o = aField->Objs()) {
      // The collections of the replaced structure keep no link to the other side and lose their
      // master or target role.
      o->SetLinkedObjs(nullptr);
      o->SetCompareRole(crUnknownRole);
    }
    Forget(this, aField);
  }
  aField = Value;
  if (!Value) return;
  Value->FreeNotification(this);
  // The new structure's extractor takes the comparer's full-log setting, and the comparer takes
  // the extractor's database type.
  if (TCustomExtract* e = Value->Extractor()) {
    e->SetShowFullLog(fShowFullLog);
    fDatabaseType = e->DatabaseType();
  }
  if (TCustomObjs* o = Value->Objs()) o->SetCompareRole(aRole);
  // Relinking after either side changes means the master's collection points at the newest target.
  LinkCollections();
}

void TCustomDBComparer::SetDBStructureMaster(TCustomDBStructure* Value) {
  SetStructure(fDBMaster, Value, crMasterRole);
}

void TCustomDBComparer::SetDBStructureTarget(TCustomDBStructure* Value) {
  SetStructure(fDBTarget, Value, crTargetRole);
}

void TCustomDBComparer::LinkCollections() {
  TCustomObjs* m = MObjs();
  TCustomObjs* t = TgtObjs();
  // The link is made only from master to target, and only when the two collections are distinct.
  if (m && t && m != t) m->SetLinkedObjs(t);
}

void TCustomDBComparer::SetExtractorMaster(TCustomExtract* Value) {
  // Same pattern as SetSQLExec: drop the old mutual notifications, then register for the new one.
  if (fExtractorMaster == Value) return;
  Forget(this, fExtractorMaster);
  fExtractorMaster = Value;
  if (Value) Value->FreeNotification(this);
}

void TCustomDBComparer::SetExtractorTarget(TCustomExtract* Value) {
  if (fExtractorTarget == Value) return;
  Forget(this, fExtractorTarget);
  fExtractorTarget = Value;
  if (Value) Value->FreeNotification(this);
}

void TCustomDBComparer::SetShowFullLog(bool Value) {
  fShowFullLog = Value;
  // Only the extractors reached through the two structures are updated; fExtractorMaster and
  // fExtractorTarget take the setting when ExtractOne runs.
  for (TCustomDBStructure* s : {fDBMaster, fDBTarget})
    if (s && s->Extractor()) s->Extractor()->SetShowFullLog(Value);
}

void TCustomDBComparer::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Every field that points at the removed component is cleared, so one component holding several
  // roles clears each of them.
  if (Operation != opRemove) return;
  if (AComponent == fDBMaster) fDBMaster = nullptr;
  if (AComponent == fDBTarget) fDBTarget = nullptr;
  if (AComponent == fSQLExec) fSQLExec = nullptr;
  if (AComponent == fExtractorMaster) fExtractorMaster = nullptr;
  if (AComponent == fExtractorTarget) fExtractorTarget = nullptr;
}

std::string TCustomDBComparer::PropertyError(const std::string& aProperty) const {
  // Example: a comparer named C gives "TDBComparer(C): property DBStructureTarget not assigned.",
  // going by the class name.
  return ClassName() + "(" + Name() + "): property " + aProperty + " not assigned.";
}

// ---------------------------------------------------------------------------
// TDBComparer

TDBComparer::TDBComparer(TComponent* AOwner)
    : TCustomDBComparer(AOwner), fMsgMngr(std::make_unique<TMsgManager>()) {
  // Extraction and comparison start allowed; the Before and After handlers may clear these flags
  // to skip a step.
  fAllowExtractMaster = true;
  fAllowExtractTarget = true;
  fAllowCompare = true;
}

TDBComparer::~TDBComparer() = default;

void TDBComparer::DoErrorMessage(const std::string& aText) {
  // Errors are recorded in the message manager before the base handler runs; ExtractDatabases
  // decides on IsErr from these records.
  fMsgMngr->AddMsg(aText, mt_Err, this);
  TCustomDBComparer::DoErrorMessage(aText);
}

namespace {

// Objects write what only a Firebird 3 server takes (an identity column)
// after their collection's server version: the script's. A later Firebird
// asked for (or the target's, when it decides) keeps its own version: it
// quotes the words it reserves. Set before the objects' texts are first
// taken (their source definitions), so that both sides write a name alike.
void SetScriptServerVersion(TCustomDBComparer& c, TCustomSQLExec* x) {
  // Nothing is set unless the comparer writes for Firebird 3. The collections are used without a
  // null check, so callers must have both.
  if (!c.WritesForFirebird3()) return;
  TCustomObjs* m = c.MObjs();
  TCustomObjs* t = c.TgtObjs();
  TIBSQLServerVersionType v = c.IBServerOptions().SQLServerVersion();
  // When the script version is below Firebird 3, the version is taken from the target's ODS
  // instead.
  if (!IsFirebird3Up(v)) {
    const auto& db = t->IBServerOptions().IBDatabaseOptions();
    v = ServerVersionOfOds(db.ODSMajorVersion, db.ODSMinorVersion);
  }
  m->IBServerOptions().SetSQLServerVersion(v);
  t->IBServerOptions().SetSQLServerVersion(v);
  // The executor also gets the version when it is a TSQLExec; the first call passes no executor
  // because it is not yet prepared.
  if (auto* sx = dynamic_cast<TSQLExec*>(x)) sx->IBServerOptions().SetSQLServerVersion(v);
}

}  // namespace

void TDBComparer::CompareDatabases() {
  // Extraction clears this flag when it records an error, so a failed extraction stops the
  // comparison here.
  if (!fAllowCompare) return;
  // The target is checked first, so when both are missing only the target's absence is reported.
  if (!fDBTarget || !TgtObjs()) {
    DoErrorMessage(PropertyError("DBStructureTarget"));
    return;
  }
  if (!fDBMaster || !MObjs()) {
    DoErrorMessage(PropertyError("DBStructureMaster"));
    return;
  }
  {
    // Names a later server reserves, in the bodies of an older master, are
    // quoted while the script is written.
    const TQuotedMasterBodies quoted(*this);
    // This runs before PrepareComparison because SetSourceDefinition there takes the objects'
    // texts, and both sides must quote names alike.
    SetScriptServerVersion(*this, nullptr);
    PrepareComparison();
    PrepareSQLExec();
    AlignStartsToTarget(*this);
    DoLogNextLine("Đang đồng bộ databases...");
    // The keys the target's rows would refuse are left out before the
    // passes; the marks go when the script is complete.
    struct TContextOfComparison {
      TDBComparer& c;
      explicit TContextOfComparison(TDBComparer& aComparer) : c(aComparer) { c.BeginPassContext(); }
      ~TContextOfComparison() { c.EndPassContext(); }
    } context(*this);
    // Keys are held before any pass runs; RestoreHeld clears the marks only after the plan is
    // finished, so every pass sees them excluded.
    HoldKeysWithHazards(*this);
    RunPasses();
    FinishPlan(*this);
    RestoreHeld(*this);
  }
  // The script copy is written after the quoting scope has closed.
  WriteScriptCopy(*this);
  if (fAfterCompare) fAfterCompare(this);
}

void TDBComparer::PrepareComparison() {
  // Previous warnings and messages are cleared. Then the objects are paired, their texts are taken
  // and the existing ones are marked, in that order, before fBeforeCompare sees them.
  ClearWarnings();
  fMsgMngr->Clear();
  // Both collections must exist; CompareDatabases checks this before calling.
  for (TCustomObjs* o : {MObjs(), TgtObjs()}) {
    o->CurrentSchema.clear();
    o->CurrentSchemaPath.clear();
  }
  LinkObjects();
  SetSourceDefinition();
  MarkExisting();
  if (fBeforeCompare) fBeforeCompare(this);
}

void TDBComparer::PrepareSQLExec() {
  // The internal executor is made once and reused; its events and database type are refreshed on
  // every comparison.
  if (!fSQLExec) {
    if (!fInternalSQLExec) {
      fInternalSQLExec = std::make_unique<TSQLExec>();
      fInternalSQLExec->SetName("InternalSQLExec");
    }
    fInternalSQLExec->SetDatabaseType(fDatabaseType);
    fInternalSQLExec->SetOnErrorMessage(fOnErrorMessage);
    fInternalSQLExec->SetOnLogNextLine(fOnLogNextLine);
    fInternalSQLExec->SetOnProgressUpdate(fOnProgressUpdate);
  }
  TCustomSQLExec* x = SQLExec();
  TCustomObjs* m = MObjs();
  TCustomObjs* t = TgtObjs();
  // Any script left from an earlier comparison is cleared.
  x->Clear();
  if (auto* sx = dynamic_cast<TSQLExec*>(x)) {
    // The executor writes for the target: it takes the target's server, connection and dialect
    // options.
    sx->SetIBServerOptions(t->IBServerOptions());
    sx->MSSQLServerOptions().Assign(&t->MSSQLServerOptions());
    sx->MySQLServerOptions().Assign(&t->MySQLServerOptions());
    sx->SetConnectionOptions(t->ConnectionOptions());
  }
  // Both collections take the comparer's compare options, so every object compares by the same
  // settings.
  m->IBServerOptions().IBCompareOptions().Assign(&IBServerOptions().IBCompareOptions());
  t->IBServerOptions().IBCompareOptions().Assign(&IBServerOptions().IBCompareOptions());
  // A 3.0 server refuses the system-table updates that carry descriptions
  // for a 2.5 one: the script says COMMENT ON instead, which also runs when
  // the script is saved and run later.
  if (TargetIsFirebird3()) {
    // This must follow the copy into the executor above, or the executor's copy would keep the
    // system-table mode.
    std::vector<TIBCompareOptions*> opts = {&m->IBServerOptions().IBCompareOptions(),
                                            &t->IBServerOptions().IBCompareOptions()};
    if (auto* sx = dynamic_cast<TSQLExec*>(x))
      opts.push_back(&sx->IBServerOptions().IBCompareOptions());
    for (TIBCompareOptions* o : opts)
      if (o->UpdateDescriptionMode() == udSysTables) o->SetUpdateDescriptionMode(udComment);
  }
  // The second call now also sets the server version on the prepared executor.
  SetScriptServerVersion(*this, x);
  // Both collections write into the same executor; the destructor unhooks them if it is the
  // internal one.
  m->SetSQLExec(x);
  t->SetSQLExec(x);
  SetConnectionOptions(t->ConnectionOptions());
}

void TDBComparer::RunPasses() {
  // An exception from an unguarded pass leaves this loop and skips all remaining passes.
  for (const TComparePass& p : ComparePasses()) {
    if (!p.Applies(fCompareObjects)) continue;
    if (p.LogLine) DoLogNextLine(p.LogLine);
    if (!p.Guarded) {
      p.Op.Run(*this);
      continue;
    }
    try {
      p.Op.Run(*this);
    } catch (const std::exception& e) {
      // Example: a failing guarded view pass logs "CreateViews failed: " followed by the exception
      // text, and the loop continues.
      DoErrorMessage(std::string(p.Op.Name) + " failed: " + e.what());
    }
  }
}

void TDBComparer::LinkObjects() {
  TCustomObjs* m = MObjs();
  TCustomObjs* t = TgtObjs();
  if (!m || !t) return;
  PairObjs(*m, *t);
  // The tail fix below applies only when both sides are InterBase/Firebird.
  if (m->DatabaseType() != dbInterBase || t->DatabaseType() != dbInterBase) return;
  // A difference of letter case in a trailing WITH CHECK OPTION is no change.
  static constexpr std::string_view kWCO = "WITH CHECK OPTION";
  // Example: a master view ending "with check option" and a target ending "WITH CHECK OPTION"
  // differ only in case, so the target's tail is replaced by the master's and the bodies compare
  // equal on it. Only the target body is changed.
  for (TViwData* mv : m->Viw) {
    TDbObj* tv = mv->RefObj();
    if (!tv) continue;
    const std::string& mb = mv->Body();
    const std::string& tb = tv->Body();
    // Bodies shorter than the phrase are skipped, which keeps the tail offsets below non-negative.
    if (mb.size() < kWCO.size() || tb.size() < kWCO.size()) continue;
    std::string mTail = mb.substr(mb.size() - kWCO.size());
    std::string tTail = tb.substr(tb.size() - kWCO.size());
    if (mTail != tTail && upz::UpperCase(mTail) == kWCO && upz::UpperCase(tTail) == kWCO)
      tv->SetBody(tb.substr(0, tb.size() - kWCO.size()) + mTail);
  }
}

void TDBComparer::SetSourceDefinition() {
  if (TCustomObjs* m = MObjs()) m->SetSourceDefinition();
  if (TCustomObjs* t = TgtObjs()) t->SetSourceDefinition();
}

void TDBComparer::MarkExisting() {
  TCustomObjs* m = MObjs();
  TCustomObjs* t = TgtObjs();
  if (m && t) ResetObjCreated(*m, *t);
}

void TDBComparer::AddScriptHeader() {
  // The header is written for InterBase/Firebird only, in this order: a database info comment, SET
  // NAMES, the dialect, CONNECT, then SET AUTODDL ON.
  if (fDatabaseType != dbInterBase) return;
  TCustomObjs* t = TgtObjs();
  TCustomSQLExec* x = SQLExec();
  if (!t || !x) return;
  const TIBServerOptions& to = t->IBServerOptions();
  // An info text that is blank after trimming adds no comment.
  if (std::string info = to.DBInfoDef(); !upz::TrimView(info).empty()) x->AddComment(info + CRLF);
  if (std::string cs = to.DBCharSetDef(); !cs.empty()) x->Add(cs, stSetNames, to.DBCharSet());
  // Only dialects 2 and 3 get a SET SQL DIALECT line.
  if (to.SQLDialect() == 2 || to.SQLDialect() == 3)
    x->Add(to.SQLDialectDef(), stSqlDialect, std::to_string(to.SQLDialect()));
  if (std::string c = IBServerOptions().ConnectDatabaseDef(t->ConnectionOptions()); !c.empty())
    x->Add(c, stConnect);
  // When COMMITs are not generated, the script switches on automatic DDL commits instead.
  if (!IBServerOptions().IBCompareOptions().GenerateCOMMIT()) x->Add("SET AUTODDL ON", stSet);
}

void TDBComparer::SyncDatabaseCharSet() {
  // Runs only for InterBase/Firebird and only when the database character set is compared.
  if (fDatabaseType != dbInterBase || !IBServerOptions().IBCompareOptions().DbCharsetCompare())
    return;
  TCustomObjs* m = MObjs();
  TCustomObjs* t = TgtObjs();
  TCustomSQLExec* x = SQLExec();
  if (!m || !t || !x) return;
  std::string cs = m->IBServerOptions().DBCharSet();
  // Names are compared case-insensitively, so "utf8" and "UTF8" are the same set.
  if (upz::SameText(cs, t->IBServerOptions().DBCharSet())) return;
  if (TargetIsFirebird3()) {
    // A 3.0 server refuses updates of RDB$DATABASE; it changes the default
    // character set by DDL.
    if (cs.empty()) cs = "NONE";
    x->Add("ALTER DATABASE SET DEFAULT CHARACTER SET " + cs, stStatement);
  } else if (cs.empty()) {
    x->Add("UPDATE RDB$DATABASE SET RDB$CHARACTER_SET_NAME = Null", stStatement);
    // On the older path, an empty master set becomes a NULL column and the session below switches
    // to NONE.
    cs = "NONE";
  } else {
    x->Add("UPDATE RDB$DATABASE SET RDB$CHARACTER_SET_NAME = " + QuoteSqlLiteral(cs, dbInterBase),
           stStatement);
  }
  // The session character set follows the new default, and a reconnect is added so the following
  // statements run under it.
  x->Add("SET NAMES " + cs, stCharSet, cs);
  x->AddReConnect();
}

void TDBComparer::SyncDatabaseSettings() {
  // Each database-wide setting is compared on its own; a setting the target's server cannot take
  // is refused or gated instead of written.
  if (fDatabaseType != dbInterBase) return;
  TCustomObjs* m = MObjs();
  TCustomObjs* t = TgtObjs();
  TCustomSQLExec* x = SQLExec();
  if (!m || !t || !x) return;
  const TIBDatabaseOptions& mo = m->IBServerOptions().IBDatabaseOptions();
  const TIBDatabaseOptions& to = t->IBServerOptions().IBDatabaseOptions();
  // Without a Firebird 3 target, a linger difference becomes a refusal. On 3.0 a positive value is
  // set and zero or below is dropped. Example: master 60 and target 0 give "ALTER DATABASE SET
  // LINGER TO 60".
  if (mo.Linger != to.Linger) {
    if (!TargetIsFirebird3())
      AddRefusal("DATABASE LINGER " + std::to_string(mo.Linger), "needs Firebird 3",
                 TRefusalKind::Gated);
    else if (mo.Linger > 0)
      x->Add("ALTER DATABASE SET LINGER TO " + std::to_string(mo.Linger), stStatement);
    else
      x->Add("ALTER DATABASE DROP LINGER", stStatement);
  }
  // RequireFirebird is reached only when the values differ, so equal settings never produce a
  // refusal.
  if (mo.PublicationActive != to.PublicationActive &&
      RequireFirebird(4, "DATABASE",
                      mo.PublicationActive ? "ENABLE PUBLICATION" : "DISABLE PUBLICATION"))
    x->Add(mo.PublicationActive ? "ALTER DATABASE ENABLE PUBLICATION"
                                : "ALTER DATABASE DISABLE PUBLICATION",
           stStatement);
  // INCLUDE ALL puts every table into the publication and EXCLUDE ALL takes
  // every one out, besides the switch for new tables: the target's tables
  // are then as the statement leaves them, and each one's own difference is
  // written from there.
  if (mo.PublicationAutoEnable != to.PublicationAutoEnable &&
      RequireFirebird(4, "DATABASE",
                      mo.PublicationAutoEnable ? "INCLUDE ALL TO PUBLICATION"
                                               : "EXCLUDE ALL FROM PUBLICATION")) {
    // The statement is added only when the server check passes.
    x->Add(mo.PublicationAutoEnable ? "ALTER DATABASE INCLUDE ALL TO PUBLICATION"
                                    : "ALTER DATABASE EXCLUDE ALL FROM PUBLICATION",
           stStatement);
    // After the statement, every target table carries the master's auto-enable value. A master
    // table whose own flag still differs from its paired target table then has Compare cleared.
    for (TTblData* tt : t->Tbl) tt->Published = mo.PublicationAutoEnable;
    for (TTblData* mt : m->Tbl)
      if (auto* tt = dynamic_cast<TTblData*>(mt->RefObj()); tt && tt->Published != mt->Published)
        mt->Compare = false;
  }
  // The default SQL SECURITY of routines and triggers; without one set, a
  // Firebird 3 database runs them as INVOKER does.
  if (mo.DefaultSqlSecurityDefiner != to.DefaultSqlSecurityDefiner &&
      RequireFirebird(4, "DATABASE", "DEFAULT SQL SECURITY DEFINER"))
    x->Add(std::string("ALTER DATABASE SET DEFAULT SQL SECURITY ") +
               (mo.DefaultSqlSecurityDefiner ? "DEFINER" : "INVOKER"),
           stStatement);
  // Mappings: what follows the name in CREATE and ALTER MAPPING.
  auto mappingDef = [this](const TDbMapping& m) {
    // Using "S", "M" and "*" select fixed phrases; any other value names a plugin, or ANY PLUGIN
    // when none is named.
    std::string r = "USING ";
    if (m.Using == "S")
      r += "ANY PLUGIN SERVERWIDE";
    else if (m.Using == "M")
      r += "MAPPING";
    else if (m.Using == "*")
      r += "*";
    else
      r += m.Plugin.empty() ? "ANY PLUGIN" : "PLUGIN " + QuoteIdent(m.Plugin);
    if (!m.Db.empty()) r += " IN " + QuoteIdent(m.Db);
    // USER and GROUP are written as keywords in upper case; any other type is written as a quoted
    // identifier.
    const std::string type = upz::SameText(m.FromType, "USER") || upz::SameText(m.FromType, "GROUP")
                                 ? upz::UpperCase(m.FromType)
                                 : QuoteIdent(m.FromType);
    // From "*" gives FROM ANY with the type. Example: type "user", From "*", ToType 1 and To R
    // give "FROM ANY USER TO ROLE R", with R quoted as QuoteIdent writes it.
    r += m.From == "*" ? " FROM ANY " + type : " FROM " + type + " " + QuoteIdent(m.From);
    r += m.ToType == 1 ? " TO ROLE" : " TO USER";
    if (!m.To.empty()) r += " " + QuoteIdent(m.To);
    return r;
  };
  // When the mappings differ and the target is older than 3.0, each master mapping is refused.
  // Otherwise mappings only in the target are dropped, missing ones are created and changed ones
  // are altered; equal sets add nothing.
  if (mo.Mappings != to.Mappings && !TargetIsFirebird3()) {
    for (const auto& [name, m] : mo.Mappings)
      AddRefusal("MAPPING " + name, "needs Firebird 3", TRefusalKind::Gated);
  } else {
    for (const auto& [name, m] : to.Mappings)
      if (!mo.Mappings.contains(name)) x->Add("DROP MAPPING " + QuoteIdent(name), stStatement);
    for (const auto& [name, m] : mo.Mappings) {
      auto it = to.Mappings.find(name);
      if (it == to.Mappings.end())
        x->Add("CREATE MAPPING " + QuoteIdent(name) + " " + mappingDef(m), stStatement);
      else if (!(it->second == m))
        x->Add("ALTER MAPPING " + QuoteIdent(name) + " " + mappingDef(m), stStatement);
    }
  }
  // The database comment is written only when descriptions are compared; an empty master comment
  // clears the target's with NULL.
  if (CompareObjects().Contains(coDescription) && mo.Description != to.Description)
    x->Add("COMMENT ON DATABASE IS " + (mo.Description.empty()
                                            ? std::string("NULL")
                                            : QuoteSqlLiteral(mo.Description, dbInterBase)),
           stStatement);
  // The database's own collations go before the domains and columns that
  // use them and before a character set's default names one; a changed one
  // is made again, unless a column or domain of the target uses it (the
  // server refuses to drop it then): that one is refused.
  auto usedBy = [t](const std::string& aName) -> std::string {
    // Only the target's columns and domains are searched, trimmed and without regard to case; the
    // first user found names the refusal.
    for (TTblData* tb : t->Tbl)
      for (TFldData* f : tb->Flds)
        if (upz::SameText(upz::Trim(f->Collation), aName))
          return "column " + tb->ObjName() + "." + f->ObjName();
    for (TDmnData* d : t->Dmn)
      if (d->Data() && upz::SameText(upz::Trim(d->Data()->Collation), aName))
        return "domain " + d->ObjName();
    return {};
  };
  // Master collations that are equal in the target are skipped. Changed ones are dropped and
  // created again unless in use, and missing ones are created. Collations only in the target are
  // left for the DropCollations pass at the end.
  for (const auto& [name, def] : mo.Collations) {
    auto it = to.Collations.find(name);
    if (it != to.Collations.end() && it->second == def) continue;
    if (it != to.Collations.end()) {
      if (const std::string user = usedBy(name); !user.empty()) {
        AddRefusal("COLLATION " + name, "not made again: " + user + " uses it");
        continue;
      }
      x->Add("DROP COLLATION " + QuoteIdent(name), stStatement);
    }
    x->Add("CREATE COLLATION " + QuoteIdent(name) + " " + def, stStatement);
  }
  // Comments on collations and character sets, the server's own as well.
  if (CompareObjects().Contains(coDescription)) {
    // The union of both sides' names is walked. A name absent on a side counts as an empty
    // comment, and an empty wanted comment is written as IS NULL.
    auto comments = [&](const char* aWhat, const std::map<std::string, std::string>& aMaster,
                        const std::map<std::string, std::string>& aTarget) {
      std::map<std::string, std::string> names = aMaster;
      // insert keeps the master's entries on equal names; only the keys of the union are read
      // here.
      names.insert(aTarget.begin(), aTarget.end());
      for (const auto& [name, unused] : names) {
        (void)unused;
        auto m = aMaster.find(name);
        auto tc = aTarget.find(name);
        const std::string want = m == aMaster.end() ? std::string() : m->second;
        if (want == (tc == aTarget.end() ? std::string() : tc->second)) continue;
        x->Add(std::string("COMMENT ON ") + aWhat + " " + QuoteIdent(name) + " IS " +
                   (want.empty() ? std::string("NULL") : QuoteSqlLiteral(want, dbInterBase)),
               stStatement);
      }
    };
    comments("COLLATION", mo.CollationComments, to.CollationComments);
    comments("CHARACTER SET", mo.CharSetComments, to.CharSetComments);
  }
  // Default collations of character sets are compared only when the database character set is.
  if (!IBServerOptions().IBCompareOptions().DbCharsetCompare()) return;
  // A character set's default collation: the master's, or the set's own.
  auto collationOf = [](const TIBDatabaseOptions& o, const std::string& aSet) {
    auto it = o.CharSetDefaultCollations.find(aSet);
    return it == o.CharSetDefaultCollations.end() ? aSet : it->second;
  };
  std::map<std::string, std::string> sets = mo.CharSetDefaultCollations;
  sets.insert(to.CharSetDefaultCollations.begin(), to.CharSetDefaultCollations.end());
  for (const auto& [set, unused] : sets) {
    (void)unused;
    // Example: the master has no entry for UTF8 while the target maps UTF8 to UNICODE; "UTF8"
    // differs from "UNICODE", so the master's default is written back.
    const std::string want = collationOf(mo, set);
    if (want == collationOf(to, set)) continue;
    x->Add("ALTER CHARACTER SET " + QuoteIdent(set) + " SET DEFAULT COLLATION " + QuoteIdent(want),
           stStatement);
  }
}

void TDBComparer::DropCollations() {
  // The last pass removes the target's own collations that the master lacks, after the columns and
  // domains that used them have been changed.
  if (fDatabaseType != dbInterBase) return;
  TCustomObjs* m = MObjs();
  TCustomObjs* t = TgtObjs();
  TCustomSQLExec* x = SQLExec();
  if (!m || !t || !x) return;
  const auto& mine = m->IBServerOptions().IBDatabaseOptions().Collations;
  for (const auto& [name, def] : t->IBServerOptions().IBDatabaseOptions().Collations)
    if (!mine.count(name)) x->Add("DROP COLLATION " + QuoteIdent(name), stStatement);
}

bool TDBComparer::ExtractOne(bool aMaster) {
  // Both the missing extractor and the missing structure are reported before returning false.
  TCustomExtract* e = aMaster ? fExtractorMaster : fExtractorTarget;
  TCustomDBStructure* s = aMaster ? fDBMaster : fDBTarget;
  bool ok = true;
  if (!e) {
    DoErrorMessage(PropertyError(aMaster ? "ExtractorMaster" : "ExtractorTarget"));
    ok = false;
  }
  if (!s) {
    DoErrorMessage(PropertyError(aMaster ? "DBStructureMaster" : "DBStructureTarget"));
    ok = false;
  }
  if (!ok) return false;
  e->SetDBStructure(s);
  e->SetShowFullLog(fShowFullLog);
  if (TCustomObjs* o = s->Objs())
    o->IBServerOptions().IBCompareOptions().Assign(&IBServerOptions().IBCompareOptions());
  fDatabaseType = e->DatabaseType();
  // With the option set, the extractor reads only the compared kinds; otherwise it reads every
  // kind.
  e->SetExtractObjects(IBServerOptions().IBCompareOptions().ExtractOnlyComparedObjects()
                           ? fCompareObjects
                           : AllCmpObjs);
  // The collection is told which kinds are compared, whatever the extractor was told to read.
  if (TCustomObjs* o = s->Objs()) o->SetCompareObjects(fCompareObjects);
  return true;
}

bool TDBComparer::ExtractDatabases() {
  fMsgMngr->Clear();
  // Any Before or After handler may clear these flags, which is why each flag is tested again
  // after its handler runs.
  fAllowExtractTarget = fAllowExtractMaster = fAllowCompare = true;
  ClearWarnings();
  if (fBeforeExtract) fBeforeExtract(this);

  bool extractedTarget = false, extractedMaster = false;
  // The master is read on a worker thread while the target is read here,
  // when nothing has to run between the two: its log lines and errors follow
  // the target's as if it ran afterwards, and are dropped with it when the
  // target's extraction failed.
  std::optional<TBackgroundExtract> master;
  if (fAllowExtractTarget) {
    if (fBeforeExtractTarget) fBeforeExtractTarget(this);
    if (fAllowExtractTarget) {
      // A target that cannot be set up stops everything before either database is read.
      if (!ExtractOne(false)) {
        fAllowCompare = false;
        return false;
      }
      // The master goes to a worker thread only when parallel extraction is on, the master is
      // allowed, no before-master handler must run first, both extractors allow it and the master
      // was set up.
      if (fParallelExtract && fAllowExtractMaster && !fBeforeExtractMaster &&
          TBackgroundExtract::CanRun(fExtractorMaster, fExtractorTarget) && ExtractOne(true))
        master.emplace(fExtractorMaster);
      // The target is read on this thread while the master's read runs.
      fExtractorTarget->ExtractDatabase();
      extractedTarget = true;
      if (TCustomObjs* t = TgtObjs()) {
        SetConnectionOptions(t->ConnectionOptions());
        // The target's database options are taken early, before the After handler for the target
        // runs.
        IBServerOptions().SetIBDatabaseOptions(t->IBServerOptions().IBDatabaseOptions());
      }
      fMsgMngr->CopyFrom(fExtractorTarget->MsgManager());
      if (fAfterExtractTarget) fAfterExtractTarget(this);
    }
  }
  // started is true only when a worker was created and reports that it began.
  const bool started = master && master->Started();
  // A handler that disallowed the master after the target's extraction causes the background read
  // to be dropped.
  if (started && !fAllowExtractMaster) master->Finish(false);
  if (fAllowExtractMaster) {
    if (fBeforeExtractMaster) fBeforeExtractMaster(this);
    if (fAllowExtractMaster) {
      // Without a started worker, the master is set up now; a started one was set up before it
      // began.
      if (!started && !ExtractOne(true)) {
        fAllowCompare = false;
        return false;
      }
      // An error recorded so far, such as the target's, stops the master's read and drops any
      // background result.
      if (fMsgMngr->IsErr()) {
        fAllowCompare = false;
        if (master) master->Finish(false);
      } else {
        // The master's messages are copied after the target's, so the log reads as if the two ran
        // one after the other.
        if (started)
          master->Finish();
        else
          fExtractorMaster->ExtractDatabase();
        extractedMaster = true;
        fMsgMngr->CopyFrom(fExtractorMaster->MsgManager());
        if (fAfterExtractMaster) fAfterExtractMaster(this);
        // Errors from the master or its handler still prevent the comparison.
        if (fMsgMngr->IsErr()) fAllowCompare = false;
      }
    }
  }
  // The dialect and the connection come from the target, or from the master
  // when only the master was extracted.
  TCustomExtract* e = extractedTarget   ? fExtractorTarget
                      : extractedMaster ? fExtractorMaster
                                        : nullptr;
  // The same side gives both the extractor and the structure, so the type and the options never
  // come from different databases.
  TCustomDBStructure* s = extractedTarget ? fDBTarget : extractedMaster ? fDBMaster : nullptr;
  if (e && s && s->Objs()) {
    fDatabaseType = e->DatabaseType();
    TCustomObjs* o = s->Objs();
    SetConnectionOptions(o->ConnectionOptions());
    // Server options, dialect and character set are taken only for InterBase/Firebird.
    if (fDatabaseType == dbInterBase) {
      IBServerOptions().SetIBDatabaseOptions(o->IBServerOptions().IBDatabaseOptions());
      IBServerOptions().SetSQLDialect(o->IBServerOptions().SQLDialect());
      IBServerOptions().SetDBCharSet(o->IBServerOptions().DBCharSet());
    }
  }
  // Objects are paired and marked only when both sides exist and no error was recorded;
  // fAfterExtract runs only then.
  if (!fMsgMngr->IsErr() && MObjs() && TgtObjs()) {
    LinkObjects();
    SetSourceDefinition();
    MarkExisting();
    if (fAfterExtract) fAfterExtract(this);
  }
  // The result is whether any error was recorded by the message manager, not whether both sides
  // were read.
  return !fMsgMngr->IsErr();
}
