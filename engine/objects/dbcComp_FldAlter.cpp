/*
 * Turns the difference between a wanted column (the master, M) and an existing one (the target, T)
 * into script statements, comments, warnings and refusals for InterBase and Firebird servers.
 * AlterField is the entry point. It first deals with BOOLEAN changes, identity settings and, for
 * Firebird 3 scripts that may not rewrite the catalogue, whole-column rebuilds. It then walks the
 * type, collation, BLOB, nullability, default and domain differences in that order. Type changes
 * go to AlterFieldType (ALTER COLUMN TYPE) or ConvertFieldBySystemTables (direct RDB$FIELDS and
 * RDB$RELATION_FIELDS updates), chosen with the help of CompareFieldTypes, NeedsFieldRebuild and
 * NumericNarrowed. Each step uses a TAlter to tag its statements with table, column and old and
 * new types, and records what it cannot do through RefuseFieldChange or NotScripted.
 */
#include "engine/objects/dbcComp_FldAlter.h"

#include <string>

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcCompPass.h"
#include "engine/objects/dbcComp_FldRebuild.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/script/dbcSQL_Exec.h"
#include "platform/StrUtils.h"

namespace {

// Line break placed between the lines of every generated statement and script comment.
const std::string NL = CRLF;

// x as an SQL string literal: single quotes around it, inner ones doubled.
std::string Lit(const std::string& x) {
  return QuoteSqlLiteral(x, dbInterBase);
}

TIBSQLServerVersionType Version(const TPassContext& c) {
  return c.IBServerOptions().SQLServerVersion();
}

bool AllowConversion(const TPassContext& c) {
  return c.IBServerOptions().IBCompareOptions().AllowDataTypeConversion();
}

bool FldCharsetCompare(const TPassContext& c) {
  return c.IBServerOptions().IBCompareOptions().FldCharsetCompare();
}

// The < relies on the server-version enumerators being declared in release order, so that versions
// before InterBase 6 compare lower.
bool BeforeIB6(const TPassContext& c) {
  return Version(c) < st_InterBase_6x;
}

bool IsStringType(TDBFieldType t) {
  return t == iftChar || t == iftVarchar || t == iftCstring;
}

bool IsFloatType(TDBFieldType t) {
  return t == iftFloat || t == iftDoublePrecision || t == iftDouble;
}

// The data type of a column: its domain's for a domain-based column.
const TFldData* TypeData(const TFldData* f) {
  // A domain column whose domain is not loaded comes back unchanged, still of type iftDomain, so a
  // type test on the result matches no plain type.
  if (f->FieldType == iftDomain)
    if (TDmnData* d = f->DmnData()) return d->Data();
  return f;
}

// The type a value is stored in: exact numerics stand for their storage type.
TDBFieldType StorageType(const TFldData* f) {
  // For example, a NUMERIC(9,2) stored as INTEGER yields iftInteger and is then ranked like a
  // plain INTEGER; an exact numeric whose storage is iftUnknown keeps NUMERIC or DECIMAL.
  if ((f->FieldType == iftNumeric || f->FieldType == iftDecimal) &&
      f->NumericFieldType != iftUnknown)
    return f->NumericFieldType;
  return f->FieldType;
}

// Character length of a non-computed string column, or of the string type of
// its domain; 0 otherwise.
std::int32_t StringLength(const TFldData* f) {
  // A computed column reports 0, so callers that test for a length above 0 never treat it as a
  // string.
  if (f->Computed()) return 0;
  const TFldData* t = TypeData(f);
  if (t->FieldType == iftChar || t->FieldType == iftVarchar || t->FieldType == iftCstring)
    return t->CharLength;
  return 0;
}

// An exact numeric that loses integer digits or decimal places: the server
// refuses the first and would round stored values for the second.
bool NumericNarrowed(const TFldData* m, const TFldData* t) {
  auto exact = [](const TFldData* f) {
    return f->FieldType == iftNumeric || f->FieldType == iftDecimal;
  };
  if (!exact(m) || !exact(t)) return false;
  // Example: target NUMERIC(9,2), master NUMERIC(9,4): the master keeps 5 integer digits against
  // the target's 7, so the change narrows; master NUMERIC(12,2) over NUMERIC(9,2) keeps both and
  // does not.
  return m->Precision - m->Scale < t->Precision - t->Scale || m->Scale < t->Scale;
}

// Per-column context shared by the steps: the pass, the table (possibly null), the wanted column
// M, the existing column T, the table name R taken from the master's OwnName and the column name
// N. It holds a reference to the pass and raw pointers to the rest, so it must not outlive the
// arguments it was built from.
class TAlter {
 public:
  TAlter(const TPassContext& aComparer, TTblData* aTable, TFldData* aMaster, TFldData* aTarget)
      : c(aComparer),
        tbl(aTable),
        M(aMaster),
        T(aTarget),
        R(aMaster->OwnName),
        N(aMaster->ObjName()),
        x(aComparer.SQLExec()) {}

  // Adds an ALTER statement for the column, owned by aOwner or by default by R. It fills the
  // change record with table, column, the target's type as the old type and the master's as the
  // new one. A null result from the executor is returned as is, and callers pass it on to
  // warnings.
  TStatement* Statement(const std::string& aText, const std::string& aOwner = {}) {
    TStatement* st = x->Add(aText, stStatement, N, dboField, odbAlter, aOwner.empty() ? R : aOwner);
    if (st) {
      st->Change.Table = aOwner.empty() ? R : aOwner;
      st->Change.Column = N;
      if (T) st->Change.OldType = T->FieldTypeDef();
      if (M) st->Change.NewType = M->FieldTypeDef();
    }
    return st;
  }
  // st makes the column NOT NULL: the target's NULLs in it are checked first.
  void SetsNotNull(TStatement* st) const {
    if (st) st->Change.Hazard = THazardCheck::NullsInColumn;
  }
  // Adds a script comment that f generates from aText and returns it, so a warning can point at
  // the comment.
  TStatement* Comment(const TFldData* f, const std::string& aText) {
    return x->AddComment(f->GenComment(aText));
  }
  // A warning about the column: aText + " /R(N)/".
  void ColumnWarning(const std::string& aText, TStatement* st) {
    c.AddWarning(aText + " /" + R + "(" + N + ")/", st);
  }
  // Without a table nothing is flagged; with one, the views over it are marked to be re-created
  // after the change.
  void FlagViews() {
    if (tbl) tbl->SetViewsReCreateFlag();
  }
  // Identifiers are quoted by the pass's own rules; every table and column name spliced into DDL
  // goes through here.
  std::string Q(const std::string& s) const { return c.QuoteIdent(s); }

  // WHERE lines that pick the column's own RDB$FIELDS row.
  std::string TailA() const {
    return NL + "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + NL +
           "  WHERE RDB$FIELD_NAME=" + Lit(N) + " AND RDB$RELATION_NAME=" + Lit(R) + ")";
  }
  // The same row lookup as TailA; used by the INTEGER and NUMERIC/DECIMAL rewrites.
  std::string TailB() const {
    return NL + "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + NL +
           "  WHERE RDB$FIELD_NAME=" + Lit(N) + " AND RDB$RELATION_NAME=" + Lit(R) + ")";
  }
  // The same lookup with spaces around '=' and a closing line break; used by the date/time rewrite
  // and the separate scale and precision updates.
  std::string TailC() const {
    return NL + "  WHERE RDB$FIELD_NAME = (SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + NL +
           "  WHERE RDB$FIELD_NAME = " + Lit(N) + " AND RDB$RELATION_NAME = " + Lit(R) + ")" + NL;
  }

  const TPassContext& c;
  // May be null, in which case FlagViews does nothing.
  TTblData* tbl;
  TFldData* M;
  // The existing column; messages read "T -> M", and warnings such as "stays T instead of M".
  TFldData* T;
  // Every catalogue WHERE clause matches on both names: the relation name R and the field name N.
  std::string R, N;
  TCustomSQLExec* x;
};

// Rewrites the character set id on the column's own RDB$FIELDS row. It writes NULL when the master
// names no set or NONE, and otherwise writes the id of the set the master names. The target's
// dependants are prepared for dropping before either rewrite, and the views over the table are
// flagged afterwards.
void CharsetStep(TAlter& a) {
  TFldData* M = a.M;
  TFldData* T = a.T;
  const std::string& cs = M->CharSet;
  // An empty master set is treated the same as NONE.
  if (cs.empty() || cs == "NONE") {
    // Only an exact "NONE" on the target counts as already cleared; a target with an empty set is
    // still rewritten.
    if (T->CharSet == "NONE") return;
    T->DoBeforeDrop();
    TStatement* st = a.Statement(
        "UPDATE RDB$FIELDS SET RDB$Character_Set_ID = NULL" + NL +
        "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + NL +
        "  WHERE RDB$RELATION_NAME=" + Lit(a.R) + " and RDB$FIELD_NAME=" + Lit(a.N) + ")" + NL);
    a.ColumnWarning("DataType conversion: Charset difference", st);
  } else {
    T->DoBeforeDrop();
    // When no set has the master's name, the scalar subselect is empty and the id becomes NULL, as
    // standard SQL gives for an empty subquery.
    TStatement* st = a.Statement(
        "UPDATE RDB$FIELDS SET RDB$Character_Set_ID =" + NL +
        "(Select C.Rdb$Character_Set_ID from Rdb$Character_Sets C" + NL +
        "where C.Rdb$Character_Set_Name=" + Lit(cs) + ")" + NL +
        "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + NL +
        "  WHERE RDB$FIELD_NAME=" + Lit(a.N) + " AND RDB$RELATION_NAME=" + Lit(a.R) + ")" + NL);
    a.ColumnWarning("DataType conversion: Charset difference", st);
  }
  a.FlagViews();
}

// Changes the column's default. Firebird 2.0, 2.1 and 2.5 scripts, and scripts written for
// Firebird 3, use ALTER COLUMN SET DEFAULT or DROP DEFAULT. Older servers get a copy through the
// catalogue via a scratch domain, but only when catalogue updates are allowed; otherwise nothing
// is written and no warning is given.
void DefaultStep(TAlter& a) {
  const TPassContext& c = a.c;
  TFldData* M = a.M;
  const TIBSQLServerVersionType v = Version(c);
  const std::string def = M->DefValue();
  if (v == st_Firebird_20 || v == st_Firebird_21 || v == st_Firebird_25 || WritesForFirebird3(c)) {
    a.T->DoBeforeDrop();
    // An empty master default means the default is dropped; the statement is owned by the master's
    // table.
    a.Statement("ALTER TABLE " + a.Q(a.R) + " ALTER COLUMN " + a.Q(a.N) + " " +
                    (def.empty() ? std::string("DROP DEFAULT") : "SET " + M->DefaultClause()),
                M->OwnName);
    return;
  }
  if (!SystemTableUpdateAllowed(c)) return;
  // A scratch domain carries the new default into the catalogue.
  TFldData tmp(M->Objs());
  // The scratch domain takes the master's domain type when there is one, so its default is
  // compiled against the same type as the column's.
  if (M->FieldType == iftDomain && M->DmnData())
    tmp.Assign(*M->DmnData()->Data());
  else
    tmp.Assign(*M);
  // The fixed name IBCXXX ties the three statements together: the UPDATE reads the scratch
  // domain's compiled default by that name, so CREATE DOMAIN must precede it and DROP DOMAIN
  // follow it.
  tmp.SetObjName("IBCXXX");
  tmp.SetDefValue(M->FDefValue);
  a.Statement("CREATE DOMAIN " + tmp.Def());
  // Both the source text and the compiled value are copied into the column's RDB$RELATION_FIELDS
  // row, where a column-level default is kept.
  TStatement* st =
      a.Statement("UPDATE RDB$RELATION_FIELDS SET RDB$DEFAULT_SOURCE=" + NL +
                  "(SELECT RDB$DEFAULT_SOURCE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX')," +
                  NL + "RDB$DEFAULT_VALUE=" + NL +
                  "(SELECT RDB$DEFAULT_VALUE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX')" + NL +
                  "WHERE RDB$FIELD_NAME=" + Lit(a.N) + " AND RDB$RELATION_NAME=" + Lit(a.R));
  a.Statement("DROP DOMAIN IBCXXX");
  // For a plain column, the default on its own RDB$FIELDS row is also cleared, leaving the
  // relation-field row to carry the new default; a domain column keeps its domain's default.
  if (M->FieldType != iftDomain)
    a.Statement("UPDATE RDB$FIELDS SET RDB$DEFAULT_VALUE = NULL," + NL +
                "RDB$DEFAULT_SOURCE = '' WHERE RDB$FIELD_NAME =" + NL +
                "(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + NL +
                "WHERE RDB$FIELD_NAME = " + Lit(a.N) + " AND RDB$RELATION_NAME = " + Lit(a.R) +
                ")");
  // The warning points at the copying UPDATE, not at the domain statements around it.
  a.ColumnWarning("DataType conversion: DEFAULT difference", st);
}

}  // namespace

bool WritesForFirebird3(const TPassContext& aComparer) {
  return aComparer.WritesForFirebird3();
}

// Catalogue rewrites need data-type conversion to be allowed and a script not written for Firebird
// 3. Every RDB$ UPDATE path in this code checks this, directly or through its caller.
bool SystemTableUpdateAllowed(const TPassContext& aComparer) {
  return AllowConversion(aComparer) && !WritesForFirebird3(aComparer);
}

namespace {
// A change of the column's type that the script only describes in a comment.
void NotScripted(const TPassContext& aComparer, const TAlter& a, const TFldData* aTarget,
                 const TFldData* aMaster, const std::string& aReason) {
  // Only records a refusal entry; each caller writes its own script comment first.
  aComparer.AddRefusal("COLUMN " + a.R + "." + a.N, "stays " + aTarget->FieldTypeDef() +
                                                        " instead of " + aMaster->FieldTypeDef() +
                                                        ": " + aReason);
}
}  // namespace
// The character set and collation in force for a column, for messages.
std::string CharSetName(const TFldData& f) {
  // Falls back to the column's default set and then to NONE, so messages never show an empty set
  // name.
  const std::string cs = f.CharSet.empty() ? f.DefaultCharSet() : f.CharSet;
  return cs.empty() ? "NONE" : cs;
}
std::string CollationName(const TFldData& f) {
  // The column's own collation comes first, then its loaded domain's; otherwise a phrase naming
  // the set's default, meant only for messages.
  if (!f.Collation.empty()) return f.Collation;
  if (f.FieldType == iftDomain)
    if (const TDmnData* d = f.DmnData(); d && !d->Data()->Collation.empty())
      return d->Data()->Collation;
  return "the default of " + CharSetName(f);
}

void RefuseFieldChange(const TPassContext& aComparer, TTblData* aTable, TFldData* aMaster,
                       TFldData* aTarget, const std::string& aReason) {
  // Records one refusal three ways: a script comment on the target, a warning pointing at that
  // comment and a refusal entry with the reason. No DDL is written.
  TAlter a(aComparer, aTable, aMaster, aTarget);
  const std::string from = aTarget->FieldTypeDef();
  const std::string to = aMaster->FieldTypeDef();
  TStatement* st = a.Comment(aTarget, "Not changed: " + a.Q(a.R) + "." + a.Q(a.N) + " stays " +
                                          from + " instead of " + to + ": " + aReason);
  a.ColumnWarning("DataType conversion refused: " + from + " -> " + to, st);
  aComparer.AddRefusal("COLUMN " + a.R + "." + a.N,
                       "stays " + from + " instead of " + to + ": " + aReason);
}

namespace {
// The characters ALTER COLUMN TYPE asks of a text column that a column of
// f's type becomes (every value it can hold, written out: "must be at least
// 11 characters" for an INTEGER); 0 for a type not measured.
std::int32_t TextWidthOf(const TFldData& f) {
  TDBFieldType type = f.FieldType;
  // A non-zero scale adds one character for the decimal point.
  const std::int32_t point = f.Scale != 0 ? 1 : 0;
  // An exact numeric of unknown storage is sized by precision: up to 4 digits as SMALLINT, up to 9
  // as INTEGER, more as BIGINT. Example: NUMERIC(9,2) becomes INTEGER, which needs 11 + 1 = 12
  // characters.
  if (type == iftNumeric || type == iftDecimal) {
    type = f.NumericFieldType != iftUnknown ? f.NumericFieldType
           : f.Precision <= 4               ? iftSmallInt
           : f.Precision <= 9               ? iftInteger
                                            : iftBigInt;
  }
  // The integer widths hold a minus sign and every digit: 6 for -32768, 11 for -2147483648 and 20
  // for the BIGINT minimum.
  switch (type) {
    case iftSmallInt:
      return 6 + point;
    case iftInteger:
      return 11 + point;
    case iftBigInt:
      return 20 + point;
    case iftFloat:
      return 15;
    case iftDoublePrecision:
    case iftDouble:
      return 24;
    case iftDate:
      return 10;
    case iftTime:
      return 13;
    case iftTimeStamp:
      return 25;
    // Any other type, strings included, yields 0, which never forces a rebuild through this
    // measure.
    default:
      return 0;
  }
}
}  // namespace

// Decides whether turning aTarget into aMaster needs a rebuild (a new column filled from the old
// one) instead of ALTER COLUMN TYPE. The tests run in order and the first that matches decides:
// first identity and unloaded-domain exits, then BLOB, character set and collation rules, and
// finally length and type comparisons of the underlying types.
bool NeedsFieldRebuild(const TPassContext& aComparer, const TFldData* aMaster,
                       const TFldData* aTarget) {
  // A computed column is created again, an identity column keeps its
  // generator: neither is rebuilt.
  if (aMaster->Computed() || aTarget->Computed()) return false;
  // An identity column becomes a plain one (and back) only as a new column.
  if (aMaster->Identity != aTarget->Identity) return true;
  // Two identity columns are never rebuilt here; AlterField handles their differences with SET
  // statements or refusals.
  if (aMaster->Identity || aTarget->Identity) return false;
  // A domain that is not loaded cannot be compared, so no rebuild is asked for.
  if (aMaster->FieldType == iftDomain && !aMaster->DmnData()) return false;
  if (aTarget->FieldType == iftDomain && !aTarget->DmnData()) return false;
  const TFldData* m = TypeData(aMaster);
  const TFldData* t = TypeData(aTarget);
  const bool mBlob = m->FieldType == iftBlob;
  const bool tBlob = t->FieldType == iftBlob;
  // Moving into or out of BLOB always needs a new column. Between two BLOBs, a sub-type change
  // needs one, and so does a segment size change when the master's size is not 0.
  if (mBlob != tBlob) return true;
  if (mBlob && (m->BlobSubType != t->BlobSubType ||
                (m->BlobSegSize != t->BlobSegSize && m->BlobSegSize != 0)))
    return true;
  // A column that held no text keeps CHARACTER SET NONE through ALTER COLUMN
  // TYPE, whatever set the statement names: it gets another one only as a
  // new column.
  if (FldCharsetCompare(aComparer) && aMaster->FieldType != iftDomain && m->IsCharType() &&
      !t->IsCharType() && !upz::SameText(CharSetName(*aMaster), "NONE"))
    return true;
  // With charset comparison on, two text columns whose default sets or collations differ are
  // rebuilt.
  if (FldCharsetCompare(aComparer) && aMaster->IsCharType() && aTarget->IsCharType() &&
      (aMaster->DefaultCharSet() != aTarget->DefaultCharSet() ||
       aMaster->Collation != aTarget->Collation))
    return true;
  // ALTER COLUMN TYPE to a domain gives the column the domain's collation:
  // one of its own comes only with a new column.
  if (FldCharsetCompare(aComparer) && aMaster->FieldType == iftDomain &&
      !aMaster->Collation.empty() && aMaster->FieldTypeDef() != aTarget->FieldTypeDef())
    return true;
  // Matching definitions of the underlying types leave nothing to convert.
  if (m->FieldTypeDef() == t->FieldTypeDef()) return false;
  const std::int32_t LM = StringLength(aMaster);
  const std::int32_t LT = StringLength(aTarget);
  // Shortening a string needs a rebuild, e.g. a VARCHAR(10) master over a VARCHAR(20) target (10 <
  // 20).
  if (LM > 0 && LT > 0 && LM < LT) return true;
  // A number, date or time becomes text in place only in a text wide enough
  // for any value of its type; a narrower one is made anew, from the values
  // the column holds.
  if (LM > 0 && LT == 0 && LM < TextWidthOf(*t)) return true;
  // Otherwise a rebuild is needed when CompareFieldTypes rules out an in-place conversion
  // (negative) or an exact numeric would lose digits.
  return CompareFieldTypes(aMaster, aTarget) < 0 || NumericNarrowed(m, t);
}

// Ranks whether the existing type aTarget can become aMaster in place. It returns 1 for a
// conversion the server makes, 0 for equal types, and -1 for one it cannot make or that would lose
// data; callers treat any negative result as unsafe. Domains are first resolved to their data, and
// an unloaded domain on either side yields 1 at once.
int CompareFieldTypes(const TFldData* aMaster, const TFldData* aTarget) {
  const TFldData* m = aMaster;
  const TFldData* t = aTarget;
  if (m->FieldType == iftDomain) {
    TDmnData* d = m->DmnData();
    if (!d) return 1;
    m = d->Data();
  }
  if (t->FieldType == iftDomain) {
    TDmnData* d = t->DmnData();
    if (!d) return 1;
    t = d->Data();
  }
  int r;
  if (m->FieldType == t->FieldType && m->NumericFieldType == t->NumericFieldType) {
    r = 0;
    // For equal types only string length counts, and CSTRING is not measured. Example: a
    // VARCHAR(10) master over VARCHAR(20) gives -1, while VARCHAR(30) over VARCHAR(20) gives 1.
    if (IsStringType(m->FieldType) && m->FieldType != iftCstring) {
      if (m->CharLength > t->CharLength)
        r = 1;
      else if (m->CharLength < t->CharLength)
        r = -1;
    }
  } else {
    // Different types are judged by the target's storage type. For example, a SMALLINT master over
    // an INTEGER target gives -1, and an INTEGER master over a SMALLINT target gives 1.
    const TDBFieldType mt = StorageType(m);
    const TDBFieldType tt = StorageType(t);
    switch (tt) {
      case iftInteger:
        r = (mt == iftFloat || mt == iftDoublePrecision || mt == iftSmallInt) ? -1 : 1;
        break;
      case iftBigInt:
        r = (mt == iftInteger || mt == iftFloat || mt == iftDoublePrecision || mt == iftSmallInt)
                ? -1
                : 1;
        break;
      case iftSmallInt:
        r = (mt == iftInteger || mt == iftBigInt || mt == iftFloat || mt == iftDoublePrecision)
                ? 1
                : -1;
        break;
      case iftFloat:
        // A FLOAT column converts in place only to DOUBLE PRECISION.
        r = mt == iftDoublePrecision ? 1 : -1;
        break;
      case iftDoublePrecision:
      // Nothing converts a DOUBLE PRECISION or BLOB column in place.
      case iftBlob:
        r = -1;
        break;
      // The server converts no other type to INT128 or DECFLOAT in place
      // ("Conversion from base type INT128 to BIGINT is not supported").
      case iftInt128:
      case iftDecFloat:
        r = -1;
        break;
      case iftChar:
      case iftVarchar:
        // A CHAR or VARCHAR column converts in place only to CHAR or VARCHAR; a number master over
        // text gives -1.
        r = (mt == iftChar || mt == iftVarchar) ? 1 : -1;
        break;
      default:
        // Any other target type, dates and times included, counts as convertible.
        r = 1;
        break;
    }
  }
  // A difference in array bounds overrides every result above with -1.
  if (aMaster->ArrayBoundsDiff(*aTarget)) r = -1;
  return r;
}

// Writes ALTER TABLE ... ALTER COLUMN ... TYPE when the change keeps values. Otherwise it writes
// the statement only as a comment with a refusal, hands the change to the catalogue rewrite, or
// refuses it outright. Paths that do not return early add a warning at the end, which names the
// new type only on the path that formed a statement or an array comment.
void AlterFieldType(const TPassContext& aComparer, TTblData* aTable, TFldData* aMaster,
                    TFldData* aTarget) {
  TAlter a(aComparer, aTable, aMaster, aTarget);
  TFldData* M = aMaster;
  TFldData* T = aTarget;
  // Returns before any warning when the definitions already match.
  if (M->FieldTypeDef() == T->FieldTypeDef()) return;
  const std::int32_t LM = StringLength(M);
  const std::int32_t LT = StringLength(T);
  const std::string S =
      "ALTER TABLE " + a.Q(M->OwnName) + " ALTER COLUMN " + a.Q(a.N) + " TYPE " + M->FieldTypeDef();
  TStatement* st = nullptr;
  bool formed = false;
  // A BLOB on either side is never converted: only the statement as a comment, plus a refusal.
  if (TypeData(M)->FieldType == iftBlob || TypeData(T)->FieldType == iftBlob) {
    st = a.Comment(T, "BLOB-datatype conversion not supported:" + NL + S);
    NotScripted(aComparer, a, T, M, "a BLOB column's type is not converted");
  } else if (LM > 0 && LT > 0 && LM < LT) {
    // With conversion allowed, shortening goes to ConvertFieldBySystemTables, which adds its own
    // warning; otherwise it is refused in a comment.
    if (AllowConversion(aComparer)) {
      ConvertFieldBySystemTables(aComparer, aTable, M, T);
      return;
    }
    st = a.Comment(T, "String-length truncation not supported:" + NL + S);
    NotScripted(aComparer, a, T, M, "shortening the column would cut its values");
  } else if (WritesForFirebird3(aComparer) &&
             (CompareFieldTypes(M, T) < 0 || NumericNarrowed(TypeData(M), TypeData(T)))) {
    // A Firebird 3 server converts only what it can convert without loss.
    RefuseFieldChange(aComparer, aTable, M, T,
                      "the server cannot convert the stored values to the new type; the "
                      "column must be rebuilt to change it");
    return;
  } else {
    // The target's dependants are prepared for dropping before either remaining path changes the
    // type.
    T->DoBeforeDrop();
    // A SMALLINT master over an INTEGER target is rewritten in the catalogue when conversion is
    // allowed, bypassing ALTER COLUMN.
    if (AllowConversion(aComparer) && M->FieldType == iftSmallInt && T->FieldType == iftInteger) {
      ConvertFieldBySystemTables(aComparer, aTable, M, T);
      return;
    }
    formed = true;
    if (M->ArrayBoundsDiff(*T)) {
      st = a.Comment(T, "Array conversion not supported:" + NL + S);
      NotScripted(aComparer, a, T, M, "an array column's bounds are not converted");
    } else
      st = a.Statement(S, M->OwnName);
  }
  // st is null, the comment or the statement; the text ends with " /TABLE(COLUMN)/", in the same
  // form ColumnWarning uses.
  aComparer.AddWarning("DataType conversion: " + T->FieldTypeDef() + " -> " +
                           (formed ? M->FieldTypeDef() : std::string()) + " /" + M->OwnName + "(" +
                           a.N + ")" + "/",
                       st);
}

// Changes a column's type by rewriting catalogue rows. For moves between a domain and a plain type
// it repoints RDB$RELATION_FIELDS.RDB$FIELD_SOURCE; otherwise it updates the column's own
// RDB$FIELDS row (length, type code, precision, scale, sub-type) and RDB$FIELD_DIMENSIONS. Without
// catalogue updates it writes nothing, and only a Firebird 3 script records a refusal, and then
// only for a change that would alter something.
void ConvertFieldBySystemTables(const TPassContext& aComparer, TTblData* aTable, TFldData* aMaster,
                                TFldData* aTarget) {
  TFldData* M = aMaster;
  TFldData* T = aTarget;
  const bool mDomain = M->FieldType == iftDomain;
  const bool tDomain = T->FieldType == iftDomain;
  if (!SystemTableUpdateAllowed(aComparer)) {
    // The 2.5 path would write the catalogue; a Firebird 3 server refuses that,
    // and what reaches here is what ALTER COLUMN cannot do safely.
    const bool wouldChange = mDomain != tDomain || (mDomain && M->DomainName != T->DomainName) ||
                             (!mDomain && !M->Computed() && M->FieldTypeDef() != T->FieldTypeDef());
    if (WritesForFirebird3(aComparer) && wouldChange)
      RefuseFieldChange(aComparer, aTable, M, T,
                        "a Firebird 3 server refuses updates of system tables and ALTER COLUMN "
                        "cannot make this change without losing data; the column must be "
                        "rebuilt to change it");
    return;
  }
  TAlter a(aComparer, aTable, M, T);
  // Master on a domain, target plain: the column's source is pointed straight at the master's
  // domain by name.
  if (mDomain && !tDomain) {
    TStatement* st =
        a.Statement("Update rdb$Relation_Fields set Rdb$Field_Source = " + Lit(M->DomainName) + NL +
                    "WHERE RDB$FIELD_NAME=" + Lit(a.N) + " AND RDB$RELATION_NAME=" + Lit(a.R));
    aComparer.AddWarning("SimpleType > Domain conversion", st);
    a.FlagViews();
    return;
  }
  if (!mDomain && tDomain) {
    // Master plain, target on a domain: a scratch column IBCTEMP with the master's definition is
    // added so the server makes a field source of that type. The column is then pointed at that
    // source and the scratch column is dropped. ADD must come before the UPDATE, which reads
    // IBCTEMP's source, and DROP after it.
    TFldData tmp(M->Objs());
    tmp.Assign(*M);
    tmp.SetObjName("IBCTEMP");
    a.Statement("Alter Table " + a.Q(a.R) + " ADD " + tmp.Def());
    TStatement* st = a.Statement(
        "Update Rdb$Relation_Fields Set Rdb$Field_Source=" + NL +
        "(Select R.Rdb$Field_Source from Rdb$Relation_Fields R" + NL +
        "where R.Rdb$Relation_Name = " + Lit(a.R) + " and R.Rdb$Field_Name='" + "IBCTEMP" + "')" +
        NL + "WHERE RDB$FIELD_NAME=" + Lit(a.N) + " AND RDB$RELATION_NAME=" + Lit(a.R));
    a.Statement("Alter Table " + a.Q(a.R) + " DROP " + "IBCTEMP");
    aComparer.AddWarning("Domain > SimpleType conversion", st);
    a.FlagViews();
    return;
  }
  // Between two domains nothing is rewritten here.
  if (mDomain && tDomain) return;
  if (M->FieldTypeDef() == T->FieldTypeDef() || M->Computed()) return;

  // C is used both as the script comment and as the final warning text.
  const std::string C = "Alter Field: " + a.Q(a.R) + "." + a.Q(a.N) + ": (" + T->TypeDef() +
                        " -> " + M->TypeDef() + ")";
  a.Comment(M, C);
  TStatement* last = nullptr;
  bool flag = false;
  const std::int32_t dialect = aComparer.IBServerOptions().SQLDialect();
  TDBFieldType mt = M->FieldType;
  // In dialect 1 a DATE also holds a time of day, so a DATE master is written with the TIMESTAMP
  // length and code.
  if (mt == iftDate && dialect == 1) mt = iftTimeStamp;
  // A type of fixed size: its byte length and type code in the catalogue,
  // then the statement's tail.
  auto fixedType = [&](int aLength, int aType, const std::string& aTail) {
    return a.Statement("UPDATE RDB$FIELDS SET" + NL +
                       " RDB$FIELD_LENGTH=" + std::to_string(aLength) +
                       ", RDB$FIELD_TYPE=" + std::to_string(aType) + aTail);
  };
  // Each case pairs the type's byte length with the catalogue type code written for that case's
  // type. A case that writes nothing leaves last null.
  switch (mt) {
    case iftDoublePrecision:
      last = fixedType(8, 27, a.TailA());
      break;
    case iftFloat:
      last = fixedType(4, 10, a.TailA() + NL);
      break;
    case iftBigInt:
      last = fixedType(8, 16, a.TailA());
      break;
    case iftInteger:
      last = fixedType(4, 8, a.TailB());
      flag = true;
      break;
    case iftSmallInt:
      last = fixedType(2, 7, a.TailA());
      flag = true;
      break;
    case iftVarchar:
    case iftChar:
      // With a FieldLength of 0 no statement is written, last stays null and this case flags no
      // views.
      if (M->FieldLength != 0) {
        last = a.Statement(
            "UPDATE RDB$FIELDS SET" + NL + " RDB$FIELD_LENGTH=" + std::to_string(M->FieldLength) +
            "," + " RDB$CHARACTER_LENGTH=" + std::to_string(M->CharLength) + "," + NL +
            (mt == iftVarchar ? " RDB$FIELD_TYPE=37" : " RDB$FIELD_TYPE=14") + a.TailA() + NL);
        flag = true;
      }
      break;
    case iftBlob:
      last =
          a.Statement("UPDATE RDB$FIELDS" + NL + " SET RDB$FIELD_LENGTH=8," + NL +
                      " RDB$FIELD_TYPE=261, RDB$FIELD_SUB_TYPE=" + std::to_string(M->BlobSubType) +
                      a.TailA() + NL);
      flag = true;
      break;
    case iftDate:
    case iftTime:
    case iftTimeStamp: {
      // DATE and TIME are written with 4 bytes and TIMESTAMP with 8.
      const int len = mt == iftTimeStamp ? 8 : 4;
      const int code = mt == iftDate ? 12 : (mt == iftTime ? 13 : 35);
      last = a.Statement("UPDATE RDB$FIELDS" + NL + " SET RDB$FIELD_LENGTH=" + std::to_string(len) +
                         "," + NL + "  RDB$FIELD_TYPE = " + std::to_string(code) + a.TailC());
      flag = true;
      break;
    }
    case iftNumeric:
    case iftDecimal: {
      int code, len;
      // Storage follows precision: up to 4 digits takes 2 bytes, up to 9 takes 4, and more takes
      // 8. For 8 bytes the code depends on the target's ODS, and the ODS 10 code is also used when
      // no target objects are loaded.
      if (M->Precision <= 4) {
        code = 7;
        len = 2;
      } else if (M->Precision <= 9) {
        code = 8;
        len = 4;
      } else {
        const TCustomObjs* t = aComparer.TgtObjs();
        code = !t || t->IBServerOptions().ODS_GE10() ? 16 : 27;
        len = 8;
      }
      // Scale is stored negated, so a scale of 2 is written as RDB$FIELD_SCALE=-2; the sub-type is
      // 1 for NUMERIC and 2 for DECIMAL.
      last = a.Statement("UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=" + std::to_string(len) +
                         ", RDB$FIELD_TYPE=" + std::to_string(code) + "," + NL +
                         "RDB$CHARACTER_LENGTH=0, " +
                         "RDB$FIELD_PRECISION=" + std::to_string(M->Precision) + ", " +
                         "RDB$FIELD_SCALE=" + std::to_string(-M->Scale) + ", " +
                         "RDB$FIELD_SUB_TYPE=" + (mt == iftNumeric ? "1" : "2") + a.TailB());
      break;
    }
    default:
      break;
  }
  if (flag) a.FlagViews();
  const bool numM = M->FieldType == iftNumeric || M->FieldType == iftDecimal;
  const bool numT = T->FieldType == iftNumeric || T->FieldType == iftDecimal;
  // When both sides are exact numerics, a scale or precision difference is also written as a
  // separate update through TailC.
  if (numM && numT) {
    if (M->Scale != T->Scale) {
      last = a.Statement("UPDATE RDB$FIELDS SET RDB$FIELD_SCALE = " + std::to_string(-M->Scale) +
                         a.TailC());
      a.FlagViews();
    }
    if (M->Precision != T->Precision)
      last = a.Statement("UPDATE RDB$FIELDS SET RDB$FIELD_PRECISION = " +
                         std::to_string(M->Precision) + a.TailC());
  }
  if (M->ArrayBoundsDiff(*T)) {
    // With the same number of dimensions, each dimension whose bounds differ gets its own update,
    // addressed by the loop index i (from 0) as rdb$dimension.
    if (M->ArrayBounds.size() == T->ArrayBounds.size()) {
      for (size_t i = 0; i < M->ArrayBounds.size(); ++i) {
        const TDbArrayBound& b = M->ArrayBounds[i];
        if (b == T->ArrayBounds[i]) continue;
        last = a.Statement(
            "update rdb$field_dimensions set rdb$lower_bound = " + std::to_string(b.LowerBound) +
            ", rdb$upper_bound = " + std::to_string(b.UpperBound) + NL +
            "where rdb$field_name = (select rdb$field_source from "
            "rdb$relation_fields" +
            NL + "where rdb$relation_name = " + Lit(a.R) + " and rdb$field_name = " + Lit(a.N) +
            ")" + NL + "and rdb$dimension = " + std::to_string(i));
      }
    } else {
      // A different number of dimensions is not rewritten: only a comment and a refusal.
      a.Comment(T, "Array conversion - not supported: " + a.Q(M->OwnName) + "(" + a.Q(a.N) + ")");
      NotScripted(aComparer, a, T, M, "an array column's dimensions are not converted");
    }
  }
  // last is the most recent statement written, or null if none; the warning is added either way,
  // but views are flagged only after a statement.
  aComparer.AddWarning(C, last);
  if (last) a.FlagViews();
}

// Writes the changes that turn the existing column aTarget into aMaster, in a fixed order: a
// BOOLEAN change, identity settings, a Firebird 3 rebuild, then numbered steps for type,
// collation, BLOB, nullability, the NOT NULL constraint name, default and domain. The first and
// third can return early. aAdded is only ever set to true here, by the rebuild, identity,
// computed, length and nullability steps.
void AlterField(const TPassContext& aComparer, TTblData* aTable, TFldData* aMaster, bool& aAdded,
                TFldData* aTarget) {
  TAlter a(aComparer, aTable, aMaster, aTarget);
  TFldData* M = aMaster;
  TFldData* T = aTarget;
  // The server capabilities are read once; stua and fb3 then choose, step by step, between
  // catalogue rewrites, ALTER statements and refusals.
  const bool allowConv = AllowConversion(aComparer);
  const bool stua = SystemTableUpdateAllowed(aComparer);
  const bool fb3 = WritesForFirebird3(aComparer);
  const bool mDomain = M->FieldType == iftDomain;
  const bool tDomain = T->FieldType == iftDomain;

  // No server converts another type to BOOLEAN or back in place, and the
  // values have no common form: the change is refused.
  // A column of a domain whose change is refused keeps its type; one of a
  // domain made again is rebuilt into it.
  const TDmnData* mDmn = mDomain ? M->DmnData() : nullptr;
  // Domain names are compared ignoring case for these flags.
  const bool sameDomain = mDomain && tDomain && upz::SameText(M->DomainName, T->DomainName);
  const bool domainRefused = sameDomain && mDmn && mDmn->ChangeRefused;
  const bool domainRemade = sameDomain && mDmn && mDmn->Remade;
  const bool mBoolean = TypeData(M)->FieldType == iftBoolean;
  // Entered when exactly one side is BOOLEAN, e.g. a BOOLEAN master over a SMALLINT target or the
  // reverse. A refused domain skips this, so its column keeps its type.
  if (!domainRefused && mBoolean != (TypeData(T)->FieldType == iftBoolean)) {
    // A BOOLEAN master needs Firebird 3; when RequireFb3 declines, nothing else about the column
    // is changed.
    if (mBoolean && !aComparer.RequireFb3("COLUMN " + a.R + "." + a.N, "BOOLEAN")) return;
    // A column without a value holds nothing to convert: it is rebuilt.
    const TColumnFit fit = fb3 && !stua ? CheckColumnFit(aComparer, M, T) : TColumnFit{};
    // When the fit fails, the refusal gives a fixed reason; otherwise fit.Rows is handed to
    // RebuildField.
    if (!fit.Fits()) {
      RefuseFieldChange(aComparer, aTable, M, T,
                        "the server converts no other type to or from BOOLEAN");
      return;
    }
    a.Comment(M, "Rebuild Field: " + a.Q(a.R) + "." + a.Q(a.N) + ": (" + T->FieldTypeDef() +
                     " -> " + M->FieldTypeDef() + ")...");
    aAdded = true;
    RebuildField(aComparer, aTable, M, T, fit.Rows);
    a.ColumnWarning(
        "DataType conversion by rebuild: " + T->FieldTypeDef() + " -> " + M->FieldTypeDef(),
        nullptr);
    return;
  }
  // Before Firebird 3 the column stays plain (and says so); its other
  // differences are changed as usual.
  if (M->Identity && !T->Identity) aComparer.RequireFb3("COLUMN " + a.R + "." + a.N, "identity");
  // The start value of an identity column is fixed when the column is made;
  // restarting its generator would hand out the stored rows' keys again.
  if (M->Identity && T->Identity && M->IdentityStart != T->IdentityStart) {
    // An empty start value is shown as 0.
    auto start = [](const TFldData* f) {
      return f->IdentityStart.empty() ? std::string("0") : f->IdentityStart;
    };
    // Only recorded: no statement is written, and the later steps still run.
    aComparer.AddRefusal("COLUMN " + a.R + "." + a.N,
                         "keeps START WITH " + start(T) + " instead of " + start(M) +
                             ": the server cannot change the start of an identity column, and "
                             "its generator goes on from the stored rows");
  }

  // Firebird 4 changes how an identity column generates in place.
  if (M->Identity && T->Identity) {
    const std::string column = "COLUMN " + a.R + "." + a.N;
    const std::string alter = "ALTER TABLE " + a.Q(a.R) + " ALTER COLUMN " + a.Q(a.N) + " SET ";
    // Each difference is written only when RequireFirebird accepts version 4; both may be written,
    // each with its own comment.
    if (M->IdentityAlways != T->IdentityAlways &&
        aComparer.RequireFirebird(4, column, "GENERATED ALWAYS")) {
      a.Comment(M, "Alter Field (Identity)...");
      aAdded = true;
      a.Statement(alter + (M->IdentityAlways ? "GENERATED ALWAYS" : "GENERATED BY DEFAULT"));
    }
    if (M->IdentityIncrement != T->IdentityIncrement &&
        aComparer.RequireFirebird(4, column, "identity INCREMENT BY")) {
      a.Comment(M, "Alter Field (Identity)...");
      aAdded = true;
      // An empty increment is written as 1.
      a.Statement(alter + "INCREMENT BY " +
                  (M->IdentityIncrement.empty() ? std::string("1") : M->IdentityIncrement));
    }
  }

  // A Firebird 3 server changes what ALTER COLUMN cannot by a rebuild of the
  // column, when every stored value fits the new type; otherwise the change
  // is refused with the number of values that do not fit.
  if (fb3 && !stua && !domainRefused && (domainRemade || NeedsFieldRebuild(aComparer, M, T))) {
    const TColumnFit fit = CheckColumnFit(aComparer, M, T);
    // An identity master over a table that holds rows is refused as a hazard that carries the row
    // count, e.g. "(3 rows)". fit.Checked keeps an unchecked fit from triggering this.
    if (M->Identity && fit.Checked && fit.Rows > 0) {
      // The new identity column would be NOT NULL over rows without values:
      // the server refuses to add it, and nothing can fill it first.
      aComparer.AddRefusal("COLUMN " + a.R + "." + a.N,
                           "stays without identity: a Firebird 3 server cannot add an identity "
                           "column to a table that holds rows (" +
                               std::to_string(fit.Rows) + (fit.Rows == 1 ? " row)" : " rows)"),
                           TRefusalKind::Hazard, fit.Rows);
      return;
    }
    if (fit.Fits()) {
      // The type text includes IDENTITY, so an identity-only change reads e.g. "INTEGER -> INTEGER
      // IDENTITY".
      auto type = [](const TFldData* f) {
        return f->FieldTypeDef() + (f->Identity ? " IDENTITY" : "");
      };
      a.Comment(M, "Rebuild Field: " + a.Q(a.R) + "." + a.Q(a.N) + ": (" + type(T) + " -> " +
                       type(M) + ")...");
      aAdded = true;
      RebuildField(aComparer, aTable, M, T, fit.Rows);
      a.ColumnWarning(
          "DataType conversion by rebuild: " + T->FieldTypeDef() + " -> " + M->FieldTypeDef(),
          nullptr);
    } else {
      RefuseFieldChange(aComparer, aTable, M, T, fit.Describe());
    }
    return;
  }

  // 1. Type.
  if (domainRefused) {
    // Said by the domain's refusal.
  } else if (M->FieldTypeDef() == T->FieldTypeDef() || M->Computed() || mDomain) {
    // Every domain-based master reaches this branch. Only a swap to another domain acts on it
    // here, because the length and charset tests below check the master's own type, which is
    // iftDomain for such a column.
    if (mDomain && tDomain && M->DomainName != T->DomainName) {
      // The catalogue swap is used before InterBase 6 or when conversion is allowed, and only with
      // catalogue updates; otherwise AlterFieldType handles it.
      if ((BeforeIB6(aComparer) || allowConv) && stua) {
        TStatement* st = a.Statement(
            "UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_SOURCE=" + Lit(M->DomainName) +
            " WHERE RDB$FIELD_NAME=" + Lit(a.N) + " AND RDB$RELATION_NAME=" + Lit(a.R) + NL);
        aComparer.AddWarning("DataType conversion: replace DOMAIN /" + a.R + " (" + a.N + ")/", st);
      } else {
        AlterFieldType(aComparer, aTable, M, T);
      }
      a.FlagViews();
    } else if (M->Computed() && M->FieldTypeDef() != T->FieldTypeDef()) {
      // A computed column whose expression type changed is dropped with its dependants and made
      // again.
      a.Comment(M, "Alter Field (Computed)...");
      aAdded = true;
      // Flagged first: a view the column's own cascade makes again is made
      // over the new column already.
      a.FlagViews();
      T->DropDependDef();
      M->SetObjCreated(false);
      M->CreateDependDef();
    } else if (M->CharLength != T->CharLength && !M->Computed() &&
               (M->FieldType == iftChar || M->FieldType == iftVarchar ||
                M->FieldType == iftCstring) &&
               T->FieldType == M->FieldType) {
      // Reached only for strings of the same type that differ in length, e.g. "from 20 to 40".
      a.Comment(M, "Alter Field (Length): from " + std::to_string(T->CharLength) + " to " +
                       std::to_string(M->CharLength) + "...");
      aAdded = true;
      // From InterBase 6 on, ALTER COLUMN TYPE does this. Earlier servers need the catalogue, and
      // without catalogue updates only the comment is written.
      if (!BeforeIB6(aComparer)) {
        AlterFieldType(aComparer, aTable, M, T);
      } else if (stua) {
        TStatement* st =
            a.Statement("UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=" + std::to_string(M->FieldLength) +
                        ", " + "RDB$CHARACTER_LENGTH=" + std::to_string(M->CharLength) + NL +
                        "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" +
                        NL + "  WHERE RDB$RELATION_NAME=" + Lit(a.R) +
                        " AND  RDB$FIELD_NAME=" + Lit(a.N) + ")" + NL);
        aComparer.AddWarning("DataType conversion: field LENGTH change /" + a.R + "(" + a.N + ")" +
                                 "/" + " from " + std::to_string(T->CharLength) + " to " +
                                 std::to_string(M->CharLength),
                             st);
      }
      a.FlagViews();
    } else if (FldCharsetCompare(aComparer) && !upz::SameText(CharSetName(*M), CharSetName(*T)) &&
               (M->FieldType == iftChar || M->FieldType == iftVarchar || M->FieldType == iftBlob ||
                M->FieldType == iftCstring)) {
      // With catalogue updates CharsetStep rewrites the set. A Firebird 3 script refuses the
      // change and adds a refusal entry naming both sets. Any other case writes nothing.
      if (stua)
        CharsetStep(a);
      else if (fb3) {
        RefuseFieldChange(aComparer, aTable, M, T,
                          "a Firebird 3 server cannot change the character set of a column "
                          "without rebuilding it");
        aComparer.AddRefusal("COLUMN " + a.R + "." + a.N,
                             "character set " + CharSetName(*T) + " not changed to " +
                                 CharSetName(*M) + ": the server cannot change it in place");
      }
    }
  } else {
    // FLOAT or DOUBLE against TIMESTAMP always goes to the catalogue path, which skips or refuses
    // the change when catalogue updates are not allowed.
    const bool floatVsStamp = (IsFloatType(M->FieldType) && T->FieldType == iftTimeStamp) ||
                              (IsFloatType(T->FieldType) && M->FieldType == iftTimeStamp);
    const bool blob = TypeData(M)->FieldType == iftBlob || TypeData(T)->FieldType == iftBlob;
    if (blob && !BeforeIB6(aComparer)) {
      // Rewriting the catalogue between a BLOB and another type would make the
      // stored blob ids read as values: only the comment and warning.
      AlterFieldType(aComparer, aTable, M, T);
    } else if (BeforeIB6(aComparer)) {
      // Before InterBase 6 only the catalogue is used, and only when conversion is allowed or
      // CompareFieldTypes finds the change safe.
      if (allowConv || CompareFieldTypes(M, T) >= 0)
        ConvertFieldBySystemTables(aComparer, aTable, M, T);
    } else if (floatVsStamp) {
      ConvertFieldBySystemTables(aComparer, aTable, M, T);
    } else if (allowConv) {
      // With conversion allowed, an unsafe change (negative result) goes through the catalogue and
      // a safe one through ALTER COLUMN TYPE.
      if (CompareFieldTypes(M, T) < 0)
        ConvertFieldBySystemTables(aComparer, aTable, M, T);
      else
        AlterFieldType(aComparer, aTable, M, T);
    } else if (CompareFieldTypes(M, T) >= 0) {
      AlterFieldType(aComparer, aTable, M, T);
    } else {
      // Neither allowed nor safe: a comment and a refusal only.
      a.Comment(T, "WARNING:" + NL + "Cannot perform safe conversion of " + a.Q(M->OwnName) + "." +
                       a.Q(a.N) + " datatype from " + T->FieldTypeDef() + " to " +
                       M->FieldTypeDef());
      NotScripted(aComparer, a, T, M, "the values cannot be converted safely");
    }
  }

  // 2. Collation.
  if (FldCharsetCompare(aComparer) && M->Collation != T->Collation && !M->Computed() &&
      M->IsCharType()) {
    // The new collation is looked up by name within the master's default set; an empty master
    // collation is cleared to NULL.
    if (stua) {
      TStatement* st;
      if (!M->Collation.empty()) {
        st = a.Statement("UPDATE RDB$RELATION_FIELDS SET RDB$Collation_ID =" + NL +
                         "(Select C.Rdb$Collation_ID from Rdb$Collations C" + NL +
                         "where C.Rdb$Collation_Name=" + Lit(M->Collation) + NL +
                         " and C.Rdb$Character_Set_ID = (select Rdb$Character_Set_ID from "
                         "Rdb$character_Sets where Rdb$character_set_name = " +
                         Lit(M->DefaultCharSet()) + ")" + ")" + NL + "  WHERE RDB$FIELD_NAME=" +
                         Lit(a.N) + " AND RDB$RELATION_NAME=" + Lit(a.R) + NL);
        a.ColumnWarning("DataType conversion: Collation difference (replace)", st);
      } else {
        st = a.Statement("UPDATE RDB$RELATION_FIELDS SET RDB$Collation_ID = Null" + NL +
                         "  WHERE RDB$FIELD_NAME=" + Lit(a.N) +
                         " AND RDB$RELATION_NAME=" + Lit(a.R) + NL);
        a.ColumnWarning("DataType conversion: Collation difference (clear)", st);
      }
      a.FlagViews();
    } else if (fb3) {
      // As for the character set: a refusal, plus an entry that names both collations.
      RefuseFieldChange(aComparer, aTable, M, T,
                        "a Firebird 3 server cannot change the collation of a column without "
                        "rebuilding it");
      // A second TAlter used only to read R and N; it writes nothing.
      TAlter r(aComparer, aTable, M, T);
      aComparer.AddRefusal("COLUMN " + r.R + "." + r.N,
                           "collation " + CollationName(*T) + " not changed to " +
                               CollationName(*M) + ": the server cannot change it in place");
    }
  }

  // 3 and 4. BLOB sub-type and segment size.
  if (M->FieldType == iftBlob && T->FieldType == iftBlob) {
    // The WHERE that picks the column's own RDB$FIELDS row, shared by both updates.
    const std::string where =
        NL + "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + NL +
        "  WHERE RDB$FIELD_NAME=" + Lit(a.N) + " AND RDB$RELATION_NAME=" + Lit(a.R) + ")" + NL;
    const bool subType = M->BlobSubType != T->BlobSubType;
    // A master segment size of 0 is not compared, so an unset size never overrides the target's.
    const bool segment = M->BlobSegSize != T->BlobSegSize && M->BlobSegSize != 0;
    if (stua) {
      if (subType)
        a.ColumnWarning("DataType conversion: Blob SUB_TYPE",
                        a.Statement("UPDATE RDB$FIELDS SET RDB$FIELD_SUB_TYPE = " +
                                    std::to_string(M->BlobSubType) + where));
      if (segment)
        a.ColumnWarning("DataType conversion: Blob SEGMENT_SIZE",
                        a.Statement("UPDATE RDB$FIELDS SET RDB$SEGMENT_LENGTH = " +
                                    std::to_string(M->BlobSegSize) + where));
    } else if (fb3 && (subType || segment)) {
      RefuseFieldChange(aComparer, aTable, M, T,
                        "a Firebird 3 server cannot change the sub-type or segment size of a "
                        "BLOB column without rebuilding it");
    }
  }

  // 5. Two columns of unknown type on different domains.
  if (M->FieldType == iftUnknown && T->FieldType == iftUnknown && M->DomainName != T->DomainName)
    aComparer.AddWarning(
        "-- Table: " + a.R + " Field: " + a.N + " [Domain-defined Field's difference]", nullptr);

  // 6. NOT NULL.
  if (M->Nullable != T->Nullable && !M->Computed()) {
    // The comment is written before either path is chosen.
    a.Comment(M, "Alter Field (Null / Not Null)...");
    if (stua) {
      aAdded = true;
      // RDB$NULL_FLAG 1 marks the column NOT NULL, and NULL clears the mark.
      TStatement* st = a.Statement("UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = " +
                                   std::string(M->Nullable ? "NULL" : "1") +
                                   " WHERE RDB$FIELD_NAME=" + Lit(a.N) +
                                   " AND RDB$RELATION_NAME=" + Lit(a.R) + NL);
      if (!M->Nullable) a.SetsNotNull(st);
      a.ColumnWarning("DataType conversion: Nullable difference", st);
    } else if (fb3) {
      // The server checks the stored rows: a column holding NULLs makes the
      // statement fail and nothing changes.
      aAdded = true;
      TStatement* st = a.Statement("ALTER TABLE " + a.Q(a.R) + " ALTER COLUMN " + a.Q(a.N) +
                                   (M->Nullable ? " DROP NOT NULL" : " SET NOT NULL"));
      if (!M->Nullable) a.SetsNotNull(st);
    }
  }

  // 6b. The name of a NOT NULL constraint. The server names one only when
  // the column is made; a name the master lacks goes with its constraint.
  if (!M->Nullable && !T->Nullable && !M->Computed() && M->NotNullName != T->NotNullName) {
    // An existing constraint cannot take the master's name, so the difference is only recorded.
    if (!M->NotNullName.empty()) {
      aComparer.AddRefusal(
          "COLUMN " + a.R + "." + a.N,
          "keeps its NOT NULL constraint " +
              (T->NotNullName.empty() ? std::string("unnamed") : "named " + T->NotNullName.str()) +
              " instead of one named " + M->NotNullName.str() +
              ": the server names a NOT NULL constraint only when the column "
              "is made");
    } else if (fb3) {
      // For a master without a name over a named target, the named constraint is dropped and NOT
      // NULL is set again without a name. SetsNotNull puts the NULL check on the second statement.
      a.Comment(M, "Alter Field (Null / Not Null)...");
      aAdded = true;
      a.Statement("ALTER TABLE " + a.Q(a.R) + " DROP CONSTRAINT " + a.Q(T->NotNullName));
      a.SetsNotNull(
          a.Statement("ALTER TABLE " + a.Q(a.R) + " ALTER COLUMN " + a.Q(a.N) + " SET NOT NULL"));
    }
  } else if (M->Nullable != T->Nullable && !M->Nullable && !M->NotNullName.empty() &&
             !M->Computed()) {
    // The NOT NULL added in step 6 carries no name; this records that the master's name is lost.
    aComparer.AddRefusal("COLUMN " + a.R + "." + a.N,
                         "gets an unnamed NOT NULL constraint instead of one named " +
                             M->NotNullName.str() +
                             ": the server names a NOT NULL constraint only when the column "
                             "is made");
  }

  // 7. Default.
  if (M->DefValue() != T->DefValue() && !M->Computed()) DefaultStep(a);

  // 8. Domain to plain type or plain type to domain.
  if (mDomain != tDomain && mDomain) {
    // A master domain that is not loaded is skipped.
    if (TDmnData* d = M->DmnData()) {
      // The domain's own data is ranked against the plain target; a negative result means the
      // change is unsafe.
      const int cmp = CompareFieldTypes(d->Data(), T);
      if (allowConv) {
        // With conversion allowed, servers before InterBase 6 always use the catalogue.
        if (cmp < 0 || BeforeIB6(aComparer))
          ConvertFieldBySystemTables(aComparer, aTable, M, T);
        else
          AlterFieldType(aComparer, aTable, M, T);
      } else if (cmp < 0) {
        // Unsafe and not allowed: the statement appears only as a comment.
        a.Comment(T, "DataType conversion not supported: " + NL + "ALTER TABLE " + a.Q(a.R) +
                         " ALTER COLUMN " + a.Q(a.N) + " TYPE " + M->FieldTypeDef());
      } else if (BeforeIB6(aComparer)) {
        ConvertFieldBySystemTables(aComparer, aTable, M, T);
      } else {
        AlterFieldType(aComparer, aTable, M, T);
      }
    }
  }
}
