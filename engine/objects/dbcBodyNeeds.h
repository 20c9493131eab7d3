// What the text of a body (a procedure, function, trigger, view or package,
// as a Firebird 4.0 or 5.0 catalogue holds it) uses that an older Firebird
// does not know: a type (INT128, DECFLOAT, a time WITH TIME ZONE, BINARY,
// VARBINARY, a NUMERIC of more than 18 digits), a clause (LATERAL, a window
// frame, SKIP LOCKED, WHEN NOT MATCHED BY SOURCE), a built-in function or
// system package, or a statement of that version.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

class TPassContext;
class TCustomObjs;
class TDbObj;

// One thing a body uses and the first Firebird that knows it.
struct TBodyNeed {
  int Major = 0;     // 4 or 5
  std::string What;  // "INT128", "SKIP LOCKED", "function FIRST_DAY", ...
};

// What aText uses of Firebird 4 and 5, in the order it first appears (each
// once). Comments, string literals and quoted names count as nothing.
// aOwnFunctions: upper-case names of the database's own functions, which a
// call of that name means rather than a built-in one.
std::vector<TBodyNeed> BodyNeeds(const std::string& aText,
                                 const std::set<std::string>& aOwnFunctions = {});

// What a target before Firebird 4 (or 5) cannot be given of the bodies of a
// Firebird 4/5 master: each new or changed procedure, function, trigger, view
// or package whose text uses what that target lacks is refused with the
// first Firebird that has it ("PROCEDURE P: needs Firebird 4: uses INT128")
// and held with its twin. Returned with the name its users know it by, by
// the Firebird it needs, for the users to be held too.
struct TNewerBodies {
  std::vector<std::pair<TDbObj*, std::string>> Need4, Need5;
};
TNewerBodies GateNewerBodies(const TPassContext& aComparer, TCustomObjs& aMaster);
