// Conversion of text between UTF-8 and a Firebird connection character set
// (lc_ctype), through iconv. Used by the access layer's own sources.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace fbclient {

class TTextCodec {
 public:
  // fbCharSet is a Firebird character set name (WIN1252, ISO8859_1, ...).
  // NONE, OCTETS, UTF8, UNICODE_FSS, ASCII, an empty name and sets without a
  // conversion on this system pass text unchanged.
  explicit TTextCodec(const std::string& fbCharSet);
  ~TTextCodec();
  TTextCodec(const TTextCodec&) = delete;
  TTextCodec& operator=(const TTextCodec&) = delete;

  bool Passthrough() const { return fToUtf8 == kNone; }
  const std::string& CharSet() const { return fCharSet; }

  // Text read from the server. Bytes that are not valid in the character set
  // become U+FFFD.
  std::string ToUtf8(std::string_view s) const;
  // Text sent to the server. Raises EFbError naming `what` when a character
  // has no equivalent in the character set or the text is not valid UTF-8.
  std::string FromUtf8(std::string_view s, const std::string& what) const;

  // The most bytes one character takes in the character set (1 for unknown).
  static int MaxBytesPerChar(const std::string& fbCharSet);
  // The iconv name of a Firebird character set, "" when there is none.
  static std::string IconvName(const std::string& fbCharSet);

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  std::string fCharSet;
  iconv_t fToUtf8 = kNone;
  iconv_t fFromUtf8 = kNone;
};

}  // namespace fbclient
