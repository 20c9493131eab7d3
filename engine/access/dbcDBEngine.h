// The engine's view of a database: one abstract connection and the abstract
// query it hands out. Adapters bind them to a concrete access layer; the
// extractor and the script executor only ever see these classes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "engine/model/dbcDBOptions.h"
#include "engine/model/dbcTypes.h"
#include "platform/Classes.h"

class TDBCCustomConnection;
class TDBCDatabase;

// A field or parameter value: null, an integer, a floating-point number or text.
using TDBCVariant = std::variant<std::monostate, std::int64_t, double, std::string>;

// A field of the current row of an open query.
class TDBCField {
 public:
  virtual ~TDBCField() = default;
  virtual std::string FieldName() const = 0;
  virtual bool IsNull() const = 0;
  virtual std::int32_t AsInteger() const = 0;
  virtual std::int64_t AsInt64() const = 0;
  virtual std::string AsString() const = 0;
  virtual TDBCVariant AsVariant() const = 0;
};

// The fields of a query, by index.
class TDBCFields {
 public:
  virtual ~TDBCFields() = default;
  virtual int Count() const = 0;
  virtual TDBCField* operator[](int i) = 0;
};

// A parameter of a query.
class TDBCParam {
 public:
  virtual ~TDBCParam() = default;
  virtual std::string Name() const = 0;
  virtual void SetAsString(const std::string& v) = 0;
  virtual void SetAsVariant(const TDBCVariant& v) = 0;
  virtual void Clear() = 0;  // null
  // Loads the value from a file (a blob that a script names).
  virtual void LoadFromFile(const std::string& aFileName) = 0;
};

// The parameters of a query, by index.
class TDBCParams {
 public:
  virtual ~TDBCParams() = default;
  virtual int Count() const = 0;
  virtual TDBCParam* operator[](int i) = 0;
};

// A query of a connection. The base does nothing: the adapters delegate every
// operation to a component of their own.
class TDBCQuery : public TComponent {
 public:
  explicit TDBCQuery(TComponent* AOwner = nullptr, TDBCCustomConnection* AConnection = nullptr)
      : TComponent(AOwner), fConnection(AConnection) {}

  TDBCCustomConnection* Connection() const { return fConnection; }
  TDBCDatabase* Database() const { return fDatabase; }

  virtual TStringList* SQL() { return nullptr; }
  virtual bool Eof() { return true; }
  virtual void SetParamCheck(bool /*Value*/) {}
  virtual bool ParamCheck() { return true; }
  virtual TDBCParams* Params() { return nullptr; }
  virtual bool Active() { return false; }
  virtual TDBCFields* Fields() { return nullptr; }
  virtual void SetDatabase(TDBCDatabase* Value) { fDatabase = Value; }
  virtual void First() {}
  virtual void Last() {}
  virtual void Next() {}
  // By name, letter case ignored; a name is looked up without being copied.
  virtual TDBCField* FieldByName(std::string_view /*FieldName*/) { return nullptr; }
  virtual void Open() {}
  virtual void Close() {}
  virtual void ExecSQL() {}
  virtual TDBCParam* ParamByName(const std::string& /*ParamName*/) { return nullptr; }
  virtual void Prepare() {}

 protected:
  TDBCCustomConnection* fConnection;  // not owned
  TDBCDatabase* fDatabase = nullptr;  // not used
};

// An empty shell kept for the shape of the engine; nothing uses it.
class TDBCDatabase : public TComponent {
 public:
  using TComponent::TComponent;
  TDBCCustomConnection* Connection() const { return fConnection; }
  virtual bool Connected() { return false; }
  virtual void SetConnected(bool /*Value*/) {}
  virtual void StartTransaction() {}
  virtual void Commit() {}
  virtual void Rollback() {}
  virtual bool InTransaction() { return false; }
  virtual void ReConnect() {}

 private:
  TDBCCustomConnection* fConnection = nullptr;
};

// The abstract engine connection. The base is never connected and creates no
// queries; the adapters override what their component can do.
class TDBCCustomConnection : public TComponent, public TDialectOptions<TIBEngineOptions> {
 public:
  explicit TDBCCustomConnection(TComponent* AOwner = nullptr);
  ~TDBCCustomConnection() override;

  void Assign(const TPersistent* Source) override;

  // 1-19, in this order.
  virtual void SetDatabaseType(TDatabaseType Value) { fDatabaseType = Value; }
  virtual void SetConnectionType(TconnectionType Value) { fConnectionType = Value; }
  virtual TDatabaseSetType SupportedDatabases() { return {}; }
  virtual TConnectionSetType SupportedConnections() { return {}; }
  virtual bool Connected() { return false; }
  virtual void SetConnected(bool /*Value*/) {}
  virtual void DoBeforeConnect();
  virtual void DoBeforeDisconnect();
  virtual void DoAfterConnect();
  virtual void DoAfterDisconnect();
  // A new query of this connection; the caller owns and frees it.
  virtual std::unique_ptr<TDBCQuery> CreateQuery(TComponent* AOwner);
  virtual void StartTransaction() {}
  virtual void Commit() {}
  virtual void Rollback() {}
  virtual bool InTransaction() { return false; }
  virtual bool CreateDatabase();
  virtual void ReConnect(const std::string& /*aCharSet*/) {}
  // The character set the connection attaches in (its lc_ctype), which a
  // ReConnect to another set and back restores; the database's own set where
  // the adapter keeps none.
  virtual std::string AttachmentCharSet() const { return IBServerOptions().DBCharSet(); }
  virtual void DoErrorMessage(const std::string& aText);
  virtual std::string TestConnectInfo();

  void DoLogNextLine(const std::string& aTxt);

  TDatabaseType DatabaseType() const { return fDatabaseType; }
  TconnectionType ConnectionType() const { return fConnectionType; }
  // The name the access layer attaches: the database name, or for InterBase
  // with a host name the host, protocol and port joined in front of it.
  std::string DBConnectionString() const;

  // Set while a script runs that holds a name or text the database's own
  // character set cannot write: its connects attach in UTF8 whatever that
  // set (an InterBase adapter's connect honours it).
  bool AttachInUtf8 = false;

  TNotifyEvent OnBeforeConnect, OnAfterConnect, OnBeforeDisconnect, OnAfterDisconnect;
  TErrorMessageEvent OnErrorMessage;
  TLogNextLineEvent OnLogNextLine;

 protected:
  void AssignTo(TPersistent* Dest) const override;

  TDatabaseType fDatabaseType = dbAbstract;
  TconnectionType fConnectionType = cnAbstract;
  TDatabaseSetType fSupportedDatabases;
  TConnectionSetType fSupportedConnections;

 private:
  void CopyFrom(const TDBCCustomConnection& s);
};

// True when the text, trimmed and upper-cased, begins with SELECT.
bool IsSelectSQL(const std::string& text);
