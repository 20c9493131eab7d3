// The three-way comparison (diff and apply with --base BASE): the master as it
// was last shipped (BASE) tells what the vendor changed since from what the
// customer changed in the target. Every object of the three databases, as the
// extractor read it, is placed by its identity and its definition:
//
//   BASE  MASTER  TARGET
//    -      -       x     the customer's own: kept
//    x      -       x     dropped by the vendor: dropped
//    x      y       x     changed by the vendor: made
//    x      x       y     changed by the customer (drift): kept
//    x      y       z     a conflict: the target's kept, unless told otherwise
//    -      y       z     added on both sides: MASTER's version (two-way)
//
// Named objects are known by kind and name; a key, unique, foreign key or
// check without a name by its table, kind and columns (or condition); a
// column by its table and name; a description by what it describes; a grant
// by its object, grantee and privilege, each privilege on its own. A table
// on all three sides is placed column by column. An object the master adds
// under the name of a kept object of another kind is a conflict.
//
// The placement then makes MASTER the master as placed, in memory, for the
// ordinary two-way comparison with TARGET: what is kept is left out of that
// comparison on both sides (or, for a description or a grant, MASTER takes
// the target's), so that the comparison leaves it as the target has it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/compare/dbcSyncPair.h"
#include "engine/extract/dbcExtractPair.h"

class TCustomObjs;
class TCustomDBComparer;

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

// The keys of the catalogue check (dbcCatalogue.h) that render a placed
// object: those starting with Prefix and ending with Suffix (Exact: the key
// Prefix itself), as a whole or, with Attribute, that attribute only.
struct CataloguePattern {
  std::string Prefix, Suffix;
  bool Exact = true;
  std::string Attribute;
};

// One object (column, description, grant) not the same on all three sides.
struct Placement {
  std::string Kind;    // "table", "column", "view", "procedure", "grant", ...
  std::string Object;  // "T", "T.C", a grant's statement
  Placed Where = Placed::BothAlike;
  std::string Note;  // what is done, e.g. "kept: added in the target"
  // The definitions, for a conflict: empty where the side has none.
  std::string Base, Master, Target;
  // The target's version (or its lack) is kept: where the catalogue check
  // renders it (empty otherwise).
  std::vector<CataloguePattern> Catalogue;
};

// The catalogue check's rule of a three-way comparison
// (TCatalogueRules::Placed): what the placement kept as the target has it
// is left out on both sides, by its keys; everything else must agree with
// MASTER.
std::function<std::string(const std::string&, const std::string&)> ThreeWayCatalogueRule(
    const std::vector<Placement>& aPlacements);

// The JSON word of a placement ("customer-added", "conflict", ...).
const char* PlacedName(Placed p);
// The object as the text lines show it: "COLUMN T.C", "VIEW V", "GRANT ...".
std::string PlacementObject(const Placement& p);
// A conflict left as the target has it (no --prefer), or a vendor drop held
// back: the target then still differs from MASTER as shipped.
bool LeavesDifference(const Placement& p, Prefer prefer);

// Places every object of the three collections and makes aMaster the master
// as placed (see above). A vendor drop of something a kept object of the
// target uses (by the engine's dependency links, dbcThreeWayUses.h) is held
// back and placed Held, naming that object. What is kept of the target is
// held by aComparer (TCustomDBComparer::Hold) for its next comparison: left
// out of it, and no statement of it run. To be called after the pair's
// extraction and before its comparison.
std::vector<Placement> PlaceThreeWay(TCustomObjs& aBase, TCustomObjs& aMaster, TCustomObjs& aTarget,
                                     Prefer aPrefer, TCustomDBComparer& aComparer);

// BASE, read the way the comparer reads its master (its compared kinds and
// compare options), on a worker thread while the pair reads its own two.
class TThreeWayBase {
 public:
  explicit TThreeWayBase(const TSyncLogin& aLogin) : fDb(aLogin, "Base") {}
  // Starts reading (on a worker thread when the pair's comparer allows it).
  void Start(TSyncPair& aPair, TAcceptObjEvent aAccept = {});
  // Waits for it; false with the extractor's first error in *aError.
  bool Finish(std::string* aError);
  TCustomObjs* Objs() { return fDb.Structure.Objs(); }

 private:
  TSyncDatabase fDb;
  std::optional<TBackgroundExtract> fWorker;
  bool fStarted = false;
};

}  // namespace fbsync
