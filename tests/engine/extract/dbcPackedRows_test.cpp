// The decoding of packed rows: every value whole whatever its bytes, and a
// text cut short or malformed refused rather than read past its end.
#include "engine/extract/dbcPackedRows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using dbcpacked::TRow;

struct TUnpackCase {
  const char* Name;
  std::string Chunk;
  size_t Columns;
  bool Ok;
  std::vector<TRow> Rows;  // what was read, also before a refusal
};

class UnpackTest : public ::testing::TestWithParam<TUnpackCase> {};

TEST_P(UnpackTest, ReadsEveryRowOrRefuses) {
  const TUnpackCase& c = GetParam();
  std::vector<TRow> rows;
  EXPECT_EQ(dbcpacked::UnpackRows(c.Chunk, c.Columns, rows), c.Ok);
  EXPECT_EQ(rows, c.Rows);
}

TRow Row(std::initializer_list<std::optional<std::string>> aValues) {
  return TRow(aValues);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnpackTest,
    ::testing::Values(
        // Values holding the marks of the encoding, a null, an empty text.
        TUnpackCase{"MarksNullsAndEmptyTexts",
                    "1:A2:10-3:B:C0:2:-1",
                    2,
                    true,
                    {Row({"A", "10"}), Row({std::nullopt, "B:C"}), Row({"", "-1"})}},
        // Lengths count bytes: "B\u1ea3ng" is six.
        TUnpackCase{"MultiByteText", "6:B\xe1\xba\xa3ng", 1, true, {Row({"B\xe1\xba\xa3ng"})}},
        TUnpackCase{"NothingAtAll", "", 3, true, {}},
        // A row cut short: the rows before it stay, the rest is refused.
        TUnpackCase{"RowCutShort", "1:A1:B1:C", 2, false, {Row({"A", "B"})}},
        TUnpackCase{"ValueCutShort", "5:AB", 1, false, {}},
        TUnpackCase{"LengthWithoutColon", "12", 1, false, {}},
        TUnpackCase{"NoLength", ":A", 1, false, {}},
        TUnpackCase{"LengthBeyondTheText", "99999999999999999999:A", 1, false, {}}),
    [](const ::testing::TestParamInfo<TUnpackCase>& i) { return std::string(i.param.Name); });

}  // namespace
