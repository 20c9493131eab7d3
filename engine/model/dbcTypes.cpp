#include "engine/model/dbcTypes.h"

#include <charconv>
#include <memory>

std::string TTableSpace::Def() const {
  std::string r;
  auto line = [&r](const char* head, std::int32_t v) {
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
  const size_t n = text.size();
  size_t i = 0;
  // A line break at i (CR LF, LF or CR): written as aLineEnd.
  auto lineBreak = [&]() {
    if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    ++i;
    r += aLineEnd;
  };
  while (i < n) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      // A literal or quoted identifier, up to its closing quote (a doubled
      // quote stands for one and goes on), byte for byte.
      size_t j = i + 1;
      for (;;) {
        if (j >= n) break;
        if (text[j] == c) {
          if (j + 1 < n && text[j + 1] == c) {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      r.append(text.substr(i, j - i));
      i = j;
    } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
      // A line comment, up to and with its LF.
      size_t j = text.find('\n', i);
      if (j == std::string_view::npos) j = n;
      size_t end = j > i && text[j - 1] == '\r' ? j - 1 : j;
      r.append(text.substr(i, end - i));
      i = end;
      if (i < n) lineBreak();
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      // A block comment: its line breaks are plain line breaks.
      size_t end = text.find("*/", i + 2);
      end = end == std::string_view::npos ? n : end + 2;
      r += "/*";
      i += 2;
      while (i < end) {
        if (text[i] == '\r' || text[i] == '\n')
          lineBreak();
        else
          r += text[i++];
      }
    } else if (c == '\r' || c == '\n') {
      lineBreak();
    } else {
      r += c;
      ++i;
    }
  }
  return r;
}

std::string WithLineCommentClosed(std::string_view text) {
  const size_t n = text.size();
  bool open = false;
  for (size_t i = 0; i < n;) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      // Up to the closing quote; a doubled quote stands for one and goes on.
      size_t j = i + 1;
      while (j < n) {
        if (text[j] == c && (j + 1 >= n || text[j + 1] != c)) break;
        j += text[j] == c ? 2 : 1;
      }
      i = j + 1;
    } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
      const size_t lf = text.find('\n', i);
      open = lf == std::string_view::npos;
      i = open ? n : lf + 1;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      const size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
    } else {
      ++i;
    }
  }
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
    if (b != e && *b == '-') return false;
  }
  if (b == e) return false;
  std::int32_t v = 0;
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || p != e) return false;
  value = v;
  return true;
}
