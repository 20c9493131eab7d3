/*
 * Checks that a script file's bytes are text the parser can read and returns them as UTF-8.
 * DecodeScriptBytes picks the encoding from a byte order mark, strips the mark, and passes the
 * rest to DecodeUtf8 or DecodeUtf16. Both walk the input one code point at a time, advancing a
 * TPosition, so a refusal through Fail reports the line and column of the first bad character.
 * Valid UTF-8 is kept as its own bytes; UTF-16 is rebuilt with NextUtf16 and AppendUtf8.
 */
#include "engine/script/dbcScriptBytes.h"

#include <cstdio>

// Each branch writes the shortest form for the value's range: for U+00E9 the two-byte branch gives
// 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Each 16-bit unit is built from two bytes in the given order. A pair is taken only when both
// units lie inside raw: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
char32_t NextUtf16(std::string_view raw, size_t& i, bool bigEndian) {
  auto unit = [&](size_t at) {
    const auto lo = static_cast<unsigned char>(raw[at + (bigEndian ? 1 : 0)]);
    const auto hi = static_cast<unsigned char>(raw[at + (bigEndian ? 0 : 1)]);
    return static_cast<char32_t>(lo | (hi << 8));
  };
  const char32_t c = unit(i);
  if (c >= 0xD800 && c <= 0xDBFF && i + 3 < raw.size() && unit(i + 2) >= 0xDC00 &&
      unit(i + 2) <= 0xDFFF) {
    const char32_t low = unit(i + 2);
    // i is left on the second unit, so the caller's usual step of two bytes lands after the pair.
    i += 2;
    return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
  }
  return c;
}

namespace {

std::string HexByte(unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

// Counts lines and columns of the characters decoded so far.
struct TPosition {
  std::int32_t Line = 1, Column = 1;
  void Advance(char32_t c) {
    if (c == '\n') {
      ++Line;
      Column = 1;
    } else {
      ++Column;
    }
  }
};

// Always returns false, so callers can write return Fail(...); error may be null, and then only
// the result tells of the failure.
bool Fail(TScriptBytesError* error, const TPosition& at, std::string reason) {
  if (error) {
    error->Line = at.Line;
    error->Column = at.Column;
    error->Reason = std::move(reason);
  }
  return false;
}

// The length of the UTF-8 sequence at s[i] and its code point; 0 when the
// bytes there are no well-formed sequence (overlong forms, surrogates and
// values past U+10FFFF included).
size_t Utf8Sequence(std::string_view s, size_t i, char32_t& c) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = b(i);
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  size_t n;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused here, before any byte past s is read.
  if (i + n > s.size()) return 0;
  // Each continuation byte must have the form 10xxxxxx and adds six bits: E2 82 AC builds 0x2,
  // then 0x82, then 0x20AC.
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(i + k) & 0x3F);
  }
  // E0 80 80 decodes to 0, below the three-byte minimum 0x800, so it is refused as overlong.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

bool DecodeUtf8(std::string_view raw, std::string& text, TScriptBytesError* error) {
  TPosition at;
  for (size_t i = 0; i < raw.size();) {
    char32_t c = 0;
    const size_t n = Utf8Sequence(raw, i, c);
    if (n == 0)
      return Fail(error, at,
                  "the byte " + HexByte(static_cast<unsigned char>(raw[i])) +
                      " is not UTF-8 text (a script is read as UTF-8, or as UTF-16 with a byte "
                      "order mark; convert it, e.g. with iconv)");
    if (c == 0) return Fail(error, at, "a NUL character");
    at.Advance(c);
    i += n;
  }
  // text is written only after every byte has passed, so on failure it keeps its old contents.
  text.assign(raw);
  return true;
}

bool DecodeUtf16(std::string_view raw, bool bigEndian, std::string& text,
                 TScriptBytesError* error) {
  TPosition at;
  std::string out;
  out.reserve(raw.size());
  size_t i = 0;
  // The loop stops when fewer than two bytes remain; a leftover odd byte is caught after it.
  for (; i + 1 < raw.size(); i += 2) {
    const char32_t c = NextUtf16(raw, i, bigEndian);
    // NextUtf16 returns a surrogate only when it could not pair it, as with a high surrogate in
    // the last unit.
    if (c >= 0xD800 && c <= 0xDFFF) return Fail(error, at, "an unpaired UTF-16 surrogate");
    if (c == 0) return Fail(error, at, "a NUL character");
    AppendUtf8(out, c);
    at.Advance(c);
  }
  if (i < raw.size()) return Fail(error, at, "the UTF-16 text ends in the middle of a character");
  text = std::move(out);
  return true;
}

}  // namespace

bool DecodeScriptBytes(std::string_view raw, std::string& text, TScriptBytesError* error) {
  auto starts = [&raw](std::string_view p) { return raw.substr(0, p.size()) == p; };
  using namespace std::string_view_literals;
  // The UTF-32 little-endian mark begins with the UTF-16 little-endian mark FF FE, so it has to be
  // tested first, or such a file would be read as UTF-16.
  if (starts("\xFF\xFE\x00\x00"sv) || starts("\x00\x00\xFE\xFF"sv)) {
    if (error) *error = {0, 0, "UTF-32 text is not read (use UTF-8)"};
    return false;
  }
  if (starts("\xEF\xBB\xBF"sv)) return DecodeUtf8(raw.substr(3), text, error);
  if (starts("\xFF\xFE"sv)) return DecodeUtf16(raw.substr(2), false, text, error);
  if (starts("\xFE\xFF"sv)) return DecodeUtf16(raw.substr(2), true, text, error);
  return DecodeUtf8(raw, text, error);
}
