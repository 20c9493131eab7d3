// The catalogue check: a rendering of everything the server stores about a
// database's own objects (RDB$ tables read as they are, with every column the
// on-disk structure has), compared attribute by attribute between master and
// target. It is independent of the per-kind comparison: when that finds
// nothing to change, the check says whether the catalogues agree, and names
// each object and attribute that does not.
//
// Left out as not the schema: ids, formats, statistics, owners, security
// classes, timestamps, compiled forms (BLR, debug information, validity
// flags), and the number in system-made names (RDB$12, INTEG_7, RDB$PRIMARY3,
// which are written RDB$n, INTEG_n, RDB$PRIMARYn; a column's or parameter's own
// type, held by a system-made domain, is part of that column or parameter).
//
//   TCatalogue m = ReadCatalogue(master), t = ReadCatalogue(target);
//   TCatalogueCheck c = CompareCatalogues(m, t, CatalogueRulesOf(comparer));
//   for (const std::string& s : c.Differs) std::cout << "still differs: " << s << "\n";
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/model/dbcTypes.h"

class TFbDatabase;
class TDBComparer;

// What an attribute is about, for the rules that leave some out.
enum class TCatalogueTopic { Plain, Position, Charset, Description, SequenceStart };

struct TCatalogueValue {
  std::string Value;
  TCatalogueTopic Topic = TCatalogueTopic::Plain;
};

// One object (or one part of it: a column, a parameter) with its attributes.
struct TCatalogueObject {
  TCmpObjType Kind = coTable;  // the comparison's kind that covers it
  std::string Name;            // the object's own name, for name rules
  std::map<std::string, TCatalogueValue> Attributes;
};

// Keyed by "TABLE T" or "TABLE T, column C".
using TCatalogue = std::map<std::string, TCatalogueObject>;

// Reads the catalogue of a connected database in a transaction of its own.
// Raises EFbError when a query fails.
TCatalogue ReadCatalogue(TFbDatabase& aDb);

// What the comparison was told to leave out; differences there are listed as
// left out by rule, not as differences.
struct TCatalogueRules {
  TCmpObjSetType Kinds = AllCmpObjs;
  bool Positions = true;
  bool Charsets = true;
  bool SequenceStarts = true;
  bool IgnoreIBEObjects = true;
  // The name filter of the run (--include, --exclude): true for a name it
  // leaves out.
  std::function<bool(const std::string&)> NameLeftOut;
  // The master's texts as the comparison writes them for the target's
  // server (an older master's bodies with the names the newer server
  // reserves quoted): a target value equal to it is no difference.
  std::function<std::string(const std::string&)> MasterWritten;
  // What the comparison placed as the target has it (a three-way
  // comparison's kept objects: the master's own version, or its lack, is
  // not the one to agree with): the reason it is left out, for a key and
  // one of its attributes (aAttribute "" for the object as a whole); ""
  // when the check holds it. Such objects are listed as left out.
  std::function<std::string(const std::string& aKey, const std::string& aAttribute)> Placed;
};

// The rules of a comparer as it is set (kinds, options).
TCatalogueRules CatalogueRulesOf(const TDBComparer& aComparer);

struct TCatalogueCheck {
  // "PROCEDURE P, parameter A: type: domain RDB$RELATION_NAME vs CHAR(31)
  // CHARACTER SET UNICODE_FSS", master's value first.
  std::vector<std::string> Differs;
  // "TABLE IBE$LOG: only in the master (names starting IBE$ are left out)".
  std::vector<std::string> LeftOut;
  bool Matches() const { return Differs.empty(); }
};

TCatalogueCheck CompareCatalogues(const TCatalogue& aMaster, const TCatalogue& aTarget,
                                  const TCatalogueRules& aRules);

// The SQL type of a domain's or own type's RDB$FIELDS values, as written in
// DDL ("VARCHAR(10) CHARACTER SET WIN1252", "NUMERIC(9,2)", "BLOB SUB_TYPE
// TEXT SEGMENT SIZE 80").
std::string CatalogueTypeText(int aType, int aSubType, int aLength, int aScale, int aPrecision,
                              int aCharLength, int aSegment, const std::string& aCharset);

// Reads both catalogues, each over an attachment of its own (the given
// databases name them and say how to log in), and compares them.
TCatalogueCheck CheckCatalogues(TFbDatabase& aMaster, TFbDatabase& aTarget,
                                const TCatalogueRules& aRules);
