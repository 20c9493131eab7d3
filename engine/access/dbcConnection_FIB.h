// The engine connection over the target database component (TFbDatabase in the
// role of the FIBPlus database): TDBCConnectionFIB and its query TDBCFIBQuery.
// Also the field and parameter views that both Firebird adapters hand to the
// engine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/access/dbcDBEngine.h"
#include "platform/FbAccess.h"

// A field of the current row of a platform query, reached by its index.
class TDBCFbField : public TDBCField {
 public:
  TDBCFbField(TFbCustomQuery* query, int index) : fQuery(query), fIndex(index) {}
  std::string FieldName() const override { return Field().FieldName(); }
  bool IsNull() const override { return Field().IsNull(); }
  std::int32_t AsInteger() const override { return Field().AsInteger(); }
  std::int64_t AsInt64() const override { return Field().AsInt64(); }
  std::string AsString() const override { return Field().AsString(); }
  // Null, a whole number (integers, booleans), a floating-point number
  // (scaled and floating types) or text (everything else).
  TDBCVariant AsVariant() const override;

 private:
  TFbField& Field() const { return fQuery->Fields(fIndex); }
  TFbCustomQuery* fQuery;
  int fIndex;
};

// The fields of a platform query.
class TDBCFbFields : public TDBCFields {
 public:
  explicit TDBCFbFields(TFbCustomQuery* query) : fQuery(query) {}
  int Count() const override { return fQuery->FieldCount(); }
  TDBCField* operator[](int i) override;     // raises EFbError for an index out of range
  TDBCField* ByName(std::string_view name);  // raises when missing

 private:
  TFbCustomQuery* fQuery;
  std::vector<std::unique_ptr<TDBCFbField>> fItems;
};

// The engine's view of a platform parameter value.
class TDBCFbParam : public TDBCParam {
 public:
  explicit TDBCFbParam(TFbParam* p) : fParam(p) {}
  std::string Name() const override { return fParam->Name(); }
  void SetAsString(const std::string& v) override { fParam->SetAsString(v); }
  void SetAsVariant(const TDBCVariant& v) override;
  void Clear() override { fParam->Clear(); }
  void LoadFromFile(const std::string& aFileName) override { fParam->LoadFromFile(aFileName); }
  TFbParam& Param() const { return *fParam; }
  void Rebind(TFbParam* p) { fParam = p; }

 private:
  TFbParam* fParam;  // not owned
};

// The parameters that the FIBPlus query adapter keeps for the engine: values
// only, parsed from the statement text, handed to the statement that runs by
// position.
class TFIBParams : public TDBCParams {
 public:
  int Count() const override { return static_cast<int>(fValues.size()); }
  TDBCParam* operator[](int i) override;
  void Clear();
  // One parameter per distinct name (and per "?") of the text.
  void Parse(const std::string& text);
  TDBCFbParam* Find(const std::string& name);
  TFbParam& Value(int i) { return *fValues.at(static_cast<size_t>(i)); }

 private:
  std::vector<std::unique_ptr<TFbParam>> fValues;
  std::vector<std::unique_ptr<TDBCFbParam>> fViews;
};

class TDBCFbConnection;

// What the query adapters of both Firebird adapters share: a forward-only
// dataset (fQuery) on the connection's database component and own
// transaction, which reads the rows and their fields.
class TDBCFbQuery : public TDBCQuery {
 public:
  bool Eof() override { return fQuery.Eof(); }
  TDBCFields* Fields() override { return &fFields; }
  void First() override { fQuery.First(); }
  void Last() override { fQuery.Last(); }
  void Next() override { fQuery.Next(); }
  TDBCField* FieldByName(std::string_view FieldName) override { return fFields.ByName(FieldName); }

  TFbDataSet& DataSet() { return fQuery; }

 protected:
  TDBCFbQuery(TComponent* AOwner, TDBCFbConnection* AConnection);

  TFbDataSet fQuery;
  TDBCFbFields fFields{&fQuery};
};

class TDBCConnectionFIB;

// The query of TDBCConnectionFIB: rows through a forward-only dataset (fQuery),
// everything else through a statement (fQ), chosen by the statement text.
class TDBCFIBQuery : public TDBCFbQuery {
 public:
  TDBCFIBQuery(TComponent* AOwner, TDBCConnectionFIB* AConnection);

  TStringList* SQL() override { return &fSQL; }
  void SetParamCheck(bool Value) override;
  bool ParamCheck() override { return fQ.ParamCheck(); }
  TDBCParams* Params() override;
  void Open() override;
  void Close() override;
  void ExecSQL() override;
  TDBCParam* ParamByName(const std::string& ParamName) override;
  void Prepare() override;

  // The statement behind the query (DataSet() is the other component).
  TFbStatement& Statement() { return fQ; }

 private:
  // Routes the text when it changed since the last routing.
  void SyncSQL();
  void Route(const std::string& text);
  void CopyParams(TFbCustomQuery& to);

  TFbStatement fQ;
  TStringList fSQL;
  TFIBParams fFIBParams;
  std::string fRouted;  // the text last routed
  bool fEverRouted = false;
};

// What both Firebird adapters share: the database component (not owned; its
// free-notification clears it), a transaction of their own (each adapter sets
// its parameters), copying the component's settings into the options before
// connecting, the connect and disconnect sequence, and the transaction
// operations.
class TDBCFbConnection : public TDBCCustomConnection {
 public:
  TFbDatabase* Database() const { return fDatabase; }
  void SetDatabase(TFbDatabase* Value);
  TFbTransaction& Transaction() { return *fTransaction; }
  // The database component's CatalogueReads (see TFbDatabase), for the
  // connects of an extraction; nothing without a component.
  void SetCatalogueReads(bool Value) {
    if (fDatabase) fDatabase->SetCatalogueReads(Value);
  }

  bool Connected() override;
  void SetConnected(bool Value) override;
  void DoBeforeConnect() override;
  std::string AttachmentCharSet() const override;
  void StartTransaction() override { fTransaction->StartTransaction(); }
  void Commit() override { fTransaction->Commit(); }
  void Rollback() override { fTransaction->Rollback(); }
  bool InTransaction() override { return fTransaction->Active(); }

 protected:
  // useComponentDialect: the IB Objects way of connecting (see
  // dbc_fb::Connect).
  TDBCFbConnection(TComponent* AOwner, TconnectionType AConnectionType, bool useComponentDialect);

  // Ends the own transaction while it is active, when the adapter moves to
  // another component and when it goes.
  virtual void EndTransaction() = 0;
  // The end of the adapter: EndTransaction, its failure left to the
  // transaction's own destructor. Each adapter's destructor calls it.
  void EndTransactionAtDestruction();
  void Notification(TComponent* AComponent, TOperation Operation) override;

  TFbDatabase* fDatabase = nullptr;  // not owned
  std::unique_ptr<TFbTransaction> fTransaction;

 private:
  bool fUseComponentDialect;
};

// The engine connection over a TFbDatabase in the role of the FIBPlus
// database, with a transaction of its own ("concurrency", "nowait"). Connecting copies the
// component's settings into the options, reads the database's facts, and reconnects once with the
// database's own default character set (and dialect) when they differ from the ones asked for.
class TDBCConnectionFIB : public TDBCFbConnection {
 public:
  explicit TDBCConnectionFIB(TComponent* AOwner = nullptr);
  ~TDBCConnectionFIB() override;

  std::unique_ptr<TDBCQuery> CreateQuery(TComponent* AOwner) override;
  bool CreateDatabase() override;
  void ReConnect(const std::string& aCharSet) override;

 protected:
  // Sets the transaction inactive (which commits it).
  void EndTransaction() override;
};

namespace dbc_fb {

// "<class>(<name>): Database not assigned."
std::string NotAssigned(const TComponent& c);

// The connect sequence shared by both Firebird adapters: connect and start the
// transaction (failures go to DoErrorMessage), read the facts and the default
// character set, and reconnect once with it when it (or the dialect) differs.
// useComponentDialect: the IB Objects way (compare with and set the
// component's dialect) instead of the options' dialect.
void Connect(TDBCCustomConnection& cn, TFbDatabase* db, TFbTransaction& tr,
             bool useComponentDialect);

// Disconnect: events, commit of an active transaction, disconnect. A commit
// that fails is rolled back and raised after the disconnect.
void Disconnect(TDBCCustomConnection& cn, TFbDatabase* db, TFbTransaction& tr);

}  // namespace dbc_fb
