// Option objects of the engine: where and how to connect, which server version
// and dialect to write for, what to compare and how to write changes, the facts
// read from a connected database, and what a script header contains. Owners
// pass values between them only by Assign.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/model/dbcTypes.h"

// A mapping of the database (CREATE MAPPING, Firebird 3), as the catalogue
// keeps it (RDB$AUTH_MAPPING).
struct TDbMapping {
  std::string Using;        // P: a plugin or any, S: any plugin serverwide, M: mapping, *
  std::string Plugin;       // empty: ANY PLUGIN
  std::string Db;           // IN <database>; empty: none
  std::string FromType;     // USER, GROUP, PREDEFINED_GROUP, ...
  std::string From;         // "*": ANY
  std::int32_t ToType = 0;  // 0: USER, 1: ROLE
  std::string To;           // empty: the same name
  bool operator==(const TDbMapping&) const = default;
};

// Firebird/InterBase server versions, ordered by these ordinals (not by date).
enum TIBSQLServerVersionType : std::uint8_t {
  st_InterBase_4x,
  st_InterBase_5x,
  st_InterBase_6x,
  st_FireBird_1x,
  st_Yaffil_1x,
  st_FireBird_15,
  st_InterBase_7x,
  st_Firebird_20,
  st_Firebird_21,
  st_Firebird_25,
  st_Firebird_30,
  st_InterBase_75,
  st_Firebird_40,
  st_Firebird_50
};
UPZ_ENUM_NAMES(TIBSQLServerVersionType, "st_InterBase_4x", "st_InterBase_5x", "st_InterBase_6x",
               "st_FireBird_1x", "st_Yaffil_1x", "st_FireBird_15", "st_InterBase_7x",
               "st_Firebird_20", "st_Firebird_21", "st_Firebird_25", "st_Firebird_30",
               "st_InterBase_75", "st_Firebird_40", "st_Firebird_50");

// Firebird 3.0 or a later Firebird: what a 3.0 server takes, 4.0 and 5.0 take.
constexpr bool IsFirebird3Up(TIBSQLServerVersionType v) {
  return v == st_Firebird_30 || v == st_Firebird_40 || v == st_Firebird_50;
}

// The SQL dialect number, 1 to 3.
using TIBSQLDialectType = std::uint8_t;

// Where and how to connect.
class TConnectionOptions : public TPersistent {
 public:
  TConnectionOptions() = default;
  void Clear();
  void Assign(const TPersistent* Source) override;

  const std::string& DatabaseName() const { return fDatabaseName; }
  void SetDatabaseName(const std::string& v) { fDatabaseName = v; }
  const std::string& UserName() const { return fUserName; }
  void SetUserName(const std::string& v) { fUserName = v; }
  const std::string& Password() const { return fPassword; }
  void SetPassword(const std::string& v) { fPassword = v; }
  const std::string& RoleName() const { return fRoleName; }
  void SetRoleName(const std::string& v) { fRoleName = v; }
  const std::string& DBUserName() const { return fDBUserName; }
  void SetDBUserName(const std::string& v) { fDBUserName = v; }
  const std::string& DBPassword() const { return fDBPassword; }
  void SetDBPassword(const std::string& v) { fDBPassword = v; }
  const std::string& DBRoleName() const { return fDBRoleName; }
  void SetDBRoleName(const std::string& v) { fDBRoleName = v; }
  std::int32_t Port() const { return fPort; }
  void SetPort(std::int32_t v) { fPort = v; }
  const std::string& HostName() const { return fHostName; }
  void SetHostName(const std::string& v) { fHostName = v; }
  TDBCProtocol Protocol() const { return fProtocol; }
  void SetProtocol(TDBCProtocol v) { fProtocol = v; }
  bool UseWindowsAuthentication() const { return fWindowsAuthentication; }
  void SetUseWindowsAuthentication(bool v) { fWindowsAuthentication = v; }
  const std::string& ConnectionString() const { return fConnectionString; }
  void SetConnectionString(const std::string& v) { fConnectionString = v; }
  const std::string& ClientLibrary() const { return fClientLibrary; }
  void SetClientLibrary(const std::string& v) { fClientLibrary = v; }

 private:
  std::string fDatabaseName, fUserName, fPassword, fRoleName;
  std::string fDBUserName, fDBPassword, fDBRoleName;
  std::int32_t fPort = 0;
  std::string fHostName;
  TDBCProtocol fProtocol = ptTCP;
  bool fWindowsAuthentication = false;
  std::string fConnectionString;
  std::string fClientLibrary;
};

// Facts about a connected database, filled by the connection adapters.
class TIBDatabaseOptions : public TPersistent {
 public:
  void Clear();
  void Assign(const TPersistent* Source) override;
  // The database information comment of a script header ("/*...*/"), or empty.
  std::string DBInfoDef() const;

  std::string ServerVersion;
  std::string ServerImplementation;
  std::int32_t ODSMajorVersion = 0;
  std::int32_t ODSMinorVersion = 0;
  std::int32_t PageSize = 0;
  std::int32_t ForcedWrites = 0;
  std::int32_t SweepInterval = 0;
  std::int32_t ReadOnly = 0;
  std::int32_t NumBuffers = 0;
  std::int32_t DBImplementationNo = 0;
  std::int32_t DBImplementationClass = 0;
  std::int32_t DBSQLDialect = 0;
  // RDB$DATABASE.RDB$LINGER: seconds the engine keeps the database open after
  // its last attachment (0: none; Firebird 3 and later).
  std::int32_t Linger = 0;
  // The default publication of Firebird 4 is enabled (ALTER DATABASE ENABLE
  // PUBLICATION; RDB$PUBLICATIONS.RDB$ACTIVE_FLAG of RDB$DEFAULT).
  bool PublicationActive = false;
  // New tables join the default publication by themselves (ALTER DATABASE
  // INCLUDE ALL TO PUBLICATION; RDB$PUBLICATIONS.RDB$AUTO_ENABLE).
  bool PublicationAutoEnable = false;
  // ALTER DATABASE SET DEFAULT SQL SECURITY (RDB$DATABASE.RDB$SQL_SECURITY,
  // Firebird 4): true for DEFINER; INVOKER, the server's own default, else.
  bool DefaultSqlSecurityDefiner = false;
  // COMMENT ON DATABASE (RDB$DATABASE.RDB$DESCRIPTION); empty: none.
  std::string Description;
  // The database's mappings by name.
  std::map<std::string, TDbMapping> Mappings;
  // Character sets whose default collation is not their own collation of the
  // same name (ALTER CHARACTER SET ... SET DEFAULT COLLATION): set → collation.
  std::map<std::string, std::string> CharSetDefaultCollations;
  // The database's own collations (CREATE COLLATION): name → what follows
  // the name ("FOR UTF8 FROM EXTERNAL ('UNICODE') CASE INSENSITIVE ...").
  std::map<std::string, std::string> Collations;
  // COMMENT ON COLLATION and COMMENT ON CHARACTER SET, the server's own
  // collations and sets as well as the database's: name → comment.
  std::map<std::string, std::string> CollationComments;
  std::map<std::string, std::string> CharSetComments;
};

// What to compare and how to write changes.
class TIBCompareOptions : public TPersistent {
 public:
  // Resets the options the comparer sets per run; ModifySystemTables,
  // GenerateCOMMIT and AllowDataTypeConversion keep their values.
  void Clear();
  // Copies every option except UseRECONNECT, which keeps this object's value.
  void Assign(const TPersistent* Source) override;

  bool DbCharsetCompare() const { return fDbCharSetCompare; }
  void SetDbCharsetCompare(bool v) { fDbCharSetCompare = v; }
  bool FldCharsetCompare() const { return fFldCharSetCompare; }
  void SetFldCharsetCompare(bool v) { fFldCharSetCompare = v; }
  TUpdateDescriptionType UpdateDescriptionMode() const { return fUpdateDescription; }
  void SetUpdateDescriptionMode(TUpdateDescriptionType v) { fUpdateDescription = v; }
  bool ModifySystemTables() const { return fModifySystemTables; }
  void SetModifySystemTables(bool v) { fModifySystemTables = v; }
  bool GenerateCOMMIT() const { return fGenerateCOMMIT; }
  void SetGenerateCOMMIT(bool v) { fGenerateCOMMIT = v; }
  bool UseRECONNECT() const { return fUseReConnect; }
  void SetUseRECONNECT(bool v) { fUseReConnect = v; }
  bool AllowDataTypeConversion() const { return fAllowDataTypeConversion; }
  void SetAllowDataTypeConversion(bool v) { fAllowDataTypeConversion = v; }
  bool UpdateFieldPosition() const { return fUpdateFieldPosition; }
  void SetUpdateFieldPosition(bool v) { fUpdateFieldPosition = v; }
  // A sequence's start value: RESTART WITH, which an application may use to
  // move its sequences, sets it too, so a run that keeps data sets it aside.
  bool SequenceStartCompare() const { return fSequenceStartCompare; }
  void SetSequenceStartCompare(bool v) { fSequenceStartCompare = v; }
  bool ExtractOnlyComparedObjects() const { return fExtractOnlyCmpObjs; }
  void SetExtractOnlyComparedObjects(bool v) { fExtractOnlyCmpObjs = v; }
  bool IgnoreIBEObjects() const { return fIgnoreIBEObjects; }
  void SetIgnoreIBEObjects(bool v) { fIgnoreIBEObjects = v; }

 private:
  bool fDbCharSetCompare = false;
  bool fFldCharSetCompare = false;
  TUpdateDescriptionType fUpdateDescription = udSysTables;
  bool fModifySystemTables = false;
  bool fGenerateCOMMIT = false;
  bool fUseReConnect = true;
  bool fAllowDataTypeConversion = false;
  bool fUpdateFieldPosition = true;
  bool fSequenceStartCompare = true;
  bool fExtractOnlyCmpObjs = true;
  bool fIgnoreIBEObjects = true;
};

// Server version, dialect and character set to write for, with the compare
// options and the database facts it owns.
class TIBServerOptions : public TPersistent {
 public:
  TIBServerOptions();
  ~TIBServerOptions() override;

  // SQLDialect 3, empty character set, compare and database options cleared;
  // the server version keeps its value.
  void Clear();
  void Assign(const TPersistent* Source) override;

  TIBSQLServerVersionType SQLServerVersion() const { return fServerVersion; }
  void SetSQLServerVersion(TIBSQLServerVersionType v) { fServerVersion = v; }
  TIBSQLDialectType SQLDialect() const { return fSQLDialect; }
  void SetSQLDialect(TIBSQLDialectType v) { fSQLDialect = v; }
  const std::string& DBCharSet() const { return fDBCharSet; }
  void SetDBCharSet(const std::string& v);  // stored upper-case

  TIBCompareOptions& IBCompareOptions() { return *fIBCompareOptions; }
  const TIBCompareOptions& IBCompareOptions() const { return *fIBCompareOptions; }
  void SetIBCompareOptions(const TIBCompareOptions& v) { fIBCompareOptions->Assign(&v); }
  TIBDatabaseOptions& IBDatabaseOptions() { return *fIBDatabaseOptions; }
  const TIBDatabaseOptions& IBDatabaseOptions() const { return *fIBDatabaseOptions; }
  void SetIBDatabaseOptions(const TIBDatabaseOptions& v) { fIBDatabaseOptions->Assign(&v); }

  // "SET NAMES <charset>" unless the character set is empty or NONE.
  std::string DBCharSetDef() const;
  // "SET SQL DIALECT 3" for dialect 3, else empty.
  std::string SQLDialectDef() const;
  // "CONNECT '<db>' USER '<u>' PASSWORD '<p>' ROLE '<r>'", the clauses present
  // when set; empty when there is no database name. Carries the password in clear.
  std::string ConnectDatabaseDef(const TConnectionOptions& aConnectionOptions) const;
  std::string DBInfoDef() const { return fIBDatabaseOptions->DBInfoDef(); }
  // On-disk structure 10 or later: ODS major > 9, or a server later than InterBase 5.
  bool ODS_GE10() const;

 private:
  TIBSQLServerVersionType fServerVersion = st_FireBird_15;
  TIBSQLDialectType fSQLDialect = 3;
  std::string fDBCharSet;
  std::unique_ptr<TIBCompareOptions> fIBCompareOptions;
  std::unique_ptr<TIBDatabaseOptions> fIBDatabaseOptions;
};

// The variants differ only in which properties a component stores.
class TIBComparerOptions : public TIBServerOptions {};  // owned by the comparer
class TIBSQLExecOptions : public TIBServerOptions {};   // owned by the script executors
class TIBEngineOptions : public TIBServerOptions {};    // owned by each engine connection

// What a metadata script header contains.
class TScriptOptions : public TPersistent {
 public:
  void Assign(const TPersistent* Source) override;

  bool GenerateScript = true;
  bool Connect = true;
  bool SQLDialect = true;
  bool DBCharSet = true;
  bool LocalSQL = false;
  std::string FloatFormat, DateFormat, TimeFormat, DateTimeFormat;
};

// Option classes of the other dialects: held by every connection, never set
// here. One class per dialect, each assignable from its own kind only.
template <TDatabaseType Dialect>
class TOtherDialectOptions : public TPersistent {
 public:
  void Assign(const TPersistent* Source) override {
    if (dynamic_cast<const TOtherDialectOptions*>(Source)) return;
    TPersistent::Assign(Source);
  }
};
using TMSSQLServerOptions = TOtherDialectOptions<dbMSSQL>;
using TMySQLServerOptions = TOtherDialectOptions<dbMySQL>;
using TASAServerOptions = TOtherDialectOptions<dbSybaseASA>;
using TASEServerOptions = TOtherDialectOptions<dbSybaseASE>;
using TOracleServerOptions = TOtherDialectOptions<dbOracle>;
using TPGSQLServerOptions = TOtherDialectOptions<dbPostgreSQL>;
using TDB2ServerOptions = TOtherDialectOptions<dbDB2>;

// The option objects a component owns, one per dialect: the connection options,
// the Firebird options of the owner's variant and those of the other dialects.
// Written values are copied in by Assign; the owned objects are never replaced.
template <typename TIBOptions>
class TDialectOptions {
 public:
  TDialectOptions()
      : fConnectionOptions(std::make_unique<TConnectionOptions>()),
        fIBServerOptions(std::make_unique<TIBOptions>()),
        fMSSQLServerOptions(std::make_unique<TMSSQLServerOptions>()),
        fMySQLServerOptions(std::make_unique<TMySQLServerOptions>()),
        fASAServerOptions(std::make_unique<TASAServerOptions>()),
        fASEServerOptions(std::make_unique<TASEServerOptions>()),
        fOracleServerOptions(std::make_unique<TOracleServerOptions>()),
        fPGSQLServerOptions(std::make_unique<TPGSQLServerOptions>()),
        fDB2ServerOptions(std::make_unique<TDB2ServerOptions>()) {}
  TDialectOptions(const TDialectOptions&) = delete;
  TDialectOptions& operator=(const TDialectOptions&) = delete;

  TConnectionOptions& ConnectionOptions() { return *fConnectionOptions; }
  const TConnectionOptions& ConnectionOptions() const { return *fConnectionOptions; }
  void SetConnectionOptions(const TConnectionOptions& v) { fConnectionOptions->Assign(&v); }
  TIBOptions& IBServerOptions() { return *fIBServerOptions; }
  const TIBOptions& IBServerOptions() const { return *fIBServerOptions; }
  void SetIBServerOptions(const TIBServerOptions& v) { fIBServerOptions->Assign(&v); }
  TMSSQLServerOptions& MSSQLServerOptions() { return *fMSSQLServerOptions; }
  TMySQLServerOptions& MySQLServerOptions() { return *fMySQLServerOptions; }
  TASAServerOptions& ASAServerOptions() { return *fASAServerOptions; }
  TASEServerOptions& ASEServerOptions() { return *fASEServerOptions; }
  TOracleServerOptions& OracleServerOptions() { return *fOracleServerOptions; }
  TPGSQLServerOptions& PGSQLServerOptions() { return *fPGSQLServerOptions; }
  TDB2ServerOptions& DB2ServerOptions() { return *fDB2ServerOptions; }

 protected:
  // Copies the values of all nine option objects of another owner.
  template <typename TOther>
  void AssignDialectOptions(const TDialectOptions<TOther>& s) {
    fConnectionOptions->Assign(s.fConnectionOptions.get());
    fIBServerOptions->Assign(s.fIBServerOptions.get());
    fMSSQLServerOptions->Assign(s.fMSSQLServerOptions.get());
    fMySQLServerOptions->Assign(s.fMySQLServerOptions.get());
    fASAServerOptions->Assign(s.fASAServerOptions.get());
    fASEServerOptions->Assign(s.fASEServerOptions.get());
    fOracleServerOptions->Assign(s.fOracleServerOptions.get());
    fPGSQLServerOptions->Assign(s.fPGSQLServerOptions.get());
    fDB2ServerOptions->Assign(s.fDB2ServerOptions.get());
  }
  template <typename>
  friend class TDialectOptions;

  std::unique_ptr<TConnectionOptions> fConnectionOptions;
  std::unique_ptr<TIBOptions> fIBServerOptions;
  std::unique_ptr<TMSSQLServerOptions> fMSSQLServerOptions;
  std::unique_ptr<TMySQLServerOptions> fMySQLServerOptions;
  std::unique_ptr<TASAServerOptions> fASAServerOptions;
  std::unique_ptr<TASEServerOptions> fASEServerOptions;
  std::unique_ptr<TOracleServerOptions> fOracleServerOptions;
  std::unique_ptr<TPGSQLServerOptions> fPGSQLServerOptions;
  std::unique_ptr<TDB2ServerOptions> fDB2ServerOptions;
};
