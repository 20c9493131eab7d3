/*
 * Clears, copies and turns into script text the option objects: connection settings, database
 * facts, compare options and server options. The server options own one compare and one database
 * options object, which its Clear and Assign pass on to. Assign copies from a source of the same
 * class and hands any other source to TPersistent::Assign.
 */
#include "engine/model/dbcDBOptions.h"

#include <cstdio>

#include "platform/StrUtils.h"

void TConnectionOptions::Clear() {
  fDatabaseName.clear();
  fUserName.clear();
  fPassword.clear();
  fRoleName.clear();
  fDBUserName.clear();
  fDBPassword.clear();
  fDBRoleName.clear();
  fPort = 0;
  fHostName.clear();
  fProtocol = ptLocal;
  fWindowsAuthentication = false;
  fConnectionString.clear();
  fClientLibrary.clear();
}

void TConnectionOptions::Assign(const TPersistent* Source) {
  auto s = dynamic_cast<const TConnectionOptions*>(Source);
  if (!s) return TPersistent::Assign(Source);
  *this = *s;  // every field
}

void TIBDatabaseOptions::Clear() {
  *this = TIBDatabaseOptions();
}

void TIBDatabaseOptions::Assign(const TPersistent* Source) {
  auto s = dynamic_cast<const TIBDatabaseOptions*>(Source);
  if (!s) return TPersistent::Assign(Source);
  *this = *s;  // every field
}

std::string TIBDatabaseOptions::DBInfoDef() const {
  std::string r;
  if (!ServerVersion.empty()) r += "   Server version: " + CommentText(ServerVersion) + " " + CRLF;
  // The ODS part appears only when the ODS major version is known.
  if (ODSMajorVersion > 0) {
    char buf[512];
    // Computed in long long so a large cache does not overflow int; example: 2048 buffers of 8192
    // bytes give 16384 Kb.
    long long kb = static_cast<long long>(NumBuffers) * PageSize / 1024;
    std::snprintf(buf, sizeof buf,
                  "   SQLDialect: %d. ODS: %d.%d. Forced writes: %s. Sweep inteval: %d.\r\n"
                  "   Page size: %d. Cache pages: %d (%lld Kb). Read-only: %s. ",
                  DBSQLDialect, ODSMajorVersion, ODSMinorVersion, ForcedWrites != 0 ? "On" : "Off",
                  SweepInterval, PageSize, NumBuffers, kb, ReadOnly != 0 ? "True" : "False");
    r += buf;
  }
  if (!r.empty()) r = "/*" + r.substr(2) + "*/";
  return r;
}

void TIBCompareOptions::Clear() {
  // ModifySystemTables, GenerateCOMMIT, AllowDataTypeConversion and SequenceStartCompare keep
  // their values.
  fUseReConnect = true;
  fDbCharSetCompare = false;
  fFldCharSetCompare = false;
  fUpdateDescription = udSysTables;
  fUpdateFieldPosition = true;
  fExtractOnlyCmpObjs = true;
  fIgnoreIBEObjects = true;
}

void TIBCompareOptions::Assign(const TPersistent* Source) {
  auto s = dynamic_cast<const TIBCompareOptions*>(Source);
  if (!s) return TPersistent::Assign(Source);
  // Every field but UseRECONNECT and SequenceStartCompare, which keep the
  // receiving object's values.
  const bool reconnect = fUseReConnect, sequenceStarts = fSequenceStartCompare;
  *this = *s;
  fUseReConnect = reconnect;
  fSequenceStartCompare = sequenceStarts;
}

TIBServerOptions::TIBServerOptions()
    : fIBCompareOptions(std::make_unique<TIBCompareOptions>()),
      fIBDatabaseOptions(std::make_unique<TIBDatabaseOptions>()) {}

TIBServerOptions::~TIBServerOptions() = default;

void TIBServerOptions::Clear() {
  fSQLDialect = 3;
  fDBCharSet.clear();
  fIBDatabaseOptions->Clear();
  fIBCompareOptions->Clear();
}

void TIBServerOptions::Assign(const TPersistent* Source) {
  auto s = dynamic_cast<const TIBServerOptions*>(Source);
  if (!s) return TPersistent::Assign(Source);
  // Assigning an object to itself returns at once.
  if (s == this) return;
  fServerVersion = s->fServerVersion;
  fSQLDialect = s->fSQLDialect;
  // Goes through the setter, so the copied character set is upper-cased again.
  SetDBCharSet(s->fDBCharSet);
  fIBCompareOptions->Assign(s->fIBCompareOptions.get());
  fIBDatabaseOptions->Assign(s->fIBDatabaseOptions.get());
}

void TIBServerOptions::SetDBCharSet(const std::string& v) {
  fDBCharSet = upz::UnicodeUpper(v);
}

std::string TIBServerOptions::DBCharSetDef() const {
  // Example: SetDBCharSet("utf8") stores "UTF8" and gives "SET NAMES UTF8"; "none" is stored as
  // "NONE" and gives an empty string.
  if (fDBCharSet.empty() || fDBCharSet == "NONE") return {};
  return "SET NAMES " + fDBCharSet;
}

std::string TIBServerOptions::SQLDialectDef() const {
  return fSQLDialect == 3 ? "SET SQL DIALECT 3" : std::string();
}

std::string TIBServerOptions::ConnectDatabaseDef(const TConnectionOptions& o) const {
  if (o.DatabaseName().empty()) return {};
  std::string r = "CONNECT " + QuoteSqlLiteral(o.DatabaseName(), dbInterBase);
  if (!o.UserName().empty()) r += " USER " + QuoteSqlLiteral(o.UserName(), dbInterBase);
  if (!o.Password().empty()) r += " PASSWORD " + QuoteSqlLiteral(o.Password(), dbInterBase);
  if (!o.RoleName().empty()) r += " ROLE " + QuoteSqlLiteral(o.RoleName(), dbInterBase);
  return r;
}

bool TIBServerOptions::ODS_GE10() const {
  // The comparison follows the enum's ordinals, so every version listed after st_InterBase_5x
  // counts.
  return fIBDatabaseOptions->ODSMajorVersion > 9 || fServerVersion > st_InterBase_5x;
}

void TScriptOptions::Assign(const TPersistent* Source) {
  auto s = dynamic_cast<const TScriptOptions*>(Source);
  if (!s) return TPersistent::Assign(Source);
  *this = *s;  // every field
}
