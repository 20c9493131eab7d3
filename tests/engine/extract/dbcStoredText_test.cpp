/*
 * Checks that TIBDBExtract::StoredText turns text as read from the database into the text that was
 * meant. Each case is a labelled pair of input and expected output bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/extract/dbcIBDatabaseExtract.h"

namespace {

// what labels the case in failure output, read is the bytes as fetched, and meant is the expected
// result of StoredText.
struct StoredTextCase {
  const char* what;
  std::string read, meant;
};

// CESU-8 pairs become the four-byte character; lone or broken surrogates,
// other three-byte characters and bytes of no set stay as they came.
TEST(StoredText, JoinsSurrogatePairsOnly) {
  // Most inputs must come back unchanged, so a join made of anything other than a complete pair
  // shows up as a failure.
  const StoredTextCase cases[] = {
      {"U+1F600 as a pair", "a\xED\xA0\xBD\xED\xB8\x80z", "a\xF0\x9F\x98\x80z"},
      {"U+20BB7 as a pair", "\xED\xA1\x82\xED\xBE\xB7", "\xF0\xA0\xAE\xB7"},
      {"U+10FFFF as a pair", "\xED\xAF\xBF\xED\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"two pairs", std::string("\xED\xA0\xBD\xED\xB8\x80", 6) + "\xED\xA0\xBD\xED\xB8\x80",
       "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
      {"four bytes already", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a high surrogate alone", "\xED\xA0\xBDx", "\xED\xA0\xBDx"},
      {"a low surrogate first", "\xED\xB8\x80\xED\xA0\xBD", "\xED\xB8\x80\xED\xA0\xBD"},
      {"a pair cut short", "\xED\xA0\xBD\xED\xB8", "\xED\xA0\xBD\xED\xB8"},
      {"U+D7FF, no surrogate", "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"Vietnamese, precomposed", "K\xE1\xBA\xBF to\xC3\xA1n", "K\xE1\xBA\xBF to\xC3\xA1n"},
      {"a WIN1258 byte", "\xED", "\xED"},
      {"empty", "", ""},
  };
  // EXPECT_EQ keeps going after a mismatch, so every case runs and the streamed label names each
  // one that failed.
  for (const StoredTextCase& c : cases)
    EXPECT_EQ(TIBDBExtract::StoredText(c.read), c.meant) << c.what;
}

}  // namespace
