// The bytes of a script file as the text the script parser reads: UTF-8 (with
// or without a byte order mark) and UTF-16 with a byte order mark are read;
// anything else is refused with the line and column of the first byte that
// does not fit, before a statement of it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct TScriptBytesError {
  std::int32_t Line = 0;    // 1-based line of the offending character; 0: the whole file
  std::int32_t Column = 0;  // 1-based column (in characters) on that line
  std::string Reason;       // what is wrong, in the user's terms
};

// Decodes raw into UTF-8 text (the byte order mark taken off). False, with
// *error filled, when the bytes are not such a text: invalid UTF-8, an
// unpaired UTF-16 surrogate, a NUL character, an odd UTF-16 length, or a
// UTF-32 byte order mark.
bool DecodeScriptBytes(std::string_view raw, std::string& text, TScriptBytesError* error);

// Appends the UTF-8 bytes of the code point c to out.
void AppendUtf8(std::string& out, char32_t c);

// The code point of the UTF-16 text raw at byte i (i + 1 < raw.size()): a
// surrogate pair is read whole and i moved to its second unit; an unpaired
// surrogate is returned as it stands (0xD800 to 0xDFFF).
char32_t NextUtf16(std::string_view raw, size_t& i, bool bigEndian);
