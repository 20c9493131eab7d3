/*
 * Implements the free text operations and small classes declared with the engine's enumerations.
 * They cover storage and type-directive clauses as text, a lazily created shared encoding,
 * per-dialect terminators and literal quoting, comment-safe text, line-break conversion and
 * integer parsing. WithLineEnds and WithLineCommentClosed both walk the text with the platform SQL
 * scanner, so literals, quoted names and comments are recognised before any byte is changed.
 */
#include "engine/model/dbcTypes.h"

#include <charconv>
#include <memory>

#include "platform/SqlScanner.h"

std::string TTableSpace::Def() const {
  std::string r;
  auto line = [&r](const char* head, std::int32_t v) {
    // Zero means unset: PctFree 10 adds "   pctfree 10" and CR LF, while a zero value adds
    // nothing.
    if (v != 0) r += std::string(head) + std::to_string(v) + CRLF;
  };
  line("   pctfree ", PctFree);
  line("   pctused ", PctUsed);
  line("   initrans ", IniTrans);
  line("   maxtrans ", MaxTrans);
  if (!Storage.empty()) r += std::string("   storage") + CRLF + Storage;
  // The whole clause is trimmed of blanks and control characters at both ends.
  size_t b = 0, e = r.size();
  while (b < e && static_cast<unsigned char>(r[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(r[e - 1]) <= ' ') --e;
  // With only PctFree 10 set, the trim drops the three leading blanks and the trailing CR LF,
  // giving "pctfree 10".
  return r.substr(b, e - b);
}

void TTableSpace::AssignDiffs(const TTableSpace* Source) {
  if (!Source) return;
  if (Source->PctFree != PctFree) PctFree = Source->PctFree;
  if (Source->PctUsed != PctUsed) PctUsed = Source->PctUsed;
  if (Source->IniTrans != IniTrans) IniTrans = Source->IniTrans;
  if (Source->MaxTrans != MaxTrans) MaxTrans = Source->MaxTrans;
  if (Source->Storage != Storage) Storage = Source->Storage;
}

std::string TTypeDirective::Def() const {
  std::string r;
  if (Overriding) r += "OVERRIDING ";
  if (NotInstantiable) r += "NOT INSTANTIABLE ";
  if (NotFinal) r += "NOT FINAL";
  if (Instantiable) r += "INSTANTIABLE ";
  if (Final) r += "FINAL ";
  return r;
}

namespace {
std::unique_ptr<TdbcEncoding>& SharedEncoding() {
  static std::unique_ptr<TdbcEncoding> enc;
  return enc;
}
}  // namespace

TdbcEncoding* TdbcEncoding::Shared() {
  auto& e = SharedEncoding();
  // Created on first use and kept until FreeEncodings. A pointer obtained before FreeEncodings
  // must not be used after it; the next Shared call creates a new object.
  if (!e) e = std::make_unique<TdbcEncoding>();
  return e.get();
}

void TdbcEncoding::FreeEncodings() {
  SharedEncoding().reset();
}

std::string DefaultStatementTerminator(TDatabaseType db) {
  switch (db) {
    case dbSybaseASA:
    case dbSybaseASE:
      return "\r\ngo\r\n";
    case dbMSSQL:
      return "\r\nGO\r\n";
    default:
      return ";\r\n";
  }
}

std::string QuoteSqlLiteral(const std::string& text, TDatabaseType db) {
  std::string r;
  r.reserve(text.size() + 2);
  r += '\'';
  if (db == dbMySQL || db == dbPostgreSQL) {
    // Backslash escaping of these dialects.
    for (char c : text) {
      // For these two dialects it's becomes 'it\'s'; the other dialects double the quote instead,
      // giving 'it''s'.
      if (c == '\'' || c == '\\') r += '\\';
      r += c;
    }
  } else {
    for (char c : text) {
      r += c;
      if (c == '\'') r += '\'';
    }
  }
  r += '\'';
  return r;
}

std::string CommentText(std::string_view text) {
  std::string r;
  r.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    r += text[i];
    if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/') r += ' ';
  }
  return r;
}

std::string WithLineEnds(std::string_view text, std::string_view aLineEnd) {
  std::string r;
  r.reserve(text.size() + text.size() / 16);
  // Copies text[from, to) with each line break (CR LF, LF or CR) as aLineEnd.
  auto convert = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      if (text[i] == '\r' || text[i] == '\n') {
        // A CR LF pair is consumed as one break, so "a\r\nb" with aLineEnd LF gives "a\nb", not
        // two breaks.
        if (text[i] == '\r' && i + 1 < to && text[i + 1] == '\n') ++i;
        r += aLineEnd;
      } else {
        r += text[i];
      }
    }
  };
  // Literals, quoted names and line comments are copied byte for byte (a
  // line comment without the CR of its line break); the rest, block
  // comments too, has its line breaks written as aLineEnd.
  upz::TSqlScanner sc(text);
  upz::TSqlToken t;
  size_t done = 0;
  while (sc.Next(t)) {
    size_t end = t.End();
    if (t.Kind == upz::TSqlTokenKind::LineComment) {
      // The CR that precedes the comment's ending LF is left out of the verbatim copy, so convert
      // sees the whole CR LF and writes one aLineEnd.
      if (text[end - 1] == '\r') --end;
    } else if (t.Kind != upz::TSqlTokenKind::String && t.Kind != upz::TSqlTokenKind::QuotedName) {
      continue;
    }
    convert(done, t.Pos);
    r.append(text.substr(t.Pos, end - t.Pos));
    done = end;
  }
  convert(done, text.size());
  return r;
}

std::string WithLineCommentClosed(std::string_view text) {
  // Open when a line comment runs to the end of the text.
  bool open = false;
  upz::TSqlScanner sc(text);
  upz::TSqlToken t;
  while (sc.Next(t)) open = t.Kind == upz::TSqlTokenKind::LineComment && t.End() == text.size();
  std::string r(text);
  if (open) r += CRLF;
  return r;
}

std::string QualifyName(const std::string& schema, const std::string& name) {
  return schema.empty() ? name : schema + "." + name;
}

bool TryParseInteger(const std::string& text, std::int32_t& value) {
  const char* b = text.data();
  const char* e = b + text.size();
  if (b != e && *b == '+') {
    ++b;
    // from_chars does not accept a leading '+', so it is skipped here; "+-5" is rejected, while
    // "-5" goes to from_chars, which reads the minus itself.
    if (b != e && *b == '-') return false;
  }
  if (b == e) return false;
  std::int32_t v = 0;
  auto [p, ec] = std::from_chars(b, e, v);
  // The p != e test rejects trailing characters such as "12a". An out-of-range text like
  // "3000000000" fails with result_out_of_range, and value is left unchanged on every failure.
  if (ec != std::errc() || p != e) return false;
  value = v;
  return true;
}
