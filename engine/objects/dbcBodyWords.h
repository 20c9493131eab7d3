// Names in the bodies of an older master that a later Firebird reserves.
// Firebird 4.0 reserved words that Firebird 3.0 takes as plain names
// (PUBLICATION, WINDOW, LOCAL, ...: kIBReservedSince): a procedure, function,
// trigger, view, package, computed column, check or expression index of a
// 3.0 master may use one as a name, and its text fails on a 4.0 or 5.0
// server ("Token unknown"). Written for such a server, each
// such name is quoted in upper case, which names the same object there.
#pragma once

#include <string>
#include <utility>
#include <vector>

class TPassContext;
class TDbObj;

// aText with every bare word (outside comments, string literals and quoted
// names; also a variable after ":") that Firebird aToMajor reserves and
// Firebird aFromMajor does not written as a quoted upper-case name:
// "select publication from t" becomes "select \"PUBLICATION\" from t".
// The server of aFromMajor took the text, so each such word is a name there.
std::string QuoteNewlyReserved(const std::string& aText, int aFromMajor, int aToMajor);

// The Firebird majors between which aComparer quotes its master's bodies
// (from the master's, to the script's server): {0, 0} when it quotes none.
std::pair<int, int> QuotedMasterMajors(const TPassContext& aComparer);

// The master's bodies as this comparison writes them: those of a master
// older than the script's server get their newly reserved names quoted (SQL
// dialect 3) until the object goes out of scope, which puts the texts back
// (the master may be compared with another target next).
class TQuotedMasterBodies {
 public:
  explicit TQuotedMasterBodies(const TPassContext& aComparer);
  ~TQuotedMasterBodies();
  TQuotedMasterBodies(const TQuotedMasterBodies&) = delete;
  TQuotedMasterBodies& operator=(const TQuotedMasterBodies&) = delete;

 private:
  // Each changed text (a body, a package's source) and what it held before.
  std::vector<std::pair<std::string*, std::string>> fSaved;
  std::vector<std::pair<TDbObj*, std::string>> fBodies;
};
