// Generators and exceptions: texts and passes.
#include <gtest/gtest.h>

#include "KeysFixture.h"

namespace {

// Before text builds a local object with the master collection, the version is set on that
// collection. The object's text therefore follows that server version.
struct GnrExcCase {
  const char* name;
  TIBSQLServerVersionType version;  // of the collection
  const char* objName;
  const char* msg;
  std::string (*text)(TCustomObjs&, const char*, const char*);
  const char* want;
};

// Each builder ignores what it does not use. Only ExcDef and ExcAlter read the message.
std::string GnrDef(TCustomObjs& c, const char* n, const char*) {
  TGnrData g(&c);
  g.SetObjName(n);
  return g.Def();
}
std::string GnrDrop(TCustomObjs& c, const char* n, const char*) {
  TGnrData g(&c);
  g.SetObjName(n);
  return g.DropDef();
}
std::string ExcDef(TCustomObjs& c, const char* n, const char* m) {
  TExcData e(&c);
  e.SetObjName(n);
  e.Msg = m;
  return e.Def();
}
std::string ExcAlter(TCustomObjs& c, const char* n, const char* m) {
  TExcData e(&c);
  e.SetObjName(n);
  e.Msg = m;
  return e.AlterDef();
}
std::string ExcDrop(TCustomObjs& c, const char* n, const char*) {
  TExcData e(&c);
  e.SetObjName(n);
  return e.DropDef();
}

class GnrExcTexts : public KeysFixture, public ::testing::WithParamInterface<GnrExcCase> {};

TEST_P(GnrExcTexts, Text) {
  const GnrExcCase& c = GetParam();
  M().IBServerOptions().SetSQLServerVersion(c.version);
  EXPECT_EQ(c.text(M(), c.objName, c.msg), c.want);
}

// Dropping a generator is DDL on Firebird 1.x and 1.5 but a commented DELETE from RDB$GENERATORS
// on InterBase 6. A lower-case name gets double quotes, a quote in a message is doubled (It's
// becomes It''s), and Vietnamese text passes through unchanged.
const GnrExcCase kGnrExcCases[] = {
    {"GeneratorCreate", st_FireBird_15, "G_ID", "", GnrDef, "CREATE GENERATOR G_ID"},
    {"GeneratorDrop", st_FireBird_15, "G_ID", "", GnrDrop, "DROP GENERATOR G_ID"},
    {"GeneratorDropFirebird1", st_FireBird_1x, "G_ID", "", GnrDrop, "DROP GENERATOR G_ID"},
    {"GeneratorDropInterBase6", st_InterBase_6x, "G_ID", "", GnrDrop,
     "/* Drop generator: G_ID */\r\nDELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'G_ID'"},
    {"GeneratorQuoted", st_FireBird_15, "g_id", "", GnrDef, "CREATE GENERATOR \"g_id\""},
    {"ExceptionCreate", st_FireBird_15, "E_DONE", "It's done", ExcDef,
     "CREATE EXCEPTION E_DONE 'It''s done'"},
    {"ExceptionAlter", st_FireBird_15, "E_DONE", "Đã xong", ExcAlter,
     "ALTER EXCEPTION E_DONE 'Đã xong'"},
    {"ExceptionDrop", st_FireBird_15, "E_OLD", "", ExcDrop,
     "/* Drop: E_OLD (TExcData) */\r\nDROP EXCEPTION E_OLD"},
};

INSTANTIATE_TEST_SUITE_P(GeneratorsExceptions, GnrExcTexts, ::testing::ValuesIn(kGnrExcCases),
                         [](const auto& i) { return std::string(i.param.name); });

// The default cache reads 20. A 27-digit maximum counts as no maximum, clearing the value and
// setting NoMaxValue. A cache of 0 reads as no cache, and SetNoCache(true) empties a cache of 5.
TEST(GnrOptions, MaxValueAndCacheSetters) {
  TGnrData g;
  EXPECT_EQ(g.Cache(), "20");
  g.NoMaxValue = false;
  g.SetMaxValue(std::string(27, '9'));
  EXPECT_EQ(g.MaxValue(), "");
  EXPECT_TRUE(g.NoMaxValue);
  g.SetMaxValue("100");
  EXPECT_EQ(g.MaxValue(), "100");
  g.SetCache("0");
  EXPECT_EQ(g.Cache(), "");
  EXPECT_TRUE(g.NoCache());
  g.SetCache("5");
  EXPECT_EQ(g.Cache(), "5");
  g.SetNoCache(true);
  EXPECT_EQ(g.Cache(), "");
}

class GnrExcPasses : public KeysFixture {
 protected:
  template <typename K>
  K* Add(TCustomObjs& c, const std::string& n) {
    auto o = std::make_unique<K>(&c);
    o->SetObjName(n);
    // AddObj hands back the stored object under its base type. The cast returns it as K so the
    // test can set its fields.
    return dynamic_cast<K*>(c.AddObj(std::move(o)));
  }
};

// G_NEW has a value and G_SAME values differ, yet only CREATE and DROP appear, so values are not
// carried across. Each writing pass adds a heading, its statements and an empty entry.
TEST_F(GnrExcPasses, GeneratorsAreCreatedWithoutValueAndDroppedAndValuesLeftAlone) {
  Add<TGnrData>(M(), "G_NEW")->Value = 50;
  Add<TGnrData>(M(), "G_SAME")->Value = 10;
  Add<TGnrData>(T(), "G_SAME")->Value = 99;
  Add<TGnrData>(T(), "G_OLD");
  Pair();
  CreateGenerators(Args());
  AlterGenerators(Args());
  DropGenerators(Args());
  EXPECT_EQ(Script(),
            (std::vector<std::string>{"/* Create generator... */", "CREATE GENERATOR G_NEW", "",
                                      "/* Drop generator... */", "DROP GENERATOR G_OLD", ""}));
  // Counting from the heading at 0, St(1) is the CREATE and St(4) the DROP.
  EXPECT_EQ(St(1)->ObjType, dboGenerator);
  EXPECT_EQ(St(4)->Operation, odbDrop);
}

// Message comparison is case sensitive: E_CASE differs only in letter case and is altered, while
// E_SAME is left alone.
TEST_F(GnrExcPasses, ExceptionsMatchedByNameAndComparedExactly) {
  Add<TExcData>(M(), "E_NEW")->Msg = "It's new";
  Add<TExcData>(M(), "E_CASE")->Msg = "Not found";
  Add<TExcData>(M(), "E_SAME")->Msg = "Same";
  Add<TExcData>(T(), "E_CASE")->Msg = "not found";
  Add<TExcData>(T(), "E_SAME")->Msg = "Same";
  Add<TExcData>(T(), "E_OLD")->Msg = "Old";
  Pair();
  DropExceptions(Args());
  CreateExceptions(Args());
  AlterExceptions(Args());
  EXPECT_EQ(Script(), (std::vector<std::string>{
                          "/* Drop Exception... */",
                          "/* Drop: E_OLD (TExcData) */\r\nDROP EXCEPTION E_OLD",
                          "",
                          "/* Create Exception... */",
                          "CREATE EXCEPTION E_NEW 'It''s new'",
                          "",
                          "/* Alter Exception... */",
                          "ALTER EXCEPTION E_CASE 'Not found'",
                          "",
                      }));
  // St(7) is the ALTER EXCEPTION entry, after the two earlier passes' three entries each.
  EXPECT_EQ(St(7)->Operation, odbAlter);
}

}  // namespace
