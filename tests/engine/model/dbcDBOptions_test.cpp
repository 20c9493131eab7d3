/*
 * Tests the server, compare, connection and database option classes. They cover how the character
 * set is stored and written as SET NAMES, when the dialect and CONNECT statements produce text,
 * and how the ODS 10 check decides. They also check what Clear and Assign keep or reset, the
 * compare defaults, and the text of the database information comment.
 */
#include "engine/model/dbcDBOptions.h"

#include <gtest/gtest.h>

// The name is stored upper-cased, and SET NAMES is written only for a set other than NONE or
// empty.
TEST(ServerOptions, CharSetIsStoredUpperCaseAndNoneWritesNothing) {
  TIBServerOptions o;
  o.SetDBCharSet("win1258");
  EXPECT_EQ(o.DBCharSet(), "WIN1258");
  EXPECT_EQ(o.DBCharSetDef(), "SET NAMES WIN1258");
  o.SetDBCharSet("none");
  EXPECT_EQ(o.DBCharSetDef(), "");
  o.SetDBCharSet("");
  EXPECT_EQ(o.DBCharSetDef(), "");
}

TEST(ServerOptions, CharSetUpperCasingFollowsTheLetters) {
  struct Case {
    const char *in, *out;
  };
  const Case cases[] = {
      {"utf8", "UTF8"},
      {"Win1258", "WIN1258"},
      {"đặc_biệt", "ĐẶC_BIỆT"},                  // letters beyond ASCII are upper-cased too
      {"ä\xff\xc3", "Ä\xff\xc3"},                // bytes that are not UTF-8 stay as they are
      {"\xe0\x80\x80\x61", "\xe0\x80\x80\x41"},  // an overlong form stays, a -> A
  };
  // A new options object for each case keeps earlier values out.
  for (const auto& c : cases) {
    TIBServerOptions o;
    o.SetDBCharSet(c.in);
    EXPECT_EQ(o.DBCharSet(), c.out) << c.in;
  }
}

// Only dialect 3, the default, writes SET SQL DIALECT, and dialects 1 and 2 give empty text.
TEST(ServerOptions, DialectText) {
  TIBServerOptions o;
  EXPECT_EQ(o.SQLDialect(), 3);
  EXPECT_EQ(o.SQLDialectDef(), "SET SQL DIALECT 3");
  for (int d : {1, 2}) {
    o.SetSQLDialect(static_cast<TIBSQLDialectType>(d));
    EXPECT_EQ(o.SQLDialectDef(), "") << d;
  }
}

// An empty database name gives empty text whatever else is set. Quotes inside a value are doubled,
// and USER, PASSWORD and ROLE each appear, in that order, only when not empty.
TEST(ServerOptions, ConnectText) {
  struct Case {
    const char *db, *user, *password, *role, *expected;
  };
  const Case cases[] = {
      {"D:\\DB\\A.FDB", "SYSDBA", "", "", "CONNECT 'D:\\DB\\A.FDB' USER 'SYSDBA'"},
      {"", "SYSDBA", "pw", "R", ""},
      {"/d/O'HARA.FDB", "", "", "", "CONNECT '/d/O''HARA.FDB'"},
      {"h:/a.fdb", "U", "p'w", "ADMIN", "CONNECT 'h:/a.fdb' USER 'U' PASSWORD 'p''w' ROLE 'ADMIN'"},
      {"a.fdb", "", "", "R1", "CONNECT 'a.fdb' ROLE 'R1'"},
  };
  TIBServerOptions o;
  for (const auto& c : cases) {
    TConnectionOptions co;
    co.SetDatabaseName(c.db);
    co.SetUserName(c.user);
    co.SetPassword(c.password);
    co.SetRoleName(c.role);
    EXPECT_EQ(o.ConnectDatabaseDef(co), c.expected) << c.expected;
  }
}

// A known ODS decides alone: 8 and 9 are false, 10 is true. With ODS 0 the server version decides,
// and InterBase 6 and Firebird 2.5 both count.
TEST(ServerOptions, ODS_GE10) {
  struct Case {
    int odsMajor;
    TIBSQLServerVersionType version;
    bool expected;
  };
  const Case cases[] = {
      {8, st_InterBase_5x, false}, {0, st_InterBase_6x, true}, {10, st_InterBase_4x, true},
      {9, st_InterBase_4x, false}, {0, st_Firebird_25, true},
  };
  for (const auto& c : cases) {
    TIBServerOptions o;
    o.IBDatabaseOptions().ODSMajorVersion = c.odsMajor;
    o.SetSQLServerVersion(c.version);
    EXPECT_EQ(o.ODS_GE10(), c.expected) << c.odsMajor << " " << ValueName(c.version);
  }
}

// Clear keeps the server version and GenerateCOMMIT. It resets the dialect to 3, the character
// set, the page size, UseRECONNECT and UpdateFieldPosition.
TEST(ServerOptions, ClearKeepsVersionAndResetsTheRest) {
  TIBServerOptions o;
  o.SetSQLServerVersion(st_Firebird_25);
  o.SetSQLDialect(1);
  o.SetDBCharSet("utf8");
  o.IBDatabaseOptions().PageSize = 8192;
  o.IBCompareOptions().SetUseRECONNECT(false);
  o.IBCompareOptions().SetGenerateCOMMIT(true);
  o.IBCompareOptions().SetUpdateFieldPosition(false);
  o.Clear();
  EXPECT_EQ(o.SQLServerVersion(), st_Firebird_25);
  EXPECT_EQ(o.SQLDialect(), 3);
  EXPECT_EQ(o.DBCharSet(), "");
  EXPECT_EQ(o.IBDatabaseOptions().PageSize, 0);
  EXPECT_TRUE(o.IBCompareOptions().UseRECONNECT());
  EXPECT_TRUE(o.IBCompareOptions().UpdateFieldPosition());
  EXPECT_TRUE(o.IBCompareOptions().GenerateCOMMIT());  // kept by Clear
}

// Assign copies between different option classes, along with their nested compare and database
// options, and throws EConvertError for an unrelated class.
TEST(ServerOptions, AssignCopiesAndUpperCases) {
  TIBComparerOptions a;
  a.SetSQLServerVersion(st_Firebird_25);
  a.IBCompareOptions().SetAllowDataTypeConversion(true);
  a.IBCompareOptions().SetModifySystemTables(true);
  a.IBCompareOptions().SetUpdateFieldPosition(false);
  a.IBDatabaseOptions().ODSMajorVersion = 11;
  TIBSQLExecOptions b;
  b.Assign(&a);
  EXPECT_EQ(b.SQLServerVersion(), st_Firebird_25);
  EXPECT_TRUE(b.IBCompareOptions().AllowDataTypeConversion());
  EXPECT_TRUE(b.IBCompareOptions().ModifySystemTables());
  EXPECT_FALSE(b.IBCompareOptions().UpdateFieldPosition());
  EXPECT_EQ(b.IBDatabaseOptions().ODSMajorVersion, 11);
  TConnectionOptions wrong;
  EXPECT_THROW(b.Assign(&wrong), EConvertError);
}

// Assign never changes the receiver's UseRECONNECT: neither a false source nor a true one
// overwrites it.
TEST(CompareOptions, AssignKeepsReceiversUseReconnect) {
  TIBCompareOptions src, dst;
  src.SetUseRECONNECT(false);
  src.SetGenerateCOMMIT(true);
  dst.Assign(&src);
  EXPECT_TRUE(dst.UseRECONNECT());
  EXPECT_TRUE(dst.GenerateCOMMIT());
  TIBCompareOptions d2;
  d2.SetUseRECONNECT(false);
  TIBCompareOptions s2;
  d2.Assign(&s2);
  EXPECT_FALSE(d2.UseRECONNECT());
}

TEST(CompareOptions, Defaults) {
  TIBCompareOptions o;
  EXPECT_FALSE(o.DbCharsetCompare());
  EXPECT_FALSE(o.FldCharsetCompare());
  EXPECT_EQ(o.UpdateDescriptionMode(), udSysTables);
  EXPECT_FALSE(o.ModifySystemTables());
  EXPECT_FALSE(o.GenerateCOMMIT());
  EXPECT_TRUE(o.UseRECONNECT());
  EXPECT_FALSE(o.AllowDataTypeConversion());
  EXPECT_TRUE(o.UpdateFieldPosition());
  EXPECT_TRUE(o.ExtractOnlyComparedObjects());
  EXPECT_TRUE(o.IgnoreIBEObjects());
}

// A new object starts with TCP, but Clear sets ptLocal and zeroes the port and password.
TEST(ConnectionOptions, ClearSetsLocalWhileNewIsTcp) {
  TConnectionOptions o;
  EXPECT_EQ(o.Protocol(), ptTCP);
  o.SetPort(3050);
  o.SetPassword("secret");
  o.SetClientLibrary("/x/libfbclient.so");
  TConnectionOptions copy;
  copy.Assign(&o);
  EXPECT_EQ(copy.Port(), 3050);
  EXPECT_EQ(copy.ClientLibrary(), "/x/libfbclient.so");
  o.Clear();
  EXPECT_EQ(o.Protocol(), ptLocal);
  EXPECT_EQ(o.Port(), 0);
  EXPECT_EQ(o.Password(), "");
}

// With nothing set the comment is empty, and the server version line is left out when that field
// is empty.
TEST(DatabaseOptions, InformationComment) {
  TIBDatabaseOptions d;
  EXPECT_EQ(d.DBInfoDef(), "");
  d.ServerVersion = "V";
  EXPECT_EQ(d.DBInfoDef(), "/* Server version: V \r\n*/");
  d.DBSQLDialect = 3;
  d.ODSMajorVersion = 11;
  d.ODSMinorVersion = 2;
  d.ForcedWrites = 1;
  d.SweepInterval = 20000;
  d.PageSize = 8192;
  d.NumBuffers = 2048;
  // Cache size in Kb is NumBuffers * PageSize / 1024, so 2048 * 8192 / 1024 = 16384. ForcedWrites
  // 1 prints On.
  EXPECT_EQ(d.DBInfoDef(),
            "/* Server version: V \r\n"
            "   SQLDialect: 3. ODS: 11.2. Forced writes: On. Sweep inteval: 20000.\r\n"
            "   Page size: 8192. Cache pages: 2048 (16384 Kb). Read-only: False. */");
  d.ServerVersion.clear();
  d.ForcedWrites = 0;
  d.ReadOnly = 1;
  d.NumBuffers = 75;
  d.PageSize = 1024;
  // 75 * 1024 / 1024 = 75 Kb, and ReadOnly 1 prints True.
  EXPECT_EQ(d.DBInfoDef(),
            "/* SQLDialect: 3. ODS: 11.2. Forced writes: Off. Sweep inteval: 20000.\r\n"
            "   Page size: 1024. Cache pages: 75 (75 Kb). Read-only: True. */");
}
