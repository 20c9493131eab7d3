/*
 * Keeps the engine's parameter views in step with a platform query and defines the IB Objects
 * connection and query. TDBCFbParams holds one TDBCFbParam per query parameter. When the query
 * rebuilds its parameters, Sync rebinds the existing views by position, so a view handed out
 * earlier stays the same object as long as its position still exists. The connection ends its own
 * transaction by committing it.
 */
#include "engine/access/dbcConnection_IBO.h"

// --- TDBCFbParams ---------------------------------------------------------------

void TDBCFbParams::Sync() {
  // The query makes its parameters anew when its text changes: the views
  // follow them by position.
  const int n = fQuery->ParamCount();
  // Shrinking destroys the views past the new count; growing adds empty slots that the loop below
  // fills.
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
  // Called before Sync so that a bad index raises before fViews is resized.
  fQuery->Params(i);  // raises for an index out of range
  Sync();
  return fViews[static_cast<size_t>(i)].get();
}

TDBCParam* TDBCFbParams::ByName(const std::string& name) {
  // The name finds the platform parameter; the view is the one at the same position, matched by
  // address.
  TFbParam* p = &fQuery->ParamByName(name);  // raises when missing
  Sync();
  for (int i = 0; i < fQuery->ParamCount(); ++i)
    if (&fQuery->Params(i) == p) return fViews[static_cast<size_t>(i)].get();
  return nullptr;
}

// --- TDBCIBOQuery ---------------------------------------------------------------

TDBCIBOQuery::TDBCIBOQuery(TComponent* AOwner, TDBCConnectionIBO* AConnection)
    : TDBCFbQuery(AOwner, AConnection) {}

// --- TDBCConnectionIBO ----------------------------------------------------------

TDBCConnectionIBO::TDBCConnectionIBO(TComponent* AOwner) : TDBCFbConnection(AOwner, cnIBO, true) {}

TDBCConnectionIBO::~TDBCConnectionIBO() {
  EndTransactionAtDestruction();
}

void TDBCConnectionIBO::EndTransaction() {
  // A direct commit; the FIB adapter ends its transaction by setting it inactive instead.
  fTransaction->Commit();
}

std::unique_ptr<TDBCQuery> TDBCConnectionIBO::CreateQuery(TComponent* AOwner) {
  return std::make_unique<TDBCIBOQuery>(AOwner, this);
}
