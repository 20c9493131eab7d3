#include "engine/model/dbcKinds.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

// Every name of every row leads back to that row: no two rows share a
// folder (stub folders counted), an --objects name, a report word or a
// model kind, and no lookup misses a row.
TEST(Kinds, EveryNameFindsItsOwnRow) {
  for (const TKind& k : kKinds) {
    SCOPED_TRACE(std::string(k.Option) + "/" + k.Word + "/" + k.Folder);
    EXPECT_TRUE(*k.Option || *k.Word) << "a row nothing names";
    const struct {
      const char* name;
      const TKind* found;
    } lookups[] = {{k.Folder, KindByFolder(k.Folder)},
                   {k.StubFolder, KindByFolder(k.StubFolder)},
                   {k.Option, KindByOption(k.Option)},
                   {k.Word, KindByWord(k.Word)}};
    for (const auto& l : lookups) {
      if (*l.name) {
        EXPECT_EQ(l.found, &k) << l.name;
      }
    }
    // A kind of the model has a word for the reports and a folder for the
    // dump, or is filed with its owner (a column).
    if (k.Object != dboUnknown) {
      EXPECT_EQ(KindByObject(k.Object), &k);
      EXPECT_TRUE(*k.Word);
      EXPECT_TRUE(*k.Folder || k.Object == dboField);
    }
    // The three-way placements write a kind's word in capitals before the
    // name ("UNIQUE T2 (CODE)"), as refusals write its SQL word.
    if (*k.Sql) {
      std::string upper = k.Word;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(upper, k.Sql);
    }
    // What --objects selects, "all" selects.
    EXPECT_EQ(k.Compared - AllCmpObjs, TCmpObjSetType{});
  }
  std::set<std::string> sql;
  for (const TKind& k : kKinds) {
    if (*k.Sql) {
      EXPECT_TRUE(sql.insert(k.Sql).second) << k.Sql;
    }
  }
  EXPECT_EQ(KindByFolder(kOtherKindFolder), nullptr);
  EXPECT_EQ(KindByWord(kOtherKindWord), nullptr);
  EXPECT_EQ(KindByObject(dboUnknown), nullptr);
  EXPECT_EQ(KindByOption(""), nullptr);
}

// "keys" is the four kinds of key a table has, each also its own name.
TEST(Kinds, KeysAreTheFourKeyKinds) {
  const TKind* keys = KindByOption("keys");
  ASSERT_TRUE(keys);
  TCmpObjSetType each;
  for (TDbObject o : {dboPKey, dboFKey, dboUnique, dboCheck}) {
    const TKind* k = KindByObject(o);
    ASSERT_TRUE(k);
    EXPECT_TRUE(*k->Option);
    each = each | k->Compared;
  }
  EXPECT_EQ(keys->Compared, each);
  EXPECT_EQ(KindByOption("all")->Compared, AllCmpObjs);
}

// A dump folder to the word the reports give its objects, as the placements
// of a three-way comparison name them, and back to the folder a statement of
// that kind is filed in.
TEST(Kinds, FoldersAndTheirWords) {
  struct Case {
    const char* folder;
    const char* word;
    bool isFolder;
  };
  const Case cases[] = {
      {"uniques", "unique", true},  // the plan and the placements say the same
      {"primary-keys", "primary key", true},
      {"procedure-stubs", "procedure", true},  // stubs are their object's
      {"function-stubs", "function", true},
      {"other", "object", true},
      {"keys", "keys", false},  // an --objects name, no folder
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(KindWordOfFolder(c.folder), c.word);
    EXPECT_EQ(IsKindFolder(c.folder), c.isFolder);
  }
  EXPECT_STREQ(KindFolder(dboUnique), "uniques");
  EXPECT_STREQ(KindFolder(dboField), kOtherKindFolder);  // filed with its table
  EXPECT_STREQ(KindFolder(dboParam), kOtherKindFolder);
  EXPECT_STREQ(KindFolder(dboPackage), "packages");
}
