/*
 * Turns text that may be in Windows-1258 into UTF-8: IsValidUtf8 decides whether the bytes already
 * are UTF-8, AnsiToUtf8 converts through iconv, and AnsiOrUtf8ToUtf8 picks one of the two.
 */
#include "platform/AnsiText.h"

#include <iconv.h>

bool IsValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    if (c < 0x80)
      n = 0;
    else if (c >= 0xC2 && c <= 0xDF)
      n = 1;
    else if (c >= 0xE0 && c <= 0xEF)
      n = 2;
    else if (c >= 0xF0 && c <= 0xF4)
      n = 3;
    else
      return false;
    // The number of bytes after the lead byte must cover its n continuation bytes; i < s.size()
    // keeps the subtraction from wrapping.
    if (s.size() - i - 1 < n) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

std::string AnsiToUtf8(const std::string& s) {
  iconv_t cd = iconv_open("UTF-8", "CP1258");
  if (cd == reinterpret_cast<iconv_t>(-1)) return s;
  // The buffer allows four output bytes per input byte plus room for the flush.
  std::string out(s.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(s.data());
  size_t inLeft = s.size();
  char* o = out.data();
  size_t outLeft = out.size();
  bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1);
  // The converter holds the last letter back for a combining accent that may
  // follow: flushing writes it out.
  ok = ok && iconv(cd, nullptr, nullptr, &o, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  // Any failure, in opening, converting or flushing, returns the input unchanged.
  if (!ok) return s;
  // outLeft is the unused tail of the buffer, so trimming it leaves only the converted bytes.
  out.resize(out.size() - outLeft);
  return out;
}

std::string AnsiOrUtf8ToUtf8(const std::string& s) {
  // Bytes that are valid in both readings are taken as UTF-8.
  return IsValidUtf8(s) ? s : AnsiToUtf8(s);
}
