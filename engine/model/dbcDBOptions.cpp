#include "engine/model/dbcDBOptions.h"

#include <locale.h>
#include <wctype.h>

#include <cstdio>

namespace {

// Upper case of a UTF-8 text by the Unicode case rules of the C.UTF-8 locale,
// whatever the program's own locale is. Bytes that do not form a valid UTF-8
// sequence are copied unchanged.
std::string Utf8Upper(const std::string& s) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string r;
  r.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      r += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
      ++i;
      continue;
    }
    // Length and smallest second byte / largest second byte of a valid sequence.
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;  // no overlong forms
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    }
    bool valid = len != 0 && i + len <= n;
    if (valid) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      valid = c1 >= lo && c1 <= hi;
      for (size_t k = 2; valid && k < len; ++k)
        valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    }
    if (!valid || !utf8) {
      r += static_cast<char>(c);
      ++i;
      continue;
    }
    char32_t cp = c & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    const auto u = static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), utf8));
    if (u < 0x80) {
      r += static_cast<char>(u);
    } else if (u < 0x800) {
      r += static_cast<char>(0xC0 | (u >> 6));
      r += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      r += static_cast<char>(0xE0 | (u >> 12));
      r += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      r += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      r += static_cast<char>(0xF0 | (u >> 18));
      r += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      r += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      r += static_cast<char>(0x80 | (u & 0x3F));
    }
    i += len;
  }
  return r;
}

}  // namespace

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
  if (s == this) return;
  fDatabaseName = s->fDatabaseName;
  fUserName = s->fUserName;
  fPassword = s->fPassword;
  fRoleName = s->fRoleName;
  fDBUserName = s->fDBUserName;
  fDBPassword = s->fDBPassword;
  fDBRoleName = s->fDBRoleName;
  fPort = s->fPort;
  fHostName = s->fHostName;
  fProtocol = s->fProtocol;
  fWindowsAuthentication = s->fWindowsAuthentication;
  fConnectionString = s->fConnectionString;
  fClientLibrary = s->fClientLibrary;
}

void TIBDatabaseOptions::Clear() {
  *this = TIBDatabaseOptions();
}

void TIBDatabaseOptions::Assign(const TPersistent* Source) {
  auto s = dynamic_cast<const TIBDatabaseOptions*>(Source);
  if (!s) return TPersistent::Assign(Source);
  if (s == this) return;
  ServerVersion = s->ServerVersion;
  ServerImplementation = s->ServerImplementation;
  ODSMajorVersion = s->ODSMajorVersion;
  ODSMinorVersion = s->ODSMinorVersion;
  PageSize = s->PageSize;
  ForcedWrites = s->ForcedWrites;
  SweepInterval = s->SweepInterval;
  ReadOnly = s->ReadOnly;
  NumBuffers = s->NumBuffers;
  DBImplementationNo = s->DBImplementationNo;
  DBImplementationClass = s->DBImplementationClass;
  DBSQLDialect = s->DBSQLDialect;
}

std::string TIBDatabaseOptions::DBInfoDef() const {
  std::string r;
  if (!ServerVersion.empty()) r += "   Server version: " + ServerVersion + " " + CRLF;
  if (ODSMajorVersion > 0) {
    char buf[512];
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
  if (s == this) return;
  fDbCharSetCompare = s->fDbCharSetCompare;
  fFldCharSetCompare = s->fFldCharSetCompare;
  fUpdateDescription = s->fUpdateDescription;
  fModifySystemTables = s->fModifySystemTables;
  fGenerateCOMMIT = s->fGenerateCOMMIT;
  fAllowDataTypeConversion = s->fAllowDataTypeConversion;
  fUpdateFieldPosition = s->fUpdateFieldPosition;
  fExtractOnlyCmpObjs = s->fExtractOnlyCmpObjs;
  fIgnoreIBEObjects = s->fIgnoreIBEObjects;
  // UseRECONNECT keeps the receiving object's value.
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
  if (s == this) return;
  fServerVersion = s->fServerVersion;
  fSQLDialect = s->fSQLDialect;
  SetDBCharSet(s->fDBCharSet);
  fIBCompareOptions->Assign(s->fIBCompareOptions.get());
  fIBDatabaseOptions->Assign(s->fIBDatabaseOptions.get());
}

void TIBServerOptions::SetDBCharSet(const std::string& v) {
  fDBCharSet = Utf8Upper(v);
}

std::string TIBServerOptions::DBCharSetDef() const {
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
  return fIBDatabaseOptions->ODSMajorVersion > 9 || fServerVersion > st_InterBase_5x;
}

void TScriptOptions::Assign(const TPersistent* Source) {
  auto s = dynamic_cast<const TScriptOptions*>(Source);
  if (!s) return TPersistent::Assign(Source);
  if (s == this) return;
  GenerateScript = s->GenerateScript;
  Connect = s->Connect;
  SQLDialect = s->SQLDialect;
  DBCharSet = s->DBCharSet;
  LocalSQL = s->LocalSQL;
  FloatFormat = s->FloatFormat;
  DateFormat = s->DateFormat;
  TimeFormat = s->TimeFormat;
  DateTimeFormat = s->DateTimeFormat;
}

#define UPZ_EMPTY_OPTIONS_ASSIGN(T)             \
  void T::Assign(const TPersistent* Source) {   \
    if (dynamic_cast<const T*>(Source)) return; \
    TPersistent::Assign(Source);                \
  }
UPZ_EMPTY_OPTIONS_ASSIGN(TMSSQLServerOptions)
UPZ_EMPTY_OPTIONS_ASSIGN(TMySQLServerOptions)
UPZ_EMPTY_OPTIONS_ASSIGN(TASAServerOptions)
UPZ_EMPTY_OPTIONS_ASSIGN(TASEServerOptions)
UPZ_EMPTY_OPTIONS_ASSIGN(TOracleServerOptions)
UPZ_EMPTY_OPTIONS_ASSIGN(TPGSQLServerOptions)
UPZ_EMPTY_OPTIONS_ASSIGN(TDB2ServerOptions)
