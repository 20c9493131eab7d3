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
  TDBCField* operator[](int i) override;       // raises EFbError for an index out of range
  TDBCField* ByName(const std::string& name);  // raises when missing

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

class TDBCConnectionFIB;

// The query of TDBCConnectionFIB: rows through a forward-only dataset (fQuery),
// everything else through a statement (fQ), chosen by the statement text.
class TDBCFIBQuery : public TDBCQuery {
 public:
  TDBCFIBQuery(TComponent* AOwner, TDBCConnectionFIB* AConnection);

  TStringList* SQL() override { return &fSQL; }
  bool Eof() override { return fQuery.Eof(); }
  void SetParamCheck(bool Value) override;
  bool ParamCheck() override { return fQ.ParamCheck(); }
  TDBCParams* Params() override;
  TDBCFields* Fields() override { return &fFields; }
  void First() override { fQuery.First(); }
  void Last() override { fQuery.Last(); }
  void Next() override { fQuery.Next(); }
  TDBCField* FieldByName(const std::string& FieldName) override {
    return fFields.ByName(FieldName);
  }
  void Open() override;
  void Close() override;
  void ExecSQL() override;
  TDBCParam* ParamByName(const std::string& ParamName) override;
  void Prepare() override;

  // The components behind the query.
  TFbDataSet& DataSet() { return fQuery; }
  TFbStatement& Statement() { return fQ; }

 private:
  // Routes the text when it changed since the last routing.
  void SyncSQL();
  void Route(const std::string& text);
  void CopyParams(TFbCustomQuery& to);

  TFbDataSet fQuery;
  TFbStatement fQ;
  TStringList fSQL;
  TFIBParams fFIBParams;
  TDBCFbFields fFields{&fQuery};
  std::string fRouted;  // the text last routed
  bool fEverRouted = false;
};

// The engine connection over a TFbDatabase with a transaction of its own
// ("concurrency", "nowait"). Connecting copies the component's settings into
// the options, reads the database's facts, and reconnects once with the
// database's own default character set (and dialect) when they differ from
// the ones asked for.
class TDBCConnectionFIB : public TDBCCustomConnection {
 public:
  explicit TDBCConnectionFIB(TComponent* AOwner = nullptr);
  ~TDBCConnectionFIB() override;

  TFbDatabase* Database() const { return fDatabase; }
  void SetDatabase(TFbDatabase* Value);
  TFbTransaction& Transaction() { return *fTransaction; }

  bool Connected() override;
  void SetConnected(bool Value) override;
  void DoBeforeConnect() override;
  std::unique_ptr<TDBCQuery> CreateQuery(TComponent* AOwner) override;
  void StartTransaction() override { fTransaction->StartTransaction(); }
  void Commit() override { fTransaction->Commit(); }
  void Rollback() override { fTransaction->Rollback(); }
  bool InTransaction() override { return fTransaction->Active(); }
  bool CreateDatabase() override;
  void ReConnect(const std::string& aCharSet) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TFbDatabase* fDatabase = nullptr;  // not owned
  std::unique_ptr<TFbTransaction> fTransaction;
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

// Disconnect: events, commit of an active transaction, disconnect.
void Disconnect(TDBCCustomConnection& cn, TFbDatabase* db, TFbTransaction& tr);

}  // namespace dbc_fb
