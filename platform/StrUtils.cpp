/*
 * Trimming, byte-wise case mapping through AsciiUpper and AsciiLower, and case-insensitive
 * comparing and hashing. Beside them are an upper-casing that decodes UTF-8 by hand and asks the
 * C.UTF-8 locale for each code point, and the finding, describing and escaping of control
 * characters. The three control helpers share ControlCharAt, which takes C0 bytes, DEL, the UTF-8
 * C1 range and U+2028 and U+2029, so they agree on what a control character is.
 */
#include "platform/StrUtils.h"

#include <locale.h>
#include <wctype.h>

namespace upz {

std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsTrimByte(s[b])) ++b;
  while (e > b && IsTrimByte(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string Trim(std::string_view s) {
  return std::string(TrimView(s));
}

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && IsTrimByte(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsTrimByte(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

// Only the space byte is trimmed here; an empty or all-space text gives npos from the first find,
// and so an empty string.
std::string TrimSpaces(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  UpperCaseInPlace(r);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

void UpperCaseInPlace(std::string& s) {
  for (char& c : s) c = AsciiUpper(c);
}

// Upper case by the Unicode case rules of the C.UTF-8 locale, whatever the
// program's own locale is. Bytes that do not form a valid UTF-8 sequence are
// copied unchanged.
std::string UnicodeUpper(std::string_view s) {
  // Made once; when C.UTF-8 cannot be made it stays null, and every non-ASCII byte is then copied
  // unchanged.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string r;
  r.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      r += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
      ++i;
      continue;
    }
    // Length and smallest second byte / largest second byte of a valid sequence.
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes 80 to BF, keep len 0 and so
    // count as invalid.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;  // no overlong forms
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    }
    // Only the second byte has a narrowed range; later bytes need only be continuation bytes.
    // Example: E0 80 80 fails because 80 is below A0.
    bool valid = len != 0 && i + len <= n;
    if (valid) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      valid = c1 >= lo && c1 <= hi;
      for (size_t k = 2; valid && k < len; ++k)
        valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    }
    if (!valid || !utf8) {
      r += static_cast<char>(c);
      ++i;
      continue;
    }
    // The lead byte keeps its low 7 - len bits. For E4 B8 80: 0x04, then 0x04<<6|0x38 = 0x138,
    // then 0x138<<6|0 = U+4E00.
    char32_t cp = c & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    // The result is encoded by its own value, so a mapping that changes the length in bytes is
    // written at its new length.
    const auto u = static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), utf8));
    if (u < 0x80) {
      r += static_cast<char>(u);
    } else if (u < 0x800) {
      r += static_cast<char>(0xC0 | (u >> 6));
      r += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      r += static_cast<char>(0xE0 | (u >> 12));
      r += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      r += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      r += static_cast<char>(0xF0 | (u >> 18));
      r += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      r += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      r += static_cast<char>(0x80 | (u & 0x3F));
    }
    i += len;
  }
  return r;
}

bool SameText(std::string_view a, std::string_view b) {
  // Size is checked first, so texts of different length never reach the loop.
  return a.size() == b.size() && CompareText(a, b) == 0;
}

int CompareText(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
    const auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // With a shared prefix, the shorter text orders first: "ab" before "ABC".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  // substr clamps at the size, so a prefix longer than s makes the compare fail.
  return s.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool StartsText(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && CompareText(s.substr(0, prefix.size()), prefix) == 0;
}

std::size_t TextHash::operator()(std::string_view s) const noexcept {
  // FNV-1a over the upper-cased bytes.
  std::size_t h = 14695981039346656037ull;
  for (char c : s) {
    // Upper-casing before mixing makes texts that SameText calls equal hash alike.
    h ^= static_cast<unsigned char>(AsciiUpper(c));
    h *= 1099511628211ull;
  }
  return h;
}

namespace {

// The length in bytes of the control character at s[i], or 0 when there is none
// there (see HasControlChars).
std::size_t ControlCharAt(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x20 || b == 0x7F) return 1;
  // next reads 0 past the end, which matches no test, so a sequence cut off at the end is no
  // control character.
  const auto next = [&](std::size_t k) {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
  };
  if (b == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) return 2;
  if (b == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) return 3;
  return 0;
}

// The code point of the n-byte control character at s[i] (n from ControlCharAt).
unsigned ControlCodePoint(std::string_view s, std::size_t i, std::size_t n) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]) & 0x3Fu; };
  const auto b = static_cast<unsigned char>(s[i]);
  if (n == 1) return b;
  if (n == 2) return ((b & 0x1Fu) << 6) | at(1);
  return ((b & 0x0Fu) << 12) | (at(1) << 6) | at(2);
}

const char kHex[] = "0123456789abcdef";

// Four hex digits of a code point, in the given letter case.
std::string Hex4(unsigned cp, bool upper) {
  std::string r;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const char c = kHex[(cp >> shift) & 15];
    r += upper ? AsciiUpper(c) : c;
  }
  return r;
}

}  // namespace

std::string DescribeControlChar(std::string_view s) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // chars counts bytes that are not UTF-8 continuation bytes, giving the 1-based character
    // position: in "aé\t" the tab is character 3.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++chars;
    if (const std::size_t n = ControlCharAt(s, i))
      return "the control character U+" + Hex4(ControlCodePoint(s, i, n), true) + " at character " +
             std::to_string(chars);
  }
  return "";
}

bool HasControlChars(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (ControlCharAt(s, i)) return true;
  return false;
}

std::string EscapeControlChars(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = ControlCharAt(s, i);
    if (n == 0) {
      r += s[i++];
      continue;
    }
    const unsigned cp = ControlCodePoint(s, i, n);
    if (cp == '\n') {
      r += "\\n";
    } else if (cp == '\r') {
      r += "\\r";
    } else if (cp == '\t') {
      r += "\\t";
    } else if (n == 1) {
      r += "\\x";
      r += kHex[cp >> 4];
      r += kHex[cp & 15];
    } else {
      r += "\\u" + Hex4(cp, false);
    }
    i += n;
  }
  return r;
}

}  // namespace upz
