#include "engine/access/dbcConnection_IBO.h"

// --- TDBCFbParams ---------------------------------------------------------------

void TDBCFbParams::Sync() {
  // The query makes its parameters anew when its text changes: the views
  // follow them by position.
  const int n = fQuery->ParamCount();
  fViews.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    TFbParam* p = &fQuery->Params(i);
    auto& v = fViews[static_cast<size_t>(i)];
    if (v)
      v->Rebind(p);
    else
      v = std::make_unique<TDBCFbParam>(p);
  }
}

TDBCParam* TDBCFbParams::operator[](int i) {
  fQuery->Params(i);  // raises for an index out of range
  Sync();
  return fViews[static_cast<size_t>(i)].get();
}

TDBCParam* TDBCFbParams::ByName(const std::string& name) {
  TFbParam* p = &fQuery->ParamByName(name);  // raises when missing
  Sync();
  for (int i = 0; i < fQuery->ParamCount(); ++i)
    if (&fQuery->Params(i) == p) return fViews[static_cast<size_t>(i)].get();
  return nullptr;
}

// --- TDBCIBOQuery ---------------------------------------------------------------

TDBCIBOQuery::TDBCIBOQuery(TComponent* AOwner, TDBCConnectionIBO* AConnection)
    : TDBCQuery(AOwner, AConnection) {
  if (AConnection) {
    fQuery.SetDatabase(AConnection->Database());
    fQuery.SetTransaction(&AConnection->Transaction());
  }
}

// --- TDBCConnectionIBO ----------------------------------------------------------

TDBCConnectionIBO::TDBCConnectionIBO(TComponent* AOwner)
    : TDBCCustomConnection(AOwner), fTransaction(std::make_unique<TFbTransaction>()) {
  SetDatabaseType(dbInterBase);
  fSupportedDatabases = TDatabaseSetType{dbInterBase};
  SetConnectionType(cnIBO);
  fTransaction->TRParams().Add("concurrency");
  fTransaction->TRParams().Add("nowait");
  fTransaction->SetEndAction(TFbEndAction::Commit);
}

TDBCConnectionIBO::~TDBCConnectionIBO() {
  if (fTransaction->Active()) {
    try {
      fTransaction->Commit();
    } catch (const Exception&) {
      // The transaction's own destructor rolls back what could not be committed.
    }
  }
}

void TDBCConnectionIBO::SetDatabase(TFbDatabase* Value) {
  if (Value == fDatabase) return;
  if (fTransaction->Active()) fTransaction->Commit();
  if (fDatabase) {
    fDatabase->RemoveFreeNotification(this);
    RemoveFreeNotification(fDatabase);
  }
  fDatabase = Value;
  if (fDatabase) fDatabase->FreeNotification(this);
  fTransaction->SetDefaultDatabase(fDatabase);
}

void TDBCConnectionIBO::Notification(TComponent* AComponent, TOperation Operation) {
  TDBCCustomConnection::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == fDatabase) fDatabase = nullptr;
}

bool TDBCConnectionIBO::Connected() {
  return fDatabase && fDatabase->Connected();
}

void TDBCConnectionIBO::SetConnected(bool Value) {
  if (Value == Connected()) return;
  if (Value)
    dbc_fb::Connect(*this, fDatabase, *fTransaction, true);
  else
    dbc_fb::Disconnect(*this, fDatabase, *fTransaction);
}

void TDBCConnectionIBO::DoBeforeConnect() {
  TDBCCustomConnection::DoBeforeConnect();
  if (!fDatabase) return;
  TConnectionOptions& co = ConnectionOptions();
  co.SetDatabaseName(fDatabase->DBName());
  co.SetUserName(fDatabase->DBParam("user_name"));
  co.SetPassword(fDatabase->DBParam("password"));
  co.SetRoleName(fDatabase->DBParam("sql_role_name"));
  IBServerOptions().SetSQLDialect(static_cast<TIBSQLDialectType>(fDatabase->SQLDialect()));
  IBServerOptions().SetDBCharSet(fDatabase->DBParam("lc_ctype"));
}

std::unique_ptr<TDBCQuery> TDBCConnectionIBO::CreateQuery(TComponent* AOwner) {
  return std::make_unique<TDBCIBOQuery>(AOwner, this);
}
