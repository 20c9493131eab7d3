// Rows of a catalogue query carried over the wire packed: the server runs the
// query in an EXECUTE BLOCK and returns its rows encoded, many to a text of
// up to kPackedChunk bytes. The Firebird 3 client fetches rows in batches
// whose count follows the width the row is declared with, whatever the
// values hold: about 150 rows of a table column's catalogue row (its inline
// texts declared wide), 500 of two names, 30 of a VARCHAR(8000), one round
// trip each. A batch of packed texts carries hundreds of kilobytes.
//
// Each value is sent as its bytes as the catalogue stores them (UNICODE_FSS,
// that is UTF-8, for the names and texts), without transliteration to the
// connection's character set and without trailing blanks: "<length>:<bytes>",
// or "-" for a null. Numbers arrive as their decimal text.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/access/dbcDBEngine.h"

class TDBCCustomConnection;

namespace dbcpacked {

// The largest packed text in bytes.
constexpr int kPackedChunk = 32000;
// The longest value a TPackedQuery packs, in bytes.
constexpr int kPackedValue = 32000;

// True when the connection reaches its database over the network: only then
// are rows worth packing (an in-process engine has no round trips to save).
bool OverTheNetwork(TDBCCustomConnection* aConnection);

// One row: its values in column order, nullopt for a null.
using TRow = std::vector<std::optional<std::string>>;

// The EXECUTE BLOCK that returns the rows of aSelect packed, in the select's
// order, in a column named CHUNK. aSelect's columns are each a text, a blob or
// a number; aWidths holds each one's longest value in bytes (a longer one is
// an error of the server's: "string right truncation"). The server's work
// follows the widths: they are kept to what the columns hold. The values of
// the columns of aTrimmed (catalogue names: CHAR, UNICODE_FSS) go without
// their trailing blanks.
std::string PackingBlock(std::string_view aSelect, const std::vector<int>& aWidths,
                         const std::vector<bool>& aTrimmed = {});
// The same for aColumns columns of at most 255 bytes.
std::string PackingBlock(std::string_view aSelect, size_t aColumns);

// Appends the rows of one packed text to aRows; false when it is not one
// (cut short or malformed), which leaves aRows with the rows read before.
bool UnpackRows(std::string_view aChunk, size_t aColumns, std::vector<TRow>& aRows);

// Opens aQuery, whose text is a PackingBlock of aColumns columns, reads every
// row and closes it. Throws when a packed text cannot be read; aWhat names
// the rows in that message ("the grants").
std::vector<TRow> ReadPackedRows(TDBCQuery& aQuery, size_t aColumns, const std::string& aWhat);

// A query that reads the rows of the SELECT of its text packed, through a
// query of the connection that it owns, and answers as that SELECT would:
// fields by name and index, Eof, Next. Values come as the catalogue stores
// them, except that a short text (a name) comes without trailing blanks: a
// number is its decimal text, a blob its bytes. The names of the columns cost one prepare.
// When the rows cannot be packed (a blob longer than 1,024 bytes, a row
// longer than kPackedChunk) the SELECT is run as it is.
class TPackedQuery : public TDBCQuery {
 public:
  explicit TPackedQuery(std::unique_ptr<TDBCQuery> aRunner);
  ~TPackedQuery() override;

  TStringList* SQL() override { return &fSQL; }
  void Open() override;
  void Close() override;
  bool Eof() override;
  void Next() override;
  TDBCFields* Fields() override;
  TDBCField* FieldByName(std::string_view aName) override;

 private:
  class TField;
  class TFields;
  std::unique_ptr<TDBCQuery> fRunner;
  TStringList fSQL;
  bool fPacked = false;
  std::vector<TRow> fRows;
  size_t fAt = 0;
  std::vector<std::unique_ptr<TField>> fFields;
  std::unique_ptr<TFields> fFieldList;
};

}  // namespace dbcpacked
