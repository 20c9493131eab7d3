// Reading the catalogue: one query per RDB$ table (SELECT * so that the
// columns of a newer on-disk structure come along), each row filed under its
// object, each kept column an attribute.
#include "engine/compare/dbcCatalogue.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <regex>
#include <set>

#include "platform/FbAccess.h"
#include "platform/StrUtils.h"

namespace {

// One row: column name to rendered value ("" for NULL, 0, blank, and for
// what is not rendered: binary blobs, dates).
using TRow = std::map<std::string, std::string>;

// Only control bytes other than newline, carriage return and tab make text unprintable; bytes of
// 0x80 and above count as printable, so multi-byte text passes unchanged.
bool Printable(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') return false;
  return true;
}

// Writes each byte as two upper-case hex digits inside x'...', so the bytes 0x41 0x01 become
// x'4101'; the output is always 2n+3 characters long.
std::string Hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string r = "x'";
  for (unsigned char c : s) {
    r += d[c >> 4];
    r += d[c & 15];
  }
  return r + "'";
}

// Runs one SELECT in the given transaction and renders every row in full before closing the data
// set. NULL, zero, and unrendered kinds all come out as "", so callers cannot tell them apart;
// Attributes later drops any "" value.
std::vector<TRow> Query(TFbDatabase& aDb, TFbTransaction& aTr, const std::string& aSql) {
  std::vector<TRow> rows;
  TFbDataSet q;
  q.SetDatabase(&aDb);
  q.SetTransaction(&aTr);
  // With parameter checking off, text such as ':' inside the catalogue SQL is not taken as a
  // parameter marker.
  q.SetParamCheck(false);
  q.SetSQLText(aSql);
  q.Open();
  for (; !q.Eof(); q.Next()) {
    TRow r;
    for (int i = 0; i < q.FieldCount(); ++i) {
      TFbField& f = q.Fields(i);
      std::string v;
      if (!f.IsNull()) switch (f.Kind()) {
          case TFbField::TKind::Blob:
          case TFbField::TKind::Date:
          case TFbField::TKind::Time:
          case TFbField::TKind::Timestamp:
          case TFbField::TKind::Null:
            break;
          case TFbField::TKind::Integer:
          case TFbField::TKind::Scaled:
          case TFbField::TKind::Float:
            v = f.AsString();
            // A numeric zero is blanked so that it compares the same as NULL; "0.0" or "0.00" from
            // a scaled field is not blanked.
            if (v == "0") v.clear();
            break;
          case TFbField::TKind::Text:
          case TFbField::TKind::TextBlob:
          case TFbField::TKind::Boolean:
            // Trailing blanks from CHAR padding are trimmed before the printable test, so padded
            // names compare equal to unpadded ones.
            v = upz::TrimRight(f.AsString());
            if (!Printable(v)) v = Hex(v);
            break;
        }
      // Keyed by field name: if two columns share a name, the later one overwrites the earlier.
      r[f.FieldName()] = v;
    }
    rows.push_back(std::move(r));
  }
  q.Close();
  return rows;
}

// A missing column reads as "", the same as NULL.
std::string Get(const TRow& r, const std::string& c) {
  auto it = r.find(c);
  return it == r.end() ? std::string() : it->second;
}
// Any value atoi cannot parse, and any blank one, reads as 0, so a blanked zero from Query returns
// to 0 here.
int Int(const TRow& r, const std::string& c) {
  const std::string v = Get(r, c);
  return v.empty() ? 0 : std::atoi(v.c_str());
}

// The "type" attribute of a RDB$FIELDS row: its data type as written.
TCatalogueValue FieldTypeValue(const TRow& f) {
  // The arguments are read by column name; columns absent from the row count as 0 or "".
  return {CatalogueTypeText(Int(f, "RDB$FIELD_TYPE"), Int(f, "RDB$FIELD_SUB_TYPE"),
                            Int(f, "RDB$FIELD_LENGTH"), Int(f, "RDB$FIELD_SCALE"),
                            Int(f, "RDB$FIELD_PRECISION"), Int(f, "RDB$CHARACTER_LENGTH"),
                            Int(f, "RDB$SEGMENT_LENGTH"), Get(f, "CHARACTER_SET")),
          TCatalogueTopic::Plain};
}

// The number of a system-made name written "n": RDB$12 is RDB$n.
const std::regex& SystemName() {
  // Only the whole name is matched, and it needs at least one trailing digit: RDB$PRIMARY12 and
  // INTEG_45 match, RDB$PRIMARY does not. RDB$PRIMARY is tried before RDB$, so $1 keeps the longer
  // prefix.
  static const std::regex re(R"(^(RDB\$PRIMARY|RDB\$FOREIGN|RDB\$|INTEG_|CHECK_)[0-9]+$)");
  return re;
}
bool IsSystemName(const std::string& s) {
  return std::regex_match(s, SystemName());
}
// Replaces only the digits of a system-made name, so RDB$PRIMARY12 becomes RDB$PRIMARYn and
// INTEG_45 becomes INTEG_n. Any other text is returned unchanged, which lets two databases with
// different generated numbers compare equal.
std::string Normal(const std::string& s) {
  return std::regex_replace(s, SystemName(), "$1n");
}

// "RDB$FIELD_SOURCE" as "field source".
std::string AttrName(std::string c) {
  // Columns without the RDB$ prefix keep their full name, so CHARACTER_SET becomes "character
  // set".
  if (c.starts_with("RDB$")) c = c.substr(4);
  for (char& ch : c) ch = ch == '_' ? ' ' : static_cast<char>(std::tolower(ch));
  return c;
}

// Columns that are not the schema, left out of every table.
const std::set<std::string>& NotSchema() {
  // Attributes tests this set for every row of every table, so any column listed here never
  // becomes an attribute anywhere.
  static const std::set<std::string> s = {
      "RDB$SYSTEM_FLAG",     "RDB$SECURITY_CLASS",   "RDB$DEFAULT_CLASS",
      "RDB$OWNER_NAME",      "RDB$RELATION_ID",      "RDB$DBKEY_LENGTH",
      "RDB$FORMAT",          "RDB$FIELD_ID",         "RDB$FLAGS",
      "RDB$INDEX_ID",        "RDB$STATISTICS",       "RDB$PROCEDURE_ID",
      "RDB$FUNCTION_ID",     "RDB$GENERATOR_ID",     "RDB$EXCEPTION_NUMBER",
      "RDB$VALID_BLR",       "RDB$VALID_BODY_FLAG",  "RDB$QUERY_NAME",
      "RDB$EDIT_STRING",     "RDB$QUERY_HEADER",     "RDB$UPDATE_FLAG",
      "RDB$COMPLEX_NAME",    "RDB$GRANTOR",          "RDB$CHARACTER_SET_ID",
      "RDB$COLLATION_ID",    "RDB$PROCEDURE_INPUTS", "RDB$PROCEDURE_OUTPUTS",
      "RDB$MISSING_SOURCE",  "RDB$GENERATOR_NAME",   "RDB$FOREIGN_KEY",
      "RDB$INDEX_NAME",      "RDB$FIELD_SOURCE",     "RDB$FUNCTION_TYPE",
      "RDB$RETURN_ARGUMENT", "RDB$VIEW_CONTEXT"};
  return s;
}

// Any column not named here is Plain; the three charset columns share one topic.
TCatalogueTopic TopicOf(const std::string& aColumn) {
  if (aColumn == "RDB$DESCRIPTION") return TCatalogueTopic::Description;
  if (aColumn == "RDB$FIELD_POSITION") return TCatalogueTopic::Position;
  if (aColumn == "RDB$INITIAL_VALUE") return TCatalogueTopic::SequenceStart;
  if (aColumn == "CHARACTER_SET" || aColumn == "COLLATION" || aColumn == "RDB$CHARACTER_SET_NAME")
    return TCatalogueTopic::Charset;
  return TCatalogueTopic::Plain;
}

// Builds the catalogue in several passes over one transaction. Later passes read the lookups that
// earlier passes fill (fFields, fRelationKind, fIndexOn), so the Read methods must run in the
// order ReadCatalogue calls them.
class TReader {
 public:
  TReader(TFbDatabase& aDb, TFbTransaction& aTr) : fDb(aDb), fTr(aTr) {}

  // Every query goes through the reader's database and transaction.
  std::vector<TRow> Rows(const std::string& aSql) { return Query(fDb, fTr, aSql); }

  // The object filed under aKey (made on first use).
  TCatalogueObject& File(const std::string& aKey, TCmpObjType aKind, const std::string& aName) {
    // operator[] creates the object on first use. A later call with the same key keeps the
    // attributes already filed and overwrites Kind and Name with the new values.
    TCatalogueObject& o = fCat[aKey];
    o.Kind = aKind;
    o.Name = aName;
    return o;
  }
  // Files the kept columns of r (all but aSkip, what is not the schema and
  // the K_ keys) as attributes of o, each name with aPrefix.
  void Attributes(TCatalogueObject& o, const TRow& r, const std::set<std::string>& aSkip,
                  const std::string& aPrefix = "") {
    for (const auto& [c, v] : r) {
      // The skip test is by raw column name, before AttrName, so aSkip must hold names in RDB$
      // form.
      if (v.empty() || aSkip.count(c) || NotSchema().count(c) || c.starts_with("K_")) continue;
      // Values pass through Normal, so an attribute naming a system-made object (for example
      // RDB$FOREIGN7) is filed as RDB$FOREIGNn.
      o.Attributes[aPrefix + AttrName(c)] = {Normal(v), TopicOf(c)};
    }
  }
  // The type a column or parameter has: its domain, or its own type (a
  // system-made domain) written as DDL, whose stored attributes come along.
  void TypeOf(TCatalogueObject& o, const std::string& aSource) {
    // A COLLATE of its own that is its own type's collation changes nothing
    // (a domain's or another column's type, named, is another matter).
    auto own = o.Attributes.find("collation");
    // fFields holds every non-system RDB$FIELDS row, including system-named domains, so a column's
    // own type is found here.
    auto type = fFields.find(aSource);
    // The column's COLLATE is dropped only when its type is system-made, no "relation name"
    // attribute is filed, and the value equals the type's collation, or the type's character set
    // when the type has no collation.
    if (own != o.Attributes.end() && type != fFields.end() && IsSystemName(aSource) &&
        !o.Attributes.count("relation name") &&
        own->second.Value == (Get(type->second, "COLLATION").empty()
                                  ? Get(type->second, "CHARACTER_SET")
                                  : Get(type->second, "COLLATION")))
      o.Attributes.erase(own);
    // A user domain is named, not expanded, so its attributes are compared once under DOMAIN and
    // not repeated for each column that uses it.
    if (!IsSystemName(aSource)) {
      o.Attributes["type"] = {"domain " + aSource, TCatalogueTopic::Plain};
      return;
    }
    auto it = fFields.find(aSource);
    if (it == fFields.end()) return;
    const TRow& f = it->second;
    o.Attributes["type"] = FieldTypeValue(f);
    // The type's attributes are filed with the prefix "type ", for example "type field length",
    // next to the column's own attributes.
    Attributes(o, f, {"RDB$FIELD_NAME"}, "type ");
  }

  // Must run before ReadRelations and ReadRoutines, because TypeOf reads fFields.
  void ReadFields() {
    for (TRow r :
         Rows("select F.*, (select trim(CS.RDB$CHARACTER_SET_NAME) from RDB$CHARACTER_SETS CS "
              "where CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID) CHARACTER_SET, "
              "(select trim(CO.RDB$COLLATION_NAME) from RDB$COLLATIONS CO where "
              "CO.RDB$COLLATION_ID = F.RDB$COLLATION_ID and CO.RDB$CHARACTER_SET_ID = "
              "F.RDB$CHARACTER_SET_ID) COLLATION from RDB$FIELDS F where "
              "coalesce(F.RDB$SYSTEM_FLAG, 0) = 0")) {
      // An exact number with a scale is NUMERIC whether its sub type says so
      // or not (a computed column's derived type holds none).
      const int type = Int(r, "RDB$FIELD_TYPE");
      // Codes 7, 8, 16 and 26 are those CatalogueTypeText writes as SMALLINT, INTEGER, BIGINT and
      // INT128. Forcing sub type 1 makes exact() write NUMERIC(p,s) instead of the plain integer
      // name.
      if ((type == 7 || type == 8 || type == 16 || type == 26) && Int(r, "RDB$FIELD_SCALE") != 0 &&
          Int(r, "RDB$FIELD_SUB_TYPE") == 0)
        r["RDB$FIELD_SUB_TYPE"] = "1";
      // Rows are keyed by field name; the patched copy r is what gets stored.
      fFields[Get(r, "RDB$FIELD_NAME")] = r;
    }
    for (const auto& [name, r] : fFields) {
      if (IsSystemName(name)) continue;
      // Domains are filed in name order, because fFields is a std::map.
      TCatalogueObject& o = File("DOMAIN " + name, coDomain, name);
      o.Attributes["type"] = FieldTypeValue(r);
      Attributes(o, r, {"RDB$FIELD_NAME"});
    }
  }

  // The collation of a column or parameter: its own COLLATE (an id within
  // the character set of its type).
  static std::string CollationJoin(const std::string& aAlias) {
    // The collation id is resolved within the character set of the column's field source, since
    // collation ids repeat across character sets.
    return "(select trim(CO.RDB$COLLATION_NAME) from RDB$COLLATIONS CO join RDB$FIELDS F2 on "
           "F2.RDB$FIELD_NAME = " +
           aAlias + ".RDB$FIELD_SOURCE where CO.RDB$COLLATION_ID = " + aAlias +
           ".RDB$COLLATION_ID and CO.RDB$CHARACTER_SET_ID = F2.RDB$CHARACTER_SET_ID) COLLATION";
  }

  void ReadRelations() {
    for (const TRow& r : Rows("select R.*, iif(R.RDB$VIEW_BLR is null, 'TABLE', 'VIEW') K_KIND "
                              "from RDB$RELATIONS R where coalesce(R.RDB$SYSTEM_FLAG, 0) = 0")) {
      const std::string name = Get(r, "RDB$RELATION_NAME"), kind = Get(r, "K_KIND");
      // Recorded so that columns, read next, are filed under the same "TABLE X" or "VIEW X" prefix
      // as their relation.
      fRelationKind[name] = kind;
      Attributes(File(kind + " " + name, kind == "VIEW" ? coView : coTable, name), r,
                 {"RDB$RELATION_NAME"});
    }
    // A column's position is its place among its table's columns (the
    // stored numbers may have gaps).
    std::string last;
    // The rows are ordered by relation, then stored position, then name. The counter restarts at 1
    // on each new relation, so stored positions 0, 2 and 5 become 1, 2 and 3.
    int place = 0;
    for (TRow r : Rows("select RF.*, " + CollationJoin("RF") +
                       " from RDB$RELATION_FIELDS RF join RDB$RELATIONS R on "
                       "R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME where "
                       "coalesce(R.RDB$SYSTEM_FLAG, 0) = 0 order by RF.RDB$RELATION_NAME, "
                       "RF.RDB$FIELD_POSITION, RF.RDB$FIELD_NAME")) {
      const std::string rel = Get(r, "RDB$RELATION_NAME"), kind = fRelationKind[rel];
      place = rel == last ? place + 1 : 1;
      last = rel;
      // The computed place replaces the stored position before Attributes files it.
      r["RDB$FIELD_POSITION"] = std::to_string(place);
      TCatalogueObject& o = File(kind + " " + rel + ", column " + Get(r, "RDB$FIELD_NAME"),
                                 kind == "VIEW" ? coView : coTable, rel);
      Attributes(o, r, {"RDB$RELATION_NAME", "RDB$FIELD_NAME"});
      TypeOf(o, Get(r, "RDB$FIELD_SOURCE"));
    }
  }

  // Must run before ReadConstraints, which reads fIndexOn.
  void ReadIndices() {
    std::map<std::string, std::string> segs;
    // Segments are ordered by position, so a two-column index becomes "A,B" with no space after
    // the comma.
    for (const TRow& r : Rows("select RDB$INDEX_NAME, RDB$FIELD_NAME from RDB$INDEX_SEGMENTS "
                              "order by RDB$INDEX_NAME, RDB$FIELD_POSITION")) {
      std::string& s = segs[Get(r, "RDB$INDEX_NAME")];
      s += (s.empty() ? "" : ",") + Get(r, "RDB$FIELD_NAME");
    }
    for (const TRow& r : Rows("select I.* from RDB$INDICES I where coalesce(I.RDB$SYSTEM_FLAG, "
                              "0) = 0")) {
      const std::string name = Get(r, "RDB$INDEX_NAME"), rel = Get(r, "RDB$RELATION_NAME");
      // An index with no segments is taken as an expression index, for example T(COMPUTED BY
      // (UPPER(N))).
      const std::string on =
          rel + "(" +
          (segs.count(name) ? segs[name] : "COMPUTED BY " + Get(r, "RDB$EXPRESSION_SOURCE")) + ")";
      fIndexOn[name] = on;
      // A system-made index is keyed by what it covers, such as "INDEX RDB$PRIMARYn ON T(ID)", so
      // generated names that differ still pair up across databases.
      TCatalogueObject& o =
          File(IsSystemName(name) ? "INDEX " + Normal(name) + " ON " + on : "INDEX " + name,
               coIndex, rel);
      Attributes(o, r, {"RDB$INDEX_NAME"});
      // The segment list is filed as well, even though it already appears in the key.
      o.Attributes["segments"] = {segs[name], TCatalogueTopic::Plain};
      const std::string fk = Get(r, "RDB$FOREIGN_KEY");
      // RDB$FOREIGN_KEY is in NotSchema, so the referenced index is filed here under "references"
      // instead.
      if (!fk.empty()) o.Attributes["references"] = {fk, TCatalogueTopic::Plain};
    }
    // An index's reference as the index it refers to.
    for (auto& [key, o] : fCat) {
      // Rewrites each "references" value that names a known index into that index's "rel(cols)"
      // text. A value naming an index not in fIndexOn is left unchanged.
      auto it = o.Attributes.find("references");
      if (it != o.Attributes.end() && fIndexOn.count(it->second.Value))
        it->second.Value = fIndexOn[it->second.Value];
    }
  }

  void ReadConstraints() {
    std::map<std::string, std::string> checkOf;  // a constraint: its column or CHECK source
    for (const TRow& r :
         Rows("select CC.RDB$CONSTRAINT_NAME, CC.RDB$TRIGGER_NAME, T.RDB$TRIGGER_SOURCE from "
              "RDB$CHECK_CONSTRAINTS CC left join RDB$TRIGGERS T on T.RDB$TRIGGER_NAME = "
              "CC.RDB$TRIGGER_NAME order by CC.RDB$CONSTRAINT_NAME, T.RDB$TRIGGER_TYPE")) {
      // Rows come ordered by trigger type, so only the first non-empty value per constraint is
      // kept: the trigger source if there is one, otherwise the trigger name.
      std::string& s = checkOf[Get(r, "RDB$CONSTRAINT_NAME")];
      if (s.empty())
        s = Get(r, "RDB$TRIGGER_SOURCE").empty() ? Get(r, "RDB$TRIGGER_NAME")
                                                 : Get(r, "RDB$TRIGGER_SOURCE");
    }
    std::map<std::string, TRow> refs;
    for (const TRow& r : Rows("select * from RDB$REF_CONSTRAINTS"))
      refs[Get(r, "RDB$CONSTRAINT_NAME")] = r;
    std::map<std::string, std::string> indexOfConstraint;
    // Read once and walked twice, because a foreign key's unique constraint may come later in the
    // rows than the foreign key itself.
    const std::vector<TRow> all = Rows(
        "select C.* from RDB$RELATION_CONSTRAINTS C join RDB$RELATIONS R on R.RDB$RELATION_NAME "
        "= C.RDB$RELATION_NAME where coalesce(R.RDB$SYSTEM_FLAG, 0) = 0");
    for (const TRow& r : all)
      indexOfConstraint[Get(r, "RDB$CONSTRAINT_NAME")] = Get(r, "RDB$INDEX_NAME");
    for (const TRow& r : all) {
      const std::string name = Get(r, "RDB$CONSTRAINT_NAME"), type = Get(r, "RDB$CONSTRAINT_TYPE"),
                        rel = Get(r, "RDB$RELATION_NAME"), idx = Get(r, "RDB$INDEX_NAME");
      // A constraint backed by an index is described by the index's "rel(cols)"; any other uses
      // checkOf, which is "" when the constraint has no entry there.
      const std::string what = idx.empty() ? checkOf[name] : fIndexOn[idx];
      // Any constraint type not listed here, such as NOT NULL, is filed as coTable.
      TCmpObjType kind = type == "PRIMARY KEY"   ? coPrimaryKey
                         : type == "FOREIGN KEY" ? coForeignKey
                         : type == "UNIQUE"      ? coUnique
                         : type == "CHECK"       ? coCheck
                                                 : coTable;
      // A system-named constraint is keyed by type, table and content, for example "PRIMARY KEY
      // INTEG_n ON T: T(ID)".
      TCatalogueObject& o =
          File(IsSystemName(name) ? type + " " + Normal(name) + " ON " + rel + ": " + what
                                  : "CONSTRAINT " + name,
               kind, rel);
      Attributes(o, r, {"RDB$CONSTRAINT_NAME"});
      if (!idx.empty())
        o.Attributes["index"] = {IsSystemName(idx) ? Normal(idx) : idx, TCatalogueTopic::Plain};
      if (!what.empty()) o.Attributes["what"] = {what, TCatalogueTopic::Plain};
      auto ref = refs.find(name);
      if (ref != refs.end()) {
        Attributes(o, ref->second, {"RDB$CONSTRAINT_NAME", "RDB$CONST_NAME_UQ"});
        const std::string uq = Get(ref->second, "RDB$CONST_NAME_UQ");
        // Goes from the referenced unique constraint to its index and then to that index's
        // "rel(cols)". An unknown name yields "" through operator[].
        o.Attributes["references"] = {fIndexOn[indexOfConstraint[uq]], TCatalogueTopic::Plain};
      }
    }
  }

  void ReadTriggers() {
    for (const TRow& r : Rows("select T.* from RDB$TRIGGERS T where coalesce(T.RDB$SYSTEM_FLAG, "
                              "0) = 0")) {
      const std::string name = Get(r, "RDB$TRIGGER_NAME");
      // A system-named trigger is keyed by its table and source text, not by its generated number.
      Attributes(File("TRIGGER " + (IsSystemName(name)
                                        ? Normal(name) + " ON " + Get(r, "RDB$RELATION_NAME") +
                                              ": " + Get(r, "RDB$TRIGGER_SOURCE")
                                        : name),
                      coTrigger, name),
                 r, {"RDB$TRIGGER_NAME"});
    }
  }

  // The routines: procedures and functions (with those of packages), their
  // parameters and arguments, and the packages.
  void ReadRoutines(int aOds) {
    // Packages exist only from ODS 12 on; below that, K_PKG is the empty literal and no
    // PACKAGE_NAME column is queried.
    const bool packages = aOds >= 12;
    // K_PKG is "PKG." for a packaged routine and "" otherwise, so names read "PKG.PROC". The K_
    // prefix keeps it out of the attributes.
    const std::string pkg = packages ? "coalesce(trim(P.RDB$PACKAGE_NAME) || '.', '')" : "''";
    for (const TRow& r : Rows("select P.*, " + pkg +
                              " K_PKG from RDB$PROCEDURES P where coalesce(P.RDB$SYSTEM_FLAG, "
                              "0) = 0")) {
      const std::string name = Get(r, "K_PKG") + Get(r, "RDB$PROCEDURE_NAME");
      Attributes(File("PROCEDURE " + name,
                      packages && !Get(r, "K_PKG").empty() ? coPackage : coProcedure, name),
                 r, {"RDB$PROCEDURE_NAME", "RDB$PACKAGE_NAME"});
    }
    for (const TRow& r :
         Rows("select P.*, " + pkg + " K_PKG, " + CollationJoin("P") +
              " from RDB$PROCEDURE_PARAMETERS P where coalesce(P.RDB$SYSTEM_FLAG, 0) = 0")) {
      const std::string name = Get(r, "K_PKG") + Get(r, "RDB$PROCEDURE_NAME");
      TCatalogueObject& o =
          File("PROCEDURE " + name + ", " +
                   (Get(r, "RDB$PARAMETER_TYPE").empty() ? "parameter " : "output ") +
                   Get(r, "RDB$PARAMETER_NAME"),
               Get(r, "K_PKG").empty() ? coProcedure : coPackage, name);
      Attributes(o, r, {"RDB$PROCEDURE_NAME", "RDB$PACKAGE_NAME", "RDB$PARAMETER_NAME"});
      TypeOf(o, Get(r, "RDB$FIELD_SOURCE"));
    }
    const std::string fpkg = packages ? "coalesce(trim(F.RDB$PACKAGE_NAME) || '.', '')" : "''";
    for (const TRow& r : Rows("select F.*, " + fpkg +
                              " K_PKG from RDB$FUNCTIONS F where coalesce(F.RDB$SYSTEM_FLAG, "
                              "0) = 0")) {
      const std::string name = Get(r, "K_PKG") + Get(r, "RDB$FUNCTION_NAME");
      Attributes(File("FUNCTION " + name, Get(r, "K_PKG").empty() ? coFunction : coPackage, name),
                 r, {"RDB$FUNCTION_NAME", "RDB$PACKAGE_NAME"});
    }
    const std::string collation = packages ? ", " + CollationJoin("F") : "";
    // The collation join and the package match are added only from ODS 12 on.
    for (const TRow& r : Rows("select F.*, " + fpkg + " K_PKG" + collation +
                              " from RDB$FUNCTION_ARGUMENTS F join RDB$FUNCTIONS FN on "
                              "FN.RDB$FUNCTION_NAME = F.RDB$FUNCTION_NAME" +
                              (packages ? " and FN.RDB$PACKAGE_NAME is not distinct from "
                                          "F.RDB$PACKAGE_NAME"
                                        : "") +
                              " where coalesce(FN.RDB$SYSTEM_FLAG, 0) = 0")) {
      const std::string name = Get(r, "K_PKG") + Get(r, "RDB$FUNCTION_NAME");
      const std::string arg = Get(r, "RDB$ARGUMENT_NAME");
      // An argument without a name is keyed by its position, for example "FUNCTION F, argument 2".
      TCatalogueObject& o = File("FUNCTION " + name + ", argument " +
                                     (arg.empty() ? Get(r, "RDB$ARGUMENT_POSITION") : arg),
                                 Get(r, "K_PKG").empty() ? coFunction : coPackage, name);
      Attributes(o, r, {"RDB$FUNCTION_NAME", "RDB$PACKAGE_NAME", "RDB$ARGUMENT_NAME"});
      // A legacy function's argument holds its type itself.
      if (!Get(r, "RDB$FIELD_SOURCE").empty()) TypeOf(o, Get(r, "RDB$FIELD_SOURCE"));
    }
    if (packages)
      for (const TRow& r : Rows("select P.* from RDB$PACKAGES P where "
                                "coalesce(P.RDB$SYSTEM_FLAG, 0) = 0")) {
        const std::string name = Get(r, "RDB$PACKAGE_NAME");
        // Packages are read only when ODS is 12 or above.
        Attributes(File("PACKAGE " + name, coPackage, name), r, {"RDB$PACKAGE_NAME"});
      }
  }

  void ReadOthers(int aOds) {
    for (TRow r : Rows("select G.* from RDB$GENERATORS G where "
                       "coalesce(G.RDB$SYSTEM_FLAG, 0) = 0")) {
      const std::string name = Get(r, "RDB$GENERATOR_NAME");
      // A system-named generator is skipped because it belongs to an identity column and is not a
      // sequence of its own.
      if (IsSystemName(name)) continue;  // an identity column's
      // The first value NEXT VALUE FOR gives: Firebird 4 on stores it as the
      // start, Firebird 3 stores the start less one increment.
      if (aOds < 13) {
        const std::string inc = Get(r, "RDB$GENERATOR_INCREMENT");
        // Below ODS 13, the stored value plus one increment gives the first value: a start of 0
        // with increment 1 becomes 1. Blank values read as 0.
        const long long first = std::atoll(Get(r, "RDB$INITIAL_VALUE").c_str()) +
                                (inc.empty() ? 0 : std::atoll(inc.c_str()));
        // A result of 0 is blanked, as Query blanks zeros, so it compares the same as a blank
        // stored start.
        r["RDB$INITIAL_VALUE"] = first == 0 ? "" : std::to_string(first);
      }
      Attributes(File("SEQUENCE " + name, coGenerator, name), r, {"RDB$GENERATOR_NAME"});
    }
    for (const TRow& r : Rows("select E.* from RDB$EXCEPTIONS E where "
                              "coalesce(E.RDB$SYSTEM_FLAG, 0) = 0")) {
      const std::string name = Get(r, "RDB$EXCEPTION_NAME");
      Attributes(File("EXCEPTION " + name, coException, name), r, {"RDB$EXCEPTION_NAME"});
    }
    for (const TRow& r : Rows("select R.* from RDB$ROLES R where coalesce(R.RDB$SYSTEM_FLAG, "
                              "0) = 0")) {
      const std::string name = Get(r, "RDB$ROLE_NAME");
      Attributes(File("ROLE " + name, coRole, name), r, {"RDB$ROLE_NAME"});
    }
    // Privileges: every grant but an owner's own (grantor and grantee the
    // same), those the server makes itself (no grantor, USAGE on character
    // sets and collations, on the database) and those on the server's own
    // objects, which every database of a version holds alike.
    for (const TRow& r :
         Rows("select P.* from RDB$USER_PRIVILEGES P where P.RDB$USER is distinct from "
              "P.RDB$GRANTOR and P.RDB$GRANTOR is not null and P.RDB$OBJECT_TYPE not in (11, 17) "
              "and "
              "coalesce(P.RDB$RELATION_NAME, '') <> '' and not ((P.RDB$RELATION_NAME starting with "
              "'RDB$' or "
              "P.RDB$RELATION_NAME starting with 'MON$' or P.RDB$RELATION_NAME starting with "
              "'SEC$') and P.RDB$OBJECT_TYPE <> 13)")) {
      const std::string priv = Get(r, "RDB$PRIVILEGE"), obj = Get(r, "RDB$RELATION_NAME");
      const std::string field = Get(r, "RDB$FIELD_NAME");
      // A privilege of "M" is a role membership; its key has no object column and no grantee type.
      const bool role = priv == "M";
      // A role's grant with DEFAULT holds "D" as its column.
      const std::string key =
          role
              ? "GRANT ROLE " + obj + " TO " + Get(r, "RDB$USER") + (field == "D" ? " DEFAULT" : "")
              : "GRANT " + priv + " ON " + obj + (field.empty() ? "" : "(" + field + ")") + " TO " +
                    Get(r, "RDB$USER") + " (type " + Get(r, "RDB$USER_TYPE") + ")";
      // Grants are keyed by privilege, object, column and grantee, so the same grant from two
      // different grantors maps to one object.
      TCatalogueObject& o = File(key, role ? coRoleGrant : coObjGrant, obj);
      // Only the grant option is compared; a blank value (NULL or 0) is filed as "" here.
      o.Attributes["grant option"] = {Get(r, "RDB$GRANT_OPTION"), TCatalogueTopic::Plain};
    }
    // Collations of the database's own, and the comments on any.
    for (const TRow& r :
         Rows("select C.RDB$COLLATION_NAME, C.RDB$BASE_COLLATION_NAME, "
              "C.RDB$COLLATION_ATTRIBUTES, C.RDB$DESCRIPTION, C.RDB$SYSTEM_FLAG K_SYS, " +
              std::string(aOds >= 11 ? "C.RDB$SPECIFIC_ATTRIBUTES, " : "") +
              "(select trim(CS.RDB$CHARACTER_SET_NAME) from RDB$CHARACTER_SETS CS where "
              "CS.RDB$CHARACTER_SET_ID = C.RDB$CHARACTER_SET_ID) CHARACTER_SET from "
              "RDB$COLLATIONS C where coalesce(C.RDB$SYSTEM_FLAG, 0) = 0 or C.RDB$DESCRIPTION "
              "is not null")) {
      const std::string name = Get(r, "RDB$COLLATION_NAME");
      // Query blanks a 0 system flag, so an empty K_SYS means a user-made collation. A system
      // collation reaches this loop only through its description.
      const bool own = Get(r, "K_SYS").empty();
      // Only the description of a system collation is compared, filed under the coDescription
      // kind.
      TCatalogueObject& o = File("COLLATION " + name, own ? coDomain : coDescription, name);
      if (own)
        Attributes(o, r, {"RDB$COLLATION_NAME"});
      else
        o.Attributes["description"] = {Get(r, "RDB$DESCRIPTION"), TCatalogueTopic::Description};
    }
    for (const TRow& r : Rows("select RDB$CHARACTER_SET_NAME, RDB$DESCRIPTION from "
                              "RDB$CHARACTER_SETS where RDB$DESCRIPTION is not null")) {
      const std::string name = Get(r, "RDB$CHARACTER_SET_NAME");
      File("CHARACTER SET " + name, coDescription, name).Attributes["description"] = {
          Get(r, "RDB$DESCRIPTION"), TCatalogueTopic::Description};
    }
    for (TRow r :
         Rows("select D.RDB$CHARACTER_SET_NAME, D.RDB$DESCRIPTION" +
              std::string(aOds >= 13 ? ", D.RDB$SQL_SECURITY" : "") + " from RDB$DATABASE D")) {
      // No default SQL SECURITY is INVOKER, as FALSE is.
      if (r["RDB$SQL_SECURITY"] == "FALSE") r["RDB$SQL_SECURITY"].clear();
      // On ODS below 13, the r[...] lookup above inserts an empty RDB$SQL_SECURITY, which
      // Attributes then drops. The one row is filed under the empty name.
      Attributes(File("DATABASE", coTable, ""), r, {});
    }
  }

  // Moves the catalogue out of the reader, so the reader is empty afterwards.
  TCatalogue Take() { return std::move(fCat); }

 private:
  // The reader only refers to the caller's database and transaction, and both must outlive it.
  TFbDatabase& fDb;
  TFbTransaction& fTr;
  TCatalogue fCat;
  // The full RDB$FIELDS rows, keyed by field name, that TypeOf expands.
  std::map<std::string, TRow> fFields;
  // fRelationKind maps a relation to "TABLE" or "VIEW"; fIndexOn maps an index to its "rel(cols)"
  // text.
  std::map<std::string, std::string> fRelationKind, fIndexOn;
};

}  // namespace

// Writes a stored data type as DDL text. For a scaled exact number the precision is taken as given
// and the scale is negated, so type 8, scale -2, sub type 1 and precision 9 give NUMERIC(9,2).
std::string CatalogueTypeText(int aType, int aSubType, int aLength, int aScale, int aPrecision,
                              int aCharLength, int aSegment, const std::string& aCharset) {
  auto exact = [&](const char* plain) -> std::string {
    // Sub type 2 gives DECIMAL; every other non-plain case gives NUMERIC.
    if (aScale == 0 && aSubType == 0) return plain;
    return std::string(aSubType == 2 ? "DECIMAL(" : "NUMERIC(") + std::to_string(aPrecision) + "," +
           std::to_string(-aScale) + ")";
  };
  // Only character types and text blobs append the character set.
  const std::string cs = aCharset.empty() ? "" : " CHARACTER SET " + aCharset;
  switch (aType) {
    case 7:
      return exact("SMALLINT");
    case 8:
      return exact("INTEGER");
    case 16:
      return exact("BIGINT");
    case 26:
      return exact("INT128");
    case 10:
      return "FLOAT";
    case 27:
      // A DOUBLE PRECISION with a scale goes through exact(), which writes it as NUMERIC or
      // DECIMAL.
      return aScale ? exact("DOUBLE PRECISION") : "DOUBLE PRECISION";
    case 12:
      return "DATE";
    case 13:
      return "TIME";
    case 28:
      return "TIME WITH TIME ZONE";
    case 35:
      return "TIMESTAMP";
    case 29:
      return "TIMESTAMP WITH TIME ZONE";
    case 23:
      return "BOOLEAN";
    case 24:
      return "DECFLOAT(16)";
    case 25:
      return "DECFLOAT(34)";
    case 14:
    // The character length is preferred over the byte length: type 37 with character length 10 and
    // length 40 in UTF8 gives "VARCHAR(10) CHARACTER SET UTF8".
    case 37:
      return std::string(aType == 14 ? "CHAR(" : "VARCHAR(") +
             std::to_string(aCharLength ? aCharLength : aLength) + ")" + cs;
    case 261:
      // Sub type 1 is written as TEXT and carries the character set; a blob of sub type 0 and
      // segment 80 gives "BLOB SUB_TYPE 0 SEGMENT SIZE 80".
      return "BLOB SUB_TYPE " + std::string(aSubType == 1 ? "TEXT" : std::to_string(aSubType)) +
             " SEGMENT SIZE " + std::to_string(aSegment) + (aSubType == 1 ? cs : "");
    // Any unlisted code is written as "type N", so it still compares by its number.
    default:
      return "type " + std::to_string(aType);
  }
}

// Reads the whole catalogue in one transaction, so every pass sees the same snapshot.
TCatalogue ReadCatalogue(TFbDatabase& aDb) {
  TFbTransaction tr;
  tr.SetDefaultDatabase(&aDb);
  tr.StartTransaction();
  TReader r(aDb, tr);
  // ODS defaults to 11 and is only ever raised; if the monitoring query returns no rows, the ODS
  // 11 queries are used.
  int ods = 11;
  for (const TRow& row : r.Rows("select MON$ODS_MAJOR from MON$DATABASE"))
    ods = std::max(ods, Int(row, "MON$ODS_MAJOR"));
  // The passes run in dependency order: fields before columns and parameters, relations before
  // columns, and indices before constraints.
  r.ReadFields();
  r.ReadRelations();
  r.ReadIndices();
  r.ReadConstraints();
  r.ReadTriggers();
  r.ReadRoutines(ods);
  r.ReadOthers(ods);
  // Only reads were made, so the transaction is rolled back rather than committed.
  tr.Rollback();
  return r.Take();
}
