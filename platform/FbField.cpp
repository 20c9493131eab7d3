// TFbField: a column of a query's current row, read as text or as a number.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "platform/FbAccess.h"
#include "platform/FbAccessImpl.h"
#include "platform/FbCharsets.h"
#include "platform/FbValues.h"
#include "platform/FbWireTrace.h"
#include "platform/StrUtils.h"

using fbclient::kCsOctets;
using fbclient::TClient;
using fbclient::TColumn;
using fbclient::TRef;
using fbclient::TStatus;
using Firebird::FbException;
using Firebird::IBlob;
using Firebird::IStatus;
using upz::Trim;

// ===========================================================================
// TFbField

const std::string& TFbField::FieldName() const {
  // The column list is indexed with at(), so an index outside it raises std::out_of_range here and
  // in every accessor below.
  return fQuery->impl().cols.at(static_cast<size_t>(fIndex)).name;
}

unsigned TFbField::Length() const {
  return fQuery->impl().cols.at(static_cast<size_t>(fIndex)).length;
}

// Integer types with a nonzero scale are NUMERIC or DECIMAL values: SQL_LONG with scale -2 is
// Scaled. Any type not listed is reported as Blob.
TFbField::TKind TFbField::Kind() const {
  const TColumn& c = fQuery->impl().cols.at(static_cast<size_t>(fIndex));
  switch (c.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      return c.scale == 0 ? TKind::Integer : TKind::Scaled;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return TKind::Float;
    case SQL_TEXT:
    case SQL_VARYING:
      return TKind::Text;
    case SQL_BLOB:
      return c.subType == isc_blob_text ? TKind::TextBlob : TKind::Blob;
    case SQL_TYPE_DATE:
      return TKind::Date;
    case SQL_TYPE_TIME:
      return TKind::Time;
    case SQL_TIMESTAMP:
      return TKind::Timestamp;
    case SQL_BOOLEAN:
      return TKind::Boolean;
    case SQL_NULL:
      return TKind::Null;
    default:
      return TKind::Blob;
  }
}

// Without a current row every field reads as null. Otherwise the two-byte indicator at nullOffset
// decides, and a SQL_NULL column is null whatever its indicator says.
bool TFbField::IsNull() const {
  const auto& m = fQuery->impl();
  if (!m.hasRow) return true;
  const TColumn& c = m.cols.at(static_cast<size_t>(fIndex));
  short n = 0;
  std::memcpy(&n, m.row.data() + c.nullOffset, sizeof n);
  return n != 0 || c.type == SQL_NULL;
}

// Null gives "", so only IsNull tells null from an empty text.
std::string TFbField::AsString() const {
  const auto& m = fQuery->impl();
  const TColumn& c = m.cols.at(static_cast<size_t>(fIndex));
  if (IsNull()) return "";
  const unsigned char* d = m.row.data() + c.offset;
  TFbDatabase* db = m.stmtDb;
  const auto& codec = *db->impl().codec;
  switch (c.type) {
    case SQL_TEXT:
    case SQL_VARYING: {
      std::string_view raw;
      if (c.type == SQL_TEXT) {
        raw = {reinterpret_cast<const char*>(d), c.length};
      } else {
        unsigned short len;
        std::memcpy(&len, d, sizeof len);
        raw = {reinterpret_cast<const char*>(d + sizeof len), len};
      }
      if (c.charSet == kCsOctets) return std::string(raw);
      // The connection's bytes per character are trusted only for a column in the connection's own
      // set. Other columns count as one byte per character, so their CHAR values are converted as
      // they come.
      int mbpc = c.charSet == db->impl().charSetId ? db->impl().mbpc : 1;
      if (c.type != SQL_TEXT || mbpc == 1) return codec.ToUtf8(raw);
      // A CHAR(n) arrives padded to n times the widest character: keep n
      // characters. The padding goes before the conversion (a blank byte is a
      // blank in every multi-byte set), and what is left is padded once.
      const size_t chars = c.length / static_cast<unsigned>(mbpc);
      // A CHAR(3) in a four-byte set arrives as 12 bytes, so chars is 3: "ab" and ten blanks are
      // trimmed to "ab", have is 2, and one blank is appended to give "ab ". An all-blank value
      // trims to empty and comes back as three blanks.
      const size_t end = raw.find_last_not_of(' ');
      raw = raw.substr(0, end == std::string_view::npos ? 0 : end + 1);
      std::string s;
      // A passthrough codec leaves the bytes as they are, so characters are counted on the raw
      // bytes and the string is reserved once for the padding.
      if (codec.Passthrough()) {
        const size_t have = fbclient::Utf8Length(raw);
        s.reserve(raw.size() + (have < chars ? chars - have : 0));
        s.assign(raw);
        if (have < chars) s.append(chars - have, ' ');
      } else {
        s = codec.ToUtf8(raw);
        const size_t have = fbclient::Utf8Length(s);
        if (have < chars) s.append(chars - have, ' ');
      }
      return s;
    }
    case SQL_BLOB: {
      // One cached content per column, kept on the query and reached through const_cast because
      // this method is const. The cache is resized when the column count changes, and once a
      // column is read, later calls return the cached string without reading the blob again.
      auto& cache = const_cast<TFbCustomQuery::Impl&>(m).blobs;
      if (cache.size() != m.cols.size()) cache.assign(m.cols.size(), std::nullopt);
      auto& slot = cache[static_cast<size_t>(fIndex)];
      if (!slot) {
        TFbTransaction* tr = m.rowTransaction;
        // The blob id in the row is opened in the transaction that fetched the row, so a missing
        // or ended transaction raises EFbError before any read.
        if (!tr || !tr->Active())
          throw EFbError(fQuery->Describe() + ": field \"" + c.name +
                         "\": the blob cannot be read, the transaction it was read in has ended");
        TClient& cl = *db->impl().client;
        std::string content;
        try {
          TStatus st(cl);
          ISC_QUAD id;
          std::memcpy(&id, d, sizeof id);
          fbclient::WireTraceMark(m.traceLabel + " (blob)");
          TRef<IBlob> blob(
              db->impl().att->openBlob(st.status(), tr->impl().tra.get(), &id, 0, nullptr));
          // Segments of up to 32 KiB go into a buffer shared by the query's fields, allocated once
          // without zeroing. Each call appends the byte count it reports, until RESULT_NO_DATA.
          constexpr unsigned kSegment = 32768;
          auto& buf = const_cast<TFbCustomQuery::Impl&>(m).blobBuf;
          if (!buf) buf = std::make_unique_for_overwrite<char[]>(kSegment);
          for (;;) {
            unsigned got = 0;
            int r = blob->getSegment(st.status(), kSegment, buf.get(), &got);
            if (r == IStatus::RESULT_NO_DATA) break;
            content.append(buf.get(), got);
          }
          blob->close(st.status());
          blob.forget();
        } catch (const FbException& e) {
          throw cl.Error(fQuery->Describe() + ": field \"" + c.name + "\"", e);
        }
        // Only text blobs with a real character set are converted to UTF-8. Binary and OCTETS
        // blobs stay raw bytes.
        if (c.subType == isc_blob_text && c.charSet != kCsOctets) content = codec.ToUtf8(content);
        slot = std::move(content);
      }
      return *slot;
    }
    default:
      // Numbers, dates, times and booleans are formatted by ScalarText. A type it cannot format
      // raises EFbError that names the SQL type number.
      if (auto text = fbclient::ScalarText(d, c.type, c.scale)) return *text;
      throw EFbError(fQuery->Describe() + ": field \"" + c.name + "\" (SQL type " +
                     std::to_string(c.type) + ") cannot be read as text");
  }
}

// Null gives 0.
std::int64_t TFbField::AsInt64() const {
  const auto& m = fQuery->impl();
  const TColumn& c = m.cols.at(static_cast<size_t>(fIndex));
  if (IsNull()) return 0;
  const unsigned char* d = m.row.data() + c.offset;
  auto fail = [&](const std::string& why) -> EFbError {
    return EFbError(fQuery->Describe() + ": field \"" + c.name + "\": " + why);
  };
  switch (c.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
      // Scaled integers are reduced by their scale, and a result that does not fit in 64 bits
      // raises EFbError.
      if (auto v = fbclient::ScaledToInt64(fbclient::RawInt(d, c.type), c.scale)) return *v;
      throw fail("the value does not fit a 64-bit integer");
    }
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
      double v = fbclient::RawFloat(d, c.type);
      // A float outside the 64-bit range raises EFbError with its formatted value.
      if (auto i = fbclient::DoubleToInt64(v)) return *i;
      throw fail("the value " + fbclient::FormatFloat(v) + " does not fit a 64-bit integer");
    }
    case SQL_BOOLEAN:
      return *d ? 1 : 0;
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB: {
      // Text and blobs are trimmed before parsing, so " 42 " gives 42, and "4.2" raises EFbError.
      std::string s = Trim(AsString());
      if (auto v = fbclient::ParseInt64(s)) return *v;
      throw fail("\"" + s + "\" is not an integer");
    }
    default:
      throw fail("the value is not a number");
  }
}

// AsInt64 narrowed: 3000000000 raises EFbError rather than wrapping around.
std::int32_t TFbField::AsInteger() const {
  std::int64_t v = AsInt64();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    throw EFbError(fQuery->Describe() + ": field \"" + FieldName() + "\": the value " +
                   std::to_string(v) + " does not fit a 32-bit integer");
  return static_cast<std::int32_t>(v);
}

// Null gives 0. A scaled integer is its stored value with the decimal scale applied (12345 with
// scale -2 is 123.45), and text is trimmed, then parsed.
double TFbField::AsDouble() const {
  const auto& m = fQuery->impl();
  const TColumn& c = m.cols.at(static_cast<size_t>(fIndex));
  if (IsNull()) return 0;
  const unsigned char* d = m.row.data() + c.offset;
  switch (c.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
      return fbclient::ScaledToDouble(fbclient::RawInt(d, c.type), c.scale);
    }
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return fbclient::RawFloat(d, c.type);
    case SQL_BOOLEAN:
      return *d ? 1 : 0;
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB: {
      std::string s = Trim(AsString());
      if (auto v = fbclient::ParseDouble(s)) return *v;
      throw EFbError(fQuery->Describe() + ": field \"" + c.name + "\": \"" + s +
                     "\" is not a number");
    }
    default:
      throw EFbError(fQuery->Describe() + ": field \"" + c.name + "\": the value is not a number");
  }
}
