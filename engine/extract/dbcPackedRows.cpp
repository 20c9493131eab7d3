/*
 * Packs the rows of a SELECT into a few long texts on the server and unpacks them on the client.
 * PackingBlock wraps the SELECT in an EXECUTE BLOCK that encodes each value as "<length>:<bytes>"
 * or "-" and joins whole rows into CHUNK texts. UnpackRows parses one such text back into rows,
 * and ReadPackedRows opens a query of that block and collects the rows of every CHUNK.
 * TPackedQuery keeps the SELECT in its own SQL list and drives an owned runner query in order:
 * prepare, packed read, then serving fields, Eof and Next from rows held in memory. When the
 * packed read throws, it reruns the plain SELECT on the runner and forwards Eof, Next and field
 * lookups to it.
 */
#include "engine/extract/dbcPackedRows.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "engine/access/dbcConnection_FIB.h"
#include "platform/Classes.h"
#include "platform/FbAccess.h"
#include "platform/StrUtils.h"

namespace dbcpacked {

// Only a Firebird connection with a database object counts, judged by FbIsRemoteName on that
// database's name; any other connection type fails the dynamic_cast and gives false.
bool OverTheNetwork(TDBCCustomConnection* aConnection) {
  auto* fb = dynamic_cast<TDBCFbConnection*>(aConnection);
  return fb && fb->Database() && FbIsRemoteName(fb->Database()->DBName());
}

std::string PackingBlock(std::string_view aSelect, size_t aColumns) {
  // Every column gets 255 bytes and none is trimmed, since the trimmed vector is left empty.
  return PackingBlock(aSelect, std::vector<int>(aColumns, 255));
}

std::string PackingBlock(std::string_view aSelect, const std::vector<int>& aWidths,
                         const std::vector<bool>& aTrimmed) {
  // A column past the end of aTrimmed counts as untrimmed, so the default empty vector trims none.
  auto trimmed = [&aTrimmed](size_t i) { return i < aTrimmed.size() && aTrimmed[i]; };
  const size_t aColumns = aWidths.size();
  const std::string chunk = std::to_string(kPackedChunk);
  // A name's bytes: its column is sized in the name's set, whose characters
  // the catalogue may hold in up to four bytes each.
  auto bytes = [&](size_t i) {
    // A trimmed column is read as UNICODE_FSS, so its cast to OCTETS needs four bytes per
    // character, capped at kPackedValue: width 31 gives 124, width 10000 gives 32000. An untrimmed
    // column already holds bytes and keeps its width.
    return trimmed(i) ? std::min(aWidths[i] * 4, kPackedValue) : aWidths[i];
  };
  // A row's text: each value as its length and bytes.
  int row = 1;
  // One byte to start, then each value's bytes plus 12 bytes of room for its length text and
  // separator: two untrimmed columns of 255 give 1 + 2 * 267 = 535, and the sum is capped at 32765
  // for R.
  for (size_t i = 0; i < aColumns; ++i) row += bytes(i) + 12;
  const std::string rowWidth = std::to_string(std::min(row, 32765));
  std::string sql = "EXECUTE BLOCK RETURNS (CHUNK VARCHAR(" + chunk +
                    ") CHARACTER SET OCTETS) AS\n"
                    "DECLARE R VARCHAR(" +
                    rowWidth + ") CHARACTER SET OCTETS;\n";
  // One variable V1..Vn per column, numbered from 1 and sized by aWidths[i - 1].
  for (size_t i = 1; i <= aColumns; ++i)
    sql += "DECLARE V" + std::to_string(i) + " VARCHAR(" + std::to_string(aWidths[i - 1]) +
           (trimmed(i - 1) ? ") CHARACTER SET UNICODE_FSS;\n" : ") CHARACTER SET OCTETS;\n");
  sql += "BEGIN\n  CHUNK = '';\n  FOR ";
  // The SELECT goes in verbatim, so its column count must match aWidths: each column lands in one
  // V variable.
  sql += aSelect;
  sql += "\n  INTO ";
  for (size_t i = 1; i <= aColumns; ++i) sql += (i > 1 ? ", :V" : ":V") + std::to_string(i);
  sql += " DO\n  BEGIN\n    R = ";
  for (size_t i = 1; i <= aColumns; ++i) {
    // A trimmed value loses its trailing blanks and is cast to OCTETS of bytes(i - 1), so
    // OCTET_LENGTH counts its bytes, not its characters.
    const std::string v = trimmed(i - 1)
                              ? "CAST(TRIM(TRAILING FROM V" + std::to_string(i) + ") AS VARCHAR(" +
                                    std::to_string(bytes(i - 1)) + ") CHARACTER SET OCTETS)"
                              : "V" + std::to_string(i);
    if (i > 1) sql += " ||\n      ";
    // A null makes the whole concatenation null, so COALESCE puts "-" in its place: values 'AB'
    // and null give "2:AB-".
    sql += "COALESCE(OCTET_LENGTH(" + v + ") || ':' || " + v + ", '-')";
  }
  // A row that would push CHUNK past kPackedChunk first sends the CHUNK built so far and starts a
  // new one, so no row is split across two CHUNKs; the last CHUNK goes out after the loop, and a
  // SELECT with no rows sends none.
  sql += ";\n    IF (OCTET_LENGTH(CHUNK) + OCTET_LENGTH(R) > " + chunk +
         ") THEN\n    BEGIN\n      SUSPEND;\n      CHUNK = '';\n    END\n"
         "    CHUNK = CHUNK || R;\n  END\n  IF (CHUNK <> '') THEN SUSPEND;\nEND";
  return sql;
}

// Parsing follows each length prefix, so a value may hold any bytes, ':' and '-' included. An
// empty text appends nothing and returns true.
bool UnpackRows(std::string_view aChunk, size_t aColumns, std::vector<TRow>& aRows) {
  size_t at = 0;
  while (at < aChunk.size()) {
    TRow row;
    row.reserve(aColumns);
    for (size_t i = 0; i < aColumns; ++i) {
      if (at >= aChunk.size()) return false;
      if (aChunk[at] == '-') {
        row.emplace_back();
        ++at;
        continue;
      }
      size_t length = 0;
      const size_t digits = at;
      while (at < aChunk.size() && aChunk[at] >= '0' && aChunk[at] <= '9') {
        length = length * 10 + static_cast<size_t>(aChunk[at] - '0');
        // Stops as soon as the length passes the text's size: such a value cannot fit, and
        // stopping early keeps a long run of digits from overflowing length.
        if (length > aChunk.size()) return false;
        ++at;
      }
      // At least one digit and then a colon are required: "5ABC" and ":AB" both fail.
      if (at == digits || at >= aChunk.size() || aChunk[at] != ':') return false;
      ++at;
      // For one column, "3:ABC" reads "ABC" and ends the text; "4:ABC" fails here.
      if (aChunk.size() - at < length) return false;
      row.emplace_back(std::string(aChunk.substr(at, length)));
      at += length;
    }
    aRows.push_back(std::move(row));
  }
  return true;
}

std::vector<TRow> ReadPackedRows(TDBCQuery& aQuery, size_t aColumns, const std::string& aWhat) {
  std::vector<TRow> rows;
  aQuery.Open();
  TDBCField* chunk = aQuery.FieldByName("CHUNK");
  for (; !aQuery.Eof(); aQuery.Next()) {
    // A null CHUNK adds no rows.
    if (chunk->IsNull()) continue;
    if (!UnpackRows(chunk->AsString(), aColumns, rows)) {
      // Closed before the throw, so a failed read leaves the query closed just as a successful one
      // does.
      aQuery.Close();
      throw Exception("Reading " + aWhat + ": the server sent a packed row that cannot be read");
    }
  }
  aQuery.Close();
  return rows;
}

}  // namespace dbcpacked

namespace dbcpacked {

// Holds no value of its own: each call reads the owning query's current row fAt at column fIndex,
// so the value follows Next without any refresh.
class TPackedQuery::TField : public TDBCField {
 public:
  TField(TPackedQuery& aQuery, size_t aIndex, std::string aName)
      : fQuery(aQuery), fIndex(aIndex), fName(std::move(aName)) {}
  std::string FieldName() const override { return fName; }
  // Null both for a null value and when the cursor is past the last row.
  bool IsNull() const override { return !Value(); }
  std::int32_t AsInteger() const override { return static_cast<std::int32_t>(AsInt64()); }
  std::int64_t AsInt64() const override {
    const std::optional<std::string>& v = Value();
    std::int64_t n = 0;
    if (v) {
      // Blanks are trimmed first because from_chars accepts no leading space; a null or
      // non-numeric text leaves 0: " 42 " gives 42, "X" gives 0.
      const std::string t = upz::Trim(*v);
      std::from_chars(t.data(), t.data() + t.size(), n);
    }
    return n;
  }
  std::string AsString() const override {
    const std::optional<std::string>& v = Value();
    return v ? *v : std::string();
  }
  TDBCVariant AsVariant() const override {
    const std::optional<std::string>& v = Value();
    if (!v) return std::monostate{};
    return *v;
  }

 private:
  const std::optional<std::string>& Value() const {
    // A function-local static, so the reference returned past the end stays valid after the call.
    static const std::optional<std::string> none;
    if (fQuery.fAt >= fQuery.fRows.size()) return none;
    return fQuery.fRows[fQuery.fAt][fIndex];
  }
  TPackedQuery& fQuery;
  size_t fIndex;
  std::string fName;
};

class TPackedQuery::TFields : public TDBCFields {
 public:
  explicit TFields(TPackedQuery& aQuery) : fQuery(aQuery) {}
  int Count() const override { return static_cast<int>(fQuery.fFields.size()); }
  // at() throws std::out_of_range for an index outside the owner's fields.
  TDBCField* operator[](int i) override { return fQuery.fFields.at(static_cast<size_t>(i)).get(); }

 private:
  TPackedQuery& fQuery;
};

// The base is built first, so the runner's connection is read before fRunner's initializer moves
// aRunner.
TPackedQuery::TPackedQuery(std::unique_ptr<TDBCQuery> aRunner)
    : TDBCQuery(nullptr, aRunner->Connection()),
      fRunner(std::move(aRunner)),
      fFieldList(std::make_unique<TFields>(*this)) {}

TPackedQuery::~TPackedQuery() = default;

void TPackedQuery::Open() {
  Close();
  const std::string select = fSQL.Text();
  TStringList& sql = *fRunner->SQL();
  // The names of the columns, from the prepared SELECT.
  sql.Clear();
  sql.Add(select);
  // Prepared only, not opened, so the runner reports its columns without fetching rows.
  fRunner->Prepare();
  std::vector<std::string> names;
  TDBCFields& f = *fRunner->Fields();
  for (int i = 0; i < f.Count(); ++i) names.push_back(f[i]->FieldName());
  // Each value's room: a text's length, a number's decimal digits; a blob
  // (a BLR default, a text too long to be read inline) packs when short.
  std::vector<int> widths(names.size(), 255);
  std::vector<bool> trimmed(names.size(), false);
  // Widths are refined only for a Firebird runner; any other keeps 255 for every column and trims
  // none.
  if (auto* fb = dynamic_cast<TDBCFbQuery*>(fRunner.get()))
    for (size_t i = 0; i < widths.size(); ++i) {
      const TFbField& c = fb->DataSet().Fields(static_cast<int>(i));
      switch (c.Kind()) {
        case TFbField::TKind::Text:
          // CHAR(31) gives 31 and is trimmed; VARCHAR(8000) gives 8000 and keeps its blanks.
          widths[i] = std::clamp(static_cast<int>(c.Length()), 1, kPackedValue);
          // A name: its padding is no part of it.
          trimmed[i] = widths[i] <= 255;
          break;
        case TFbField::TKind::Blob:
        case TFbField::TKind::TextBlob:
          widths[i] = 1024;
          break;
        default:
          widths[i] = 40;
          break;
      }
    }
  try {
    sql.Clear();
    sql.Add(PackingBlock(select, widths, trimmed));
    fRows = ReadPackedRows(*fRunner, names.size(), "a catalogue query");
  } catch (const std::exception&) {
    // A value or row too long to pack: the rows as they are.
    fRunner->Close();
    // Rows read before the failure are dropped; fPacked stays false, so Eof, Next, Fields and
    // FieldByName go to the runner, which now has the plain SELECT open.
    fRows.clear();
    sql.Clear();
    sql.Add(select);
    fRunner->Open();
    return;
  }
  fPacked = true;
  fAt = 0;
  for (size_t i = 0; i < names.size(); ++i)
    fFields.push_back(std::make_unique<TField>(*this, i, names[i]));
}

void TPackedQuery::Close() {
  // In packed mode ReadPackedRows has already closed the runner.
  if (!fPacked) fRunner->Close();
  fPacked = false;
  fRows.clear();
  fFields.clear();
  fAt = 0;
}

bool TPackedQuery::Eof() {
  return fPacked ? fAt >= fRows.size() : fRunner->Eof();
}

void TPackedQuery::Next() {
  if (fPacked) {
    // At the end, further calls leave fAt at fRows.size().
    if (fAt < fRows.size()) ++fAt;
  } else {
    fRunner->Next();
  }
}

TDBCFields* TPackedQuery::Fields() {
  return fPacked ? fFieldList.get() : fRunner->Fields();
}

TDBCField* TPackedQuery::FieldByName(std::string_view aName) {
  if (!fPacked) return fRunner->FieldByName(aName);
  for (const std::unique_ptr<TField>& f : fFields)
    if (upz::SameText(f->FieldName(), std::string(aName))) return f.get();
  // The lookup ignores case; a name that is not a column gives nullptr.
  return nullptr;
}

}  // namespace dbcpacked
