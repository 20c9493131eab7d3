/*
 * Tests how SQL text, database names and text are prepared for the server. ParseSqlParams gets the
 * text and whether named parameters count; it returns the SQL with each parameter turned into "?",
 * the list of distinct parameter names, and for every "?" the index of its name in that list. Text
 * inside literals, quoted identifiers, comments and PSQL bodies is left alone. FbIsRemoteName
 * sorts database names into server and local ones, and TTextCodec converts between UTF-8 and a
 * database character set.
 */
#include "platform/FbSqlParams.h"

#include <gtest/gtest.h>

#include "platform/FbAccess.h"
#include "platform/FbCharsets.h"

using fbclient::ParseSqlParams;

TEST(FbSqlParams, FindsParametersOnlyWhereTheServerTakesThem) {
  struct Case {
    const char* text;
    bool named;
    const char* sql;
    std::vector<std::string> names;
    // One entry per "?" of the result, in order, each an index into names.
    std::vector<int> slots;
  };
  // Names are upper-cased unless quoted, so ":x" and ":X" share slot 0 in the second case. A bare
  // "?" gets an empty name and a slot of its own.
  const Case cases[] = {
      {"select * from t where a = :a and b = :B",
       true,
       "select * from t where a = ? and b = ?",
       {"A", "B"},
       {0, 1}},
      // One parameter per name, bound at every place it appears.
      {"update t set a = :x where b = :X or c = :y",
       true,
       "update t set a = ? where b = ? or c = ?",
       {"X", "Y"},
       {0, 0, 1}},
      {"insert into t values (?, :n, ?)",
       true,
       "insert into t values (?, ?, ?)",
       {"", "N", ""},
       {0, 1, 2}},
      {"select ':a', \"x:y\" from t -- :c\n/* :d */ where e = :e",
       true,
       "select ':a', \"x:y\" from t -- :c\n/* :d */ where e = ?",
       {"E"},
       {0}},
      {"select q'{it's :a}' from t where b = :\"Mixed\"",
       true,
       "select q'{it's :a}' from t where b = ?",
       {"Mixed"},
       {0}},
      // Variables of an EXECUTE BLOCK body are no parameters; its header's are.
      {"EXECUTE BLOCK (P INT = :P) RETURNS (R INT) AS DECLARE V INT; BEGIN V = :P; R = :V; END",
       true,
       "EXECUTE BLOCK (P INT = ?) RETURNS (R INT) AS DECLARE V INT; BEGIN V = :P; R = :V; END",
       {"P"},
       {0}},
      {"execute block returns (m int) as begin select max(a) from t into :m; suspend; end",
       true,
       "execute block returns (m int) as begin select max(a) from t into :m; suspend; end",
       {},
       {}},
      {"  /* c */ CREATE PROCEDURE P (A INT) AS BEGIN SELECT 1 FROM T WHERE X = :A INTO :A; END",
       true,
       "  /* c */ CREATE PROCEDURE P (A INT) AS BEGIN SELECT 1 FROM T WHERE X = :A INTO :A; END",
       {},
       {}},
      {"alter trigger t as begin new.a = :x; end",
       true,
       "alter trigger t as begin new.a = :x; end",
       {},
       {}},
      // ParamCheck off: only "?".
      {"select :a, ? from t", false, "select :a, ? from t", {""}, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The text is parsed once per case, and its SQL, names and slots are compared in full.
    auto r = ParseSqlParams(c.text, c.named);
    EXPECT_EQ(r.sql, c.sql);
    EXPECT_EQ(r.names, c.names);
    EXPECT_EQ(r.slots, c.slots);
  }
}

TEST(FbNames, RemoteOrLocal) {
  struct Case {
    const char* name;
    bool remote;
  };
  // A colon counts only after a host part: a drive letter such as "C:\" and a colon inside an
  // absolute path both stay local.
  const Case cases[] = {
      {"/data/ZEM.FDB", false},
      {"C:\\DATA\\ZEM.FDB", false},
      {"relative/x.fdb", false},
      {"/tmp/odd:name.fdb", false},
      {"10.0.0.5:D:\\DB\\ZEM.FDB", true},
      {"localhost:/data/ZEM.FDB", true},
      {"127.0.0.1/3051:/data/x.fdb", true},
      {"inet://srv/data/x.fdb", true},
  };
  for (const auto& c : cases) EXPECT_EQ(FbIsRemoteName(c.name), c.remote) << c.name;
}

TEST(FbCharsets, ConvertsBothWaysAndRefusesWhatTheSetCannotHold) {
  fbclient::TTextCodec win("win1252");
  ASSERT_FALSE(win.Passthrough());
  const std::string text = "Grüße, café – 5 €";
  std::string bytes = win.FromUtf8(text, "test");
  // The text has 17 characters, so WIN1252 stores it in 17 bytes, fewer than its UTF-8 form.
  EXPECT_EQ(bytes.size(), 17u);  // one byte per character
  EXPECT_EQ(win.ToUtf8(bytes), text);
  try {
    // These Vietnamese letters have no WIN1252 byte, so the conversion throws EFbError instead of
    // replacing them.
    win.FromUtf8("Tiếng Việt", "parameter X");
    FAIL() << "no error";
  } catch (const EFbError& e) {
    // The message names the context passed to FromUtf8 and the character set in upper case.
    EXPECT_NE(std::string(e.what()).find("parameter X"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("WIN1252"), std::string::npos) << e.what();
  }
  // A byte that WIN1252 leaves undefined is shown, not dropped.
  EXPECT_EQ(win.ToUtf8("a\x81z"), "a\xEF\xBF\xBDz");

  // Each of these sets, and the empty name too, reports Passthrough and returns its input
  // unchanged.
  for (const char* cs : {"UTF8", "NONE", "OCTETS", "", "UNICODE_FSS"}) {
    fbclient::TTextCodec p(cs);
    EXPECT_TRUE(p.Passthrough()) << cs;
    EXPECT_EQ(p.FromUtf8("Tiếng Việt", "x"), "Tiếng Việt");
  }
  // Vietnamese (the accounting database's language) survives its code page.
  fbclient::TTextCodec vn("WIN1258");
  const std::string vi = "Kiểm tra chuẩn năm Đã thực hiện xong";
  // A round trip through WIN1258 must give back the same UTF-8 text.
  EXPECT_EQ(vn.ToUtf8(vn.FromUtf8(vi, "x")), vi);
}
