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
class TDBCIBOQuery : public TDBCFbQuery {
 public:
  TDBCIBOQuery(TComponent* AOwner, TDBCConnectionIBO* AConnection);

  TStringList* SQL() override { return &fQuery.SQL(); }
  void SetParamCheck(bool Value) override { fQuery.SetParamCheck(Value); }
  bool ParamCheck() override { return fQuery.ParamCheck(); }
  TDBCParams* Params() override { return &fParams; }
  void Open() override { fQuery.Open(); }
  void Close() override { fQuery.Close(); }
  void ExecSQL() override { fQuery.ExecSQL(); }
  TDBCParam* ParamByName(const std::string& ParamName) override {
    return fParams.ByName(ParamName);
  }
  void Prepare() override { fQuery.Prepare(); }

 private:
  TDBCFbParams fParams{&fQuery};
};

// The engine connection over a TFbDatabase in the role of the IB Objects
// database, with a transaction of its own (snapshot, no waiting). The
// component's settings are read as IB Objects properties: DatabaseName =
// DBName, Username, Password, SQLRole and CharSet = the DBParams entries
// user_name, password, sql_role_name and lc_ctype. Its dialect is the
// component's own.
class TDBCConnectionIBO : public TDBCFbConnection {
 public:
  explicit TDBCConnectionIBO(TComponent* AOwner = nullptr);
  ~TDBCConnectionIBO() override;

  std::unique_ptr<TDBCQuery> CreateQuery(TComponent* AOwner) override;

 protected:
  // Commits the transaction.
  void EndTransaction() override;
};
