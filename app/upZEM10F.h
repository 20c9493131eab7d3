// The updater's window module: module values, the window and its update run.
#pragma once

#include <string>

// Folder of the program's executable, always ending in a delimiter. Set at
// module start, before the run; every file name of the run is built on it.
extern std::string AppPath;

// Trims leading and trailing blanks and control characters; a non-empty result
// that does not already end in "/" or "\" gets a "/" appended. Empty stays empty.
std::string IncludeTrailingDelimiter(const std::string& s);
