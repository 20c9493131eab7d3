// The engine connection over the master database component (TFbDatabase in the
// role of the IB Objects database): TDBCConnectionIBO and its query
// TDBCIBOQuery.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/access/dbcConnection_FIB.h"

// The parameters of a platform query, by index, as the engine sees them.
class TDBCFbParams : public TDBCParams {
 public:
  explicit TDBCFbParams(TFbCustomQuery* query) : fQuery(query) {}
  int Count() const override { return fQuery->ParamCount(); }
  TDBCParam* operator[](int i) override;
  TDBCParam* ByName(const std::string& name);  // raises when missing

 private:
  void Sync();
  TFbCustomQuery* fQuery;
  std::vector<std::unique_ptr<TDBCFbParam>> fViews;
};

class TDBCConnectionIBO;

// The query of TDBCConnectionIBO: every operation goes straight to one
// dataset, which both opens row-returning queries and executes statements.
class TDBCIBOQuery : public TDBCQuery {
 public:
  TDBCIBOQuery(TComponent* AOwner, TDBCConnectionIBO* AConnection);

  TStringList* SQL() override { return &fQuery.SQL(); }
  bool Eof() override { return fQuery.Eof(); }
  void SetParamCheck(bool Value) override { fQuery.SetParamCheck(Value); }
  bool ParamCheck() override { return fQuery.ParamCheck(); }
  TDBCParams* Params() override { return &fParams; }
  TDBCFields* Fields() override { return &fFields; }
  void First() override { fQuery.First(); }
  void Last() override { fQuery.Last(); }
  void Next() override { fQuery.Next(); }
  TDBCField* FieldByName(const std::string& FieldName) override {
    return fFields.ByName(FieldName);
  }
  void Open() override { fQuery.Open(); }
  void Close() override { fQuery.Close(); }
  void ExecSQL() override { fQuery.ExecSQL(); }
  TDBCParam* ParamByName(const std::string& ParamName) override {
    return fParams.ByName(ParamName);
  }
  void Prepare() override { fQuery.Prepare(); }

  TFbDataSet& DataSet() { return fQuery; }

 private:
  TFbDataSet fQuery;
  TDBCFbParams fParams{&fQuery};
  TDBCFbFields fFields{&fQuery};
};

// The engine connection over a TFbDatabase with a transaction of its own
// (snapshot, no waiting). The component's settings are read as IB Objects
// properties: DatabaseName = DBName, Username, Password, SQLRole and CharSet =
// the DBParams entries user_name, password, sql_role_name and lc_ctype.
class TDBCConnectionIBO : public TDBCCustomConnection {
 public:
  explicit TDBCConnectionIBO(TComponent* AOwner = nullptr);
  ~TDBCConnectionIBO() override;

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

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TFbDatabase* fDatabase = nullptr;  // not owned
  std::unique_ptr<TFbTransaction> fTransaction;
};
