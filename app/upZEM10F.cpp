#include "app/upZEM10F.h"

std::string AppPath;

std::string IncludeTrailingDelimiter(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  std::string r = s.substr(b, e - b);
  if (!r.empty() && r.back() != '/' && r.back() != '\\') r += '/';
  return r;
}
