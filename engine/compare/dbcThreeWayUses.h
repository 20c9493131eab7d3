// What the objects of one database use, read from the engine's own model of
// it: the dependency links the extractor made (what a view, procedure,
// trigger, computed column or check reads), the domain of each column, the
// table and columns of each constraint and index, the table of each trigger
// and the object of each grant. A three-way comparison holds back a drop of
// the vendor's that would take away what a kept object of the customer uses.
#pragma once

#include <map>
#include <set>
#include <string>

class TCustomObjs;
class TDbObj;

// The name an object is used by: a column or parameter "OWNER.NAME", a
// grant "GRANT ON OBJECT", anything else its name.
std::string UsedName(const TDbObj& aObj);

// User -> what it uses, both by UsedName: "V" -> {"T", "T.C"}; a column
// "T.C" -> {"D_CODE"}; "GRANT ON T" -> {"T"}.
using TObjectUses = std::map<std::string, std::set<std::string>>;
TObjectUses ObjectUses(TCustomObjs& aObjs);
// What one object uses, as ObjectUses lists it for that object.
std::set<std::string> UsesOf(const TDbObj& aObj);
