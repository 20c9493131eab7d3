/*
 * Drives a whole extraction from a Firebird or InterBase database into a database structure. The
 * component keeps a connection pointer it does not own, and clears it through free notifications
 * when the connection is destroyed. ExtractDatabase checks the connection and the structure,
 * clears the structure, creates the main query and hands over to RunExtraction. RunExtraction
 * connects, copies the database settings into the structure, runs the capability probe, and then
 * runs each selected step of the step table in order. FinishExtraction runs after success and
 * after a caught exception alike: it frees the query and disconnects.
 */
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/access/dbcConnection_FIB.h"
#include "engine/access/dbcDBEngine.h"
#include "engine/extract/dbcPackedRows.h"
#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/model/dbcMsgMngr.h"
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
#include "engine/script/dbcIBExParser.h"
#include "platform/FbAccess.h"
#include "platform/StrUtils.h"

namespace {

// Progress is counted in steps, and each step moves it by one whether it runs or not, so the bar
// ends at StepCount.
constexpr std::int32_t kProgressMax = TIBDBExtract::StepCount;

// An extraction that cannot go on.
class EExtractError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace

// ---------------------------------------------------------------------------
// Component.

TIBDBExtract::TIBDBExtract(TComponent* AOwner) : TCustomExtract(AOwner) {
  SetDatabaseType(dbInterBase);
  fProgressMaxValue = kProgressMax;
  fProgressValue = 0;
}

// The query is freed before the connection it came from is dropped, and SetDBCConnection(nullptr)
// also removes the free notifications in both directions.
TIBDBExtract::~TIBDBExtract() {
  fQ.reset();
  SetDBCConnection(nullptr);
}

void TIBDBExtract::SetDBCConnection(TDBCCustomConnection* Value) {
  if (Value == fConnection) return;
  if (fConnection) {
    // Notifications are removed in both directions so that neither component calls back into the
    // other after the switch.
    fConnection->RemoveFreeNotification(this);
    RemoveFreeNotification(fConnection);
  }
  fConnection = Value;
  if (fConnection) fConnection->FreeNotification(this);
}

void TIBDBExtract::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomExtract::Notification(AComponent, Operation);
  // When the connection is being destroyed, the query it made is freed and the pointer is cleared,
  // with no attempt to disconnect.
  if (Operation == opRemove && AComponent && AComponent == fConnection) {
    fQ.reset();
    fConnection = nullptr;
  }
}

// ---------------------------------------------------------------------------
// The step table.

const std::array<TIBDBExtract::TStep, TIBDBExtract::StepCount>& TIBDBExtract::Steps() {
  // Order matters here: views look up tables and domains read by earlier steps, and the final
  // parse step runs even when no kind is selected.
  static const std::array<TStep, StepCount> steps{{
      {"Functions", false, coFunction, "Extracting functions...", &TIBDBExtract::ExtractFunctions},
      {"Domains", false, coDomain, "Extracting domains...", &TIBDBExtract::ExtractDomains},
      {"Tables", false, coTable, "Extracting tables...", &TIBDBExtract::ExtractTables},
      {"Views", false, coView, "Extracting views...", &TIBDBExtract::ExtractViews},
      {"Generators", false, coGenerator, "Extracting generators...",
       &TIBDBExtract::ExtractGenerators},
      {"Procedures", false, coProcedure, "Extracting procedures...",
       &TIBDBExtract::ExtractProcedures},
      {"Triggers", false, coTrigger, "Extracting triggers...", &TIBDBExtract::ExtractTriggers},
      {"Indexes", false, coIndex, "Extracting indices...", &TIBDBExtract::ExtractIndices},
      {"Exceptions", false, coException, "Extracting exceptions...",
       &TIBDBExtract::ExtractExceptions},
      {"Unique's", false, coUnique, "Extracting unique constraints...",
       &TIBDBExtract::ExtractUniques},
      {"Primary keys", false, coPrimaryKey, "Extracting primary keys...",
       &TIBDBExtract::ExtractPrimaryKeys},
      {"Foreign keys", false, coForeignKey, "Extracting foreign keys...",
       &TIBDBExtract::ExtractForeignKeys},
      {"Checks", false, coCheck, "Extracting check constraints...",
       &TIBDBExtract::ExtractCheckConstraints},
      {"Roles", false, coRole, "Extracting roles...", &TIBDBExtract::ExtractRoles},
      {"Grants", false, coGrant, "Extracting grants...", &TIBDBExtract::ExtractGrants},
      // Writes "Linking dependencies..." itself, between its two halves.
      {"Parsing bodies", true, coDomain, "Parsing bodies...", &TIBDBExtract::ParseBodies},
  }};
  return steps;
}

// ---------------------------------------------------------------------------
// The driver.

bool TIBDBExtract::ExtractDatabase() {
  TCustomExtract::ExtractDatabase();  // clears the message manager
  fProgressMaxValue = kProgressMax;
  fProgressValue = 0;
  DoProgressUpdate(0, kProgressMax);
  DoProgressUpdateEx(false, "Starting", 0, kProgressMax);

  // Each missing setting is reported and ends the call before the structure is cleared or the
  // connection is touched.
  if (!fConnection) {
    DoErrorMessage("TIBDBExtract.ExtractDatabase(): Connection property not assigned.");
    return false;
  }
  if (fConnection->ConnectionType() == cnAbstract) {
    DoErrorMessage("TIBDBExtract.ExtractDatabase(): ConnectionType in Connection not specified.");
    return false;
  }
  if (!fStructure || !fStructure->Objs()) {
    DoErrorMessage("TIBDBExtract.ExtractDatabase(): DBStructure not assigned.");
    return false;
  }

  fStructure->Clear();
  TCustomObjs& objs = *fStructure->Objs();
  objs.ExtractFrom = efDatabase;
  fStructure->SetDatabaseType(DatabaseType());
  objs.SetConnectionOptions(fConnection->ConnectionOptions());

  bool result = true;
  // Array bounds are read lazily once per extraction, so a cache left from an earlier database
  // must not survive into this one.
  fDimensions.reset();
  try {
    fQ = fConnection->CreateQuery(this);
    if (!fQ)
      throw EExtractError("TIBDBExtract.ExtractDatabase(): the connection " +
                          fConnection->ClassName() + " creates no queries.");
    RunExtraction();
  } catch (const std::exception& e) {
    DoErrorMessage(e.what());
    result = false;
  }
  FinishExtraction();
  return result;
}

void TIBDBExtract::RunExtraction() {
  TCustomObjs& objs = *fStructure->Objs();
  ProcessPendingMessages();
  // Disconnecting first makes the new server options and the catalogue-reads setting take effect
  // on the next connect.
  fConnection->SetConnected(false);
  fConnection->SetIBServerOptions(objs.IBServerOptions());
  // The extraction's attachment reads the catalogue and nothing else.
  if (auto* fb = dynamic_cast<TDBCFbConnection*>(fConnection)) fb->SetCatalogueReads(true);

  // The adapters report a failed connect through their own error event and
  // stay unconnected: take the reason along into the extractor's error.
  std::string connectError;
  // The temporary handler captures locals by reference, so the previous handler is put back on
  // both the throwing path and the normal path before those locals go out of scope.
  TErrorMessageEvent previous = fConnection->OnErrorMessage;
  fConnection->OnErrorMessage = [&connectError, &previous](TObject* Sender,
                                                           const std::string& ErrText) {
    connectError = ErrText;
    if (previous)
      previous(Sender, ErrText);
    else
      ShowEngineMessage(ErrText);
  };
  try {
    fConnection->SetConnected(true);
  } catch (...) {
    fConnection->OnErrorMessage = std::move(previous);
    throw;
  }
  fConnection->OnErrorMessage = std::move(previous);
  // Some adapters fail without throwing, so the state is checked here. The message reads, for
  // example, cannot connect to "db.fdb": followed by the reported reason when there is one, or
  // ends with a full stop otherwise.
  if (!fConnection->Connected()) {
    std::string msg = "TIBDBExtract.ExtractDatabase(): cannot connect to \"" +
                      fConnection->ConnectionOptions().DatabaseName() + "\"";
    throw EExtractError(connectError.empty() ? msg + "." : msg + ": " + connectError);
  }

  // The connection's options as they stand after connecting replace the ones copied before, so the
  // structure holds the values from the live attachment.
  objs.SetConnectionOptions(fConnection->ConnectionOptions());
  objs.IBServerOptions().SetIBDatabaseOptions(fConnection->IBServerOptions().IBDatabaseOptions());
  objs.IBServerOptions().SetDBCharSet(fConnection->IBServerOptions().DBCharSet());
  objs.IBServerOptions().SetSQLDialect(fConnection->IBServerOptions().SQLDialect());
  // Inline texts save the round trips of blob reads over a network; the
  // embedded engine reads a blob for less than it casts one.
  fInlineTexts = upz::SameText(fConnection->IBServerOptions().DBCharSet(), "UTF8") &&
                 FbIsRemoteName(fConnection->ConnectionOptions().DatabaseName());
  ProcessPendingMessages();

  // The probe runs before the steps so that the capability flags they read are set for this
  // database.
  ExtractCapabilities();
  ExtractDatabaseSettings();
  for (const TStep& step : Steps()) {
    DoProgressUpdateEx(false, step.Text, fProgressValue, kProgressMax);
    if (step.Always || fExtractObjects.Contains(step.Kind)) {
      DoLogNextLine(step.LogLine);
      (this->*step.Run)();
    }
    ++fProgressValue;
    DoProgressUpdate(fProgressValue, kProgressMax);
  }
  DoProgressUpdateEx(false, "Finished", fProgressValue, kProgressMax);
  fProgressValue = kProgressMax;
  DoProgressUpdate(kProgressMax, kProgressMax);
}

void TIBDBExtract::FinishExtraction() {
  fQ.reset();
  fDimensions.reset();
  // A failure to disconnect is reported but not rethrown, so catalogue reads are still switched
  // off and the extraction's result is unchanged.
  try {
    fConnection->SetConnected(false);
  } catch (const std::exception& e) {
    DoErrorMessage(e.what());
  }
  if (auto* fb = dynamic_cast<TDBCFbConnection*>(fConnection)) fb->SetCatalogueReads(false);
}

// ---------------------------------------------------------------------------
// Helpers for the steps.

std::unique_ptr<TDBCQuery> TIBDBExtract::NewQuery() {
  // Unlike the main query, each query made here belongs to the caller, and a connection that makes
  // none raises an error instead of returning null.
  std::unique_ptr<TDBCQuery> q = fConnection->CreateQuery(this);
  if (!q)
    throw EExtractError("TIBDBExtract: the connection " + fConnection->ClassName() +
                        " creates no queries.");
  return q;
}
