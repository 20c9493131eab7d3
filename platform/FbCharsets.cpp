#include "platform/FbCharsets.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/FbAccess.h"
#include "platform/StrUtils.h"

namespace fbclient {

namespace {

// The output of one conversion: a buffer that grows as needed, and where the
// next byte goes.
struct TOutput {
  explicit TOutput(size_t size) : buf(size, '\0'), o(buf.data()), left(buf.size()) {}
  // Resizes the buffer, keeping what is written.
  void Grow(size_t size) {
    size_t used = static_cast<size_t>(o - buf.data());
    buf.resize(size);
    o = buf.data() + used;
    left = buf.size() - used;
  }
  std::string Take() {
    buf.resize(static_cast<size_t>(o - buf.data()));
    return std::move(buf);
  }
  std::string buf;
  char* o;
  size_t left;
};

// Writes what a stateful conversion still holds (CP1258 keeps the last
// character back until it knows no combining mark follows).
void Flush(iconv_t cd, TOutput& out) {
  for (;;) {
    if (::iconv(cd, nullptr, nullptr, &out.o, &out.left) != static_cast<size_t>(-1) ||
        errno != E2BIG)
      return;
    out.Grow(out.buf.size() * 2 + 16);
  }
}

// Converts s with cd into a buffer of initialSize bytes to start with. At an
// invalid or incomplete input byte (errno tells which) onInvalid(out, in,
// inLeft) either goes on past it or throws.
template <class OnInvalid>
std::string Convert(iconv_t cd, std::string_view s, size_t initialSize, OnInvalid onInvalid) {
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  TOutput out(initialSize);
  char* in = const_cast<char*>(s.data());
  size_t inLeft = s.size();
  while (inLeft > 0) {
    if (::iconv(cd, &in, &inLeft, &out.o, &out.left) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.Grow(out.buf.size() * 2);
      continue;
    }
    onInvalid(out, in, inLeft);
  }
  Flush(cd, out);
  return out.Take();
}

}  // namespace

std::string TTextCodec::IconvName(const std::string& fbCharSet) {
  const std::string cs = upz::UpperCase(fbCharSet);
  if (upz::StartsWith(cs, "WIN125")) return "CP" + cs.substr(3);           // WIN1252 -> CP1252
  if (upz::StartsWith(cs, "ISO8859_")) return "ISO-8859-" + cs.substr(8);  // ISO8859_1
  if (upz::StartsWith(cs, "DOS")) return "CP" + cs.substr(3);              // DOS437 -> CP437
  struct Pair {
    const char* fb;
    const char* iconv;
  };
  static const Pair pairs[] = {
      {"KOI8R", "KOI8-R"},     {"KOI8U", "KOI8-U"},   {"SJIS_0208", "SHIFT_JIS"},
      {"EUCJ_0208", "EUC-JP"}, {"BIG_5", "BIG5"},     {"GB_2312", "GB2312"},
      {"KSC_5601", "EUC-KR"},  {"GBK", "GBK"},        {"GB18030", "GB18030"},
      {"CP943C", "CP932"},     {"TIS620", "TIS-620"}, {"CYRL", "CP1251"},
  };
  for (const auto& p : pairs)
    if (cs == p.fb) return p.iconv;
  return "";
}

int TTextCodec::MaxBytesPerChar(const std::string& fbCharSet) {
  const std::string cs = upz::UpperCase(fbCharSet);
  if (cs == "UTF8" || cs == "GB18030") return 4;
  if (cs == "UNICODE_FSS") return 3;
  if (cs == "SJIS_0208" || cs == "EUCJ_0208" || cs == "BIG_5" || cs == "GB_2312" ||
      cs == "KSC_5601" || cs == "GBK" || cs == "CP943C")
    return 2;
  return 1;
}

TTextCodec::TTextCodec(const std::string& fbCharSet) : fCharSet(upz::UpperCase(fbCharSet)) {
  std::string name = IconvName(fCharSet);
  if (name.empty()) return;
  fToUtf8 = ::iconv_open("UTF-8", name.c_str());
  if (fToUtf8 == kNone) return;
  fFromUtf8 = ::iconv_open(name.c_str(), "UTF-8");
  if (fFromUtf8 == kNone) {
    ::iconv_close(fToUtf8);
    fToUtf8 = kNone;
  }
}

TTextCodec::~TTextCodec() {
  if (fToUtf8 != kNone) ::iconv_close(fToUtf8);
  if (fFromUtf8 != kNone) ::iconv_close(fFromUtf8);
}

std::string TTextCodec::ToUtf8(std::string_view s) const {
  if (Passthrough() || s.empty()) return std::string(s);
  return Convert(fToUtf8, s, s.size() * 4 + 16, [&](TOutput& out, char*& in, size_t& inLeft) {
    // An invalid or incomplete byte: show it as U+FFFD and go on after it.
    Flush(fToUtf8, out);
    if (out.left < 3) out.Grow(out.buf.size() + 16);
    *out.o++ = '\xEF', *out.o++ = '\xBF', *out.o++ = '\xBD';
    out.left -= 3;
    ++in, --inLeft;
  });
}

std::string TTextCodec::FromUtf8(std::string_view s, const std::string& what) const {
  if (Passthrough() || s.empty()) return std::string(s);
  return Convert(fFromUtf8, s, s.size() + 16, [&](TOutput&, char*& in, size_t&) {
    size_t at = static_cast<size_t>(in - s.data());
    if (errno == EILSEQ) {
      // Name the character when it is a whole UTF-8 sequence.
      unsigned char c0 = static_cast<unsigned char>(s[at]);
      size_t len = c0 < 0x80 ? 1 : c0 < 0xE0 ? 2 : c0 < 0xF0 ? 3 : 4;
      std::string ch(s.substr(at, len));
      throw EFbError(what + ": the character \"" + ch + "\" at byte " + std::to_string(at) +
                     " cannot be written in the character set " + fCharSet);
    }
    throw EFbError(what + ": the text is not valid UTF-8 at byte " + std::to_string(at));
  });
}

}  // namespace fbclient
