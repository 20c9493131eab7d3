#include "platform/FbCharsets.h"

#include <cerrno>
#include <cstdio>

#include "platform/FbAccess.h"

namespace fbclient {

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool StartsWith(const std::string& s, const char* p) {
  return s.rfind(p, 0) == 0;
}

// Writes what a stateful conversion still holds (CP1258 keeps the last
// character back until it knows no combining mark follows).
void Flush(iconv_t cd, std::string& out, char*& o, size_t& oLeft) {
  for (;;) {
    if (::iconv(cd, nullptr, nullptr, &o, &oLeft) != static_cast<size_t>(-1) || errno != E2BIG)
      return;
    size_t used = static_cast<size_t>(o - out.data());
    out.resize(out.size() * 2 + 16);
    o = out.data() + used;
    oLeft = out.size() - used;
  }
}

}  // namespace

std::string TTextCodec::IconvName(const std::string& fbCharSet) {
  const std::string cs = Upper(fbCharSet);
  if (StartsWith(cs, "WIN125")) return "CP" + cs.substr(3);           // WIN1252 -> CP1252
  if (StartsWith(cs, "ISO8859_")) return "ISO-8859-" + cs.substr(8);  // ISO8859_1
  if (StartsWith(cs, "DOS")) return "CP" + cs.substr(3);              // DOS437 -> CP437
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
  const std::string cs = Upper(fbCharSet);
  if (cs == "UTF8" || cs == "GB18030") return 4;
  if (cs == "UNICODE_FSS") return 3;
  if (cs == "SJIS_0208" || cs == "EUCJ_0208" || cs == "BIG_5" || cs == "GB_2312" ||
      cs == "KSC_5601" || cs == "GBK" || cs == "CP943C")
    return 2;
  return 1;
}

TTextCodec::TTextCodec(const std::string& fbCharSet) : fCharSet(Upper(fbCharSet)) {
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
  ::iconv(fToUtf8, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  out.resize(s.size() * 4 + 16);
  char* in = const_cast<char*>(s.data());
  size_t inLeft = s.size();
  char* o = out.data();
  size_t oLeft = out.size();
  while (inLeft > 0) {
    if (::iconv(fToUtf8, &in, &inLeft, &o, &oLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      size_t used = static_cast<size_t>(o - out.data());
      out.resize(out.size() * 2);
      o = out.data() + used;
      oLeft = out.size() - used;
      continue;
    }
    // An invalid or incomplete byte: show it as U+FFFD and go on after it.
    Flush(fToUtf8, out, o, oLeft);
    if (oLeft < 3) {
      size_t used = static_cast<size_t>(o - out.data());
      out.resize(out.size() + 16);
      o = out.data() + used;
      oLeft = out.size() - used;
    }
    *o++ = '\xEF', *o++ = '\xBF', *o++ = '\xBD';
    oLeft -= 3;
    ++in, --inLeft;
  }
  Flush(fToUtf8, out, o, oLeft);
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

std::string TTextCodec::FromUtf8(std::string_view s, const std::string& what) const {
  if (Passthrough() || s.empty()) return std::string(s);
  ::iconv(fFromUtf8, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  out.resize(s.size() + 16);
  char* in = const_cast<char*>(s.data());
  size_t inLeft = s.size();
  char* o = out.data();
  size_t oLeft = out.size();
  while (inLeft > 0) {
    if (::iconv(fFromUtf8, &in, &inLeft, &o, &oLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      size_t used = static_cast<size_t>(o - out.data());
      out.resize(out.size() * 2);
      o = out.data() + used;
      oLeft = out.size() - used;
      continue;
    }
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
  }
  Flush(fFromUtf8, out, o, oLeft);
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

}  // namespace fbclient
