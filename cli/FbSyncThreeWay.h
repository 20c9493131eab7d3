// The three-way comparison (diff and apply with --base BASE): the master as it
// was last shipped (BASE) tells what the vendor changed since from what the
// customer changed in the target. Each object, and each column of a table,
// each description and each grant, is placed by comparing its definition in
// the three dumps:
//
//   BASE  MASTER  TARGET
//    -      -       x     the customer's own: kept
//    x      -       x     dropped by the vendor: dropped
//    x      y       x     changed by the vendor: made
//    x      x       y     changed by the customer (drift): kept
//    x      y       z     a conflict: the target's kept, unless told otherwise
//    -      y       z     added on both sides: MASTER's version (two-way)
//
// A grant is placed privilege by privilege, and a key, unique, foreign key
// or check without a name by its table, kind and columns (or condition). An
// object the master adds under the name of a kept object of another kind is
// a conflict.
//
// The result is a dump, MASTER adjusted per placement, which the two-way
// comparison then takes as its master: what is kept is what the target has,
// so the two-way comparison leaves it alone, or rebuilds it as the target has
// it when a change of the vendor takes it down.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/compare/dbcDump.h"

namespace fbsync {

// Which side wins a conflict: none (the target's is kept, and the run says
// so with exit 4), the master's, or the target's (kept without exit 4).
enum class Prefer { None, Master, Target };

// Where a difference among the three sides puts an object.
enum class Placed {
  VendorAdded,      // in MASTER only
  VendorChanged,    // BASE and TARGET alike, MASTER differs
  VendorDropped,    // BASE and TARGET alike, not in MASTER
  CustomerAdded,    // in TARGET only
  CustomerChanged,  // BASE and MASTER alike, TARGET differs
  CustomerDropped,  // BASE and MASTER alike, not in TARGET
  BothAdded,        // in MASTER and TARGET, not in BASE, differently
  BothAlike,        // MASTER and TARGET alike, BASE differs
  Conflict,         // BASE, MASTER and TARGET all differ
  Held,             // dropped by the vendor, but kept: a kept object uses it
};

// One object (column, description, grant) not the same on all three sides.
struct Placement {
  std::string Kind;    // "table", "column", "view", "procedure", "grant", ...
  std::string Object;  // "T", "T.C", a grant's statement
  Placed Where = Placed::BothAlike;
  std::string Note;  // what is done, e.g. "kept: added in the target"
  // The definitions, for a conflict: empty where the side has none.
  std::string Base, Master, Target;
};

// The JSON word of a placement ("customer-added", "conflict", ...).
const char* PlacedName(Placed p);
// The object as the text lines show it: "COLUMN T.C", "VIEW V", "GRANT ...".
std::string PlacementObject(const Placement& p);
// A conflict left as the target has it (no --prefer), or a vendor drop held
// back: the target then still differs from MASTER as shipped.
bool LeavesDifference(const Placement& p, Prefer prefer);

// What the target's objects use, by name: "V" -> {"T", "T.C"} (a table, or a
// column of it, or any other object by name), as ObjectUses reads it from the
// engine's model of the target (engine/compare/dbcThreeWayUses.h): a grant is
// "GRANT ON T", a constraint without a name "T (ID)".
using UsesMap = std::map<std::string, std::set<std::string>>;

struct ThreeWay {
  std::vector<DumpFile> Files;  // the adjusted master, in creation order
  std::vector<Placement> Placements;
};

// Places every object of the three dumps and writes the adjusted master. A
// vendor drop of something a kept object of the target uses (uses) is held
// back and placed Held, naming that object.
ThreeWay MergeThreeWay(const std::vector<DumpFile>& base, const std::vector<DumpFile>& master,
                       const std::vector<DumpFile>& target, Prefer prefer, const UsesMap& uses);

}  // namespace fbsync
