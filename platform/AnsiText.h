// Texts in the Vietnamese ANSI code page (Windows-1258) of the customer's
// system, turned into the program's UTF-8.
#pragma once

#include <string>

// True when s is well-formed UTF-8 (plain ASCII included).
bool IsValidUtf8(const std::string& s);

// s read in Windows-1258, as UTF-8. Unchanged when it cannot be converted.
std::string AnsiToUtf8(const std::string& s);

// s itself when it is UTF-8 already, otherwise s read in Windows-1258.
std::string AnsiOrUtf8ToUtf8(const std::string& s);
