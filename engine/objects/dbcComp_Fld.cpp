#include "engine/objects/dbcComp_Fld.h"

#include <array>

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcUseKindRules.h"
#include "platform/StrUtils.h"

// ---------------------------------------------------------------------------
// Type names.

namespace {

constexpr std::array<std::string_view, 97> kFieldTypeNames = {
    "? DataType",
    "INTEGER",
    "BIGINT",
    "FLOAT",
    "DOUBLE PRECISION",
    "FLOAT4",
    "FLOAT8",
    "TINYINT",
    "REAL",
    "DOUBLE",
    "NUMBER",
    "LONG",
    "LONG RAW",
    "VARCHAR",
    "CHAR",
    "LONG VARCHAR",
    "VARCHAR2",
    "DATE",
    "TIME",
    "TIMESTAMP",
    "TIMETZ",
    "TIMESTAMPTZ",
    "SMALLDATETIME",
    "GRAPHIC",
    "VARGRAPHIC",
    "Geometry",
    "Point",
    "Curve",
    "LineString",
    "Surface",
    "Polygon",
    "GeometryCollection",
    "MultiPoint",
    "MultiCurve",
    "MultiLineString",
    "MultiSurface",
    "MultiPolygon",
    "BLOB",
    "CLOB",
    "DBCLOB",
    "BINARY",
    "LONG BINARY",
    "NUMERIC",
    "DECIMAL",
    "TEXT",
    "NCHAR",
    "NVARCHAR",
    "NVARCHAR2",
    "NTEXT",
    "NCLOB",
    "SMALLINT",
    "QUAD",
    "CSTRING",
    "NATIONAL CHAR",
    "RAW",
    "ROWID",
    "UROWID",
    "MEDIUMINT",
    "YEAR",
    "DATETIME",
    "TINYBLOB",
    "MEDIUMBLOB",
    "LONGBLOB",
    "TINYTEXT",
    "MEDIUMTEXT",
    "LONGTEXT",
    "ENUM",
    "SET",
    "BIT",
    "VARBIT",
    "MONEY",
    "SMALLMONEY",
    "GUID",
    "VARBINARY",
    "IMAGE",
    "BFILE",
    "UNIQUEIDENTIFIER",
    "SYSNAME",
    "SQL_VARIANT",
    "CURSOR",
    "CURSOR VARYING",
    "TABLE",
    "XML",
    "INTERVAL YEAR TO MONTH",
    "INTERVAL DAY TO SECOND",
    "SERIAL",
    "BIGSERIAL",
    "BYTEA",
    "INTERVAL",
    "INT2",
    "INT4",
    "INT8",
    "OID",
    "BOOLEAN",
    "INT128",
    "DECFLOAT",
    "",
};
static_assert(kFieldTypeNames.size() == static_cast<size_t>(iftDomain) + 1);
static_assert(TEnumNames<TDBFieldType>::names.size() == kFieldTypeNames.size());

}  // namespace

std::string_view FieldTypeName(TDBFieldType aType) {
  auto i = static_cast<size_t>(aType);
  return i < kFieldTypeNames.size() ? kFieldTypeNames[i] : kFieldTypeNames[0];
}

// ---------------------------------------------------------------------------
// TFldData: the type.

namespace {

// SQL dialect and database character set of an object's structure; dialect 3
// and no character set without one.
int SqlDialectOf(const TDbObj& o) {
  const TIBServerOptions* so = o.IBserverOptions();
  return so ? so->SQLDialect() : 3;
}

std::string DBCharSetOf(const TDbObj& o) {
  const TIBServerOptions* so = o.IBserverOptions();
  return so ? so->DBCharSet() : std::string();
}

bool FldCharsetCompareOf(const TDbObj& o) {
  const TIBServerOptions* so = o.IBserverOptions();
  return so && so->IBCompareOptions().FldCharsetCompare();
}

}  // namespace

TFldData::TFldData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  BecomeKind(*this, dboField, TKindClass::Field);
}

std::string TFldData::GetCaption() const {
  return ObjName();
}

std::string TFldData::Def() const {
  if (ObjName().empty()) return TypeDef();
  return QuoteIdent(ObjName()) + " " + TypeDef();
}

TDBFieldType TFldData::FldTypeFromIbType(std::int32_t IbType) const {
  switch (IbType) {
    case 7:
      return iftSmallInt;
    case 8:
      return iftInteger;
    case 9:
      return iftQuad;
    case 10:
      return iftFloat;
    case 12:
      return iftDate;
    case 13:
      return iftTime;
    case 14:
      return iftChar;
    case 16:
      return iftBigInt;
    case 17:
    case 23:
      return iftBoolean;
    case 24:
    case 25:
      return iftDecFloat;
    case 26:
      return iftInt128;
    case 28:
      return iftTimeTZ;
    case 29:
      return iftTimeStampTZ;
    case 27:
      return iftDoublePrecision;
    case 35:
      return SqlDialectOf(*this) == 3 ? iftTimeStamp : iftDate;
    case 37:
      return iftVarchar;
    case 40:
      return iftCstring;
    case 261:
      return iftBlob;
    default:
      return iftUnknown;
  }
}

bool TFldData::IsProcParam() const {
  if (ObjType() == dboParam) return true;
  const TRoutineKind kind = OwnObj ? OwnObj->RoutineKind() : TRoutineKind::None;
  return kind == TRoutineKind::Procedure || kind == TRoutineKind::Function;
}

bool TFldData::IsFuncArg() const {
  return OwnObj && OwnObj->RoutineKind() == TRoutineKind::External;
}

std::string TFldData::FieldTypeDef() const {
  if (FncParameter != 0) return "PARAMETER " + std::to_string(FncParameter);
  if (FieldType == iftDomain) {
    std::string r = TypeOf ? "TYPE OF " : "";
    if (!TypeOfTbl.empty() && !TypeOfFld.empty())
      return r + "COLUMN " + QuoteIdent(TypeOfTbl) + "." + QuoteIdent(TypeOfFld);
    return r + QuoteIdent(DomainName);
  }
  if (Computed()) {
    // The type the server keeps for the column, declared or taken from the
    // expression, as isql writes it: a column made with it gets the same.
    // A collation other than its set's comes only from the expression (the
    // server takes no COLLATE before COMPUTED BY): such a column is written
    // without a type, as it was made.
    if (FieldType == iftUnknown || FieldType == iftDomain ||
        (FldCharsetCompareOf(*this) && !Collation.empty()))
      return "COMPUTED BY " + Body();
    TFldData bare(Objs());
    bare.Assign(*this);
    bare.SetBody("");
    bare.SystemDomain = "";
    std::string r = bare.FieldTypeDef();
    // A BLOB taken from the expression has no segment size; one declared
    // without a size has 80.
    if (FieldType == iftBlob && BlobSegSize == 0) r += " SEGMENT SIZE 0";
    if (FldCharsetCompareOf(*this) && IsCharType() && !CharSet.empty() &&
        !upz::SameText(CharSet, DBCharSetOf(*this)))
      r += " CHARACTER SET " + CharSet;
    return r + " COMPUTED BY " + Body();
  }
  if (!SystemDomain.empty()) return QuoteIdent(SystemDomain);
  if (SqlDialectOf(*this) != 3 && (FieldType == iftTime || FieldType == iftTimeStamp))
    return "DATE";

  std::string r(FieldTypeName(FieldType));
  if (IsBinary()) r = FieldType == iftChar ? "BINARY" : "VARBINARY";
  switch (FieldType) {
    case iftTimeTZ:
      r = "TIME WITH TIME ZONE";
      break;
    case iftTimeStampTZ:
      r = "TIMESTAMP WITH TIME ZONE";
      break;
    case iftDecFloat:
      r += "(" + std::to_string(Precision == 16 ? 16 : 34) + ")";
      break;
    case iftChar:
    case iftNChar:
      if (CharLength > 1) r += "(" + std::to_string(CharLength) + ")";
      break;
    case iftVarchar:
    case iftNVarChar:
    case iftCstring:
      if (CharLength > 0) r += "(" + std::to_string(CharLength) + ")";
      break;
    default:
      break;
  }
  // Precision and scale belong to the type name, before any array dimensions:
  // the server reads NUMERIC(15,2) [1:3], not NUMERIC [1:3](15,2).
  if ((FieldType == iftNumber || FieldType == iftNumeric || FieldType == iftDecimal) &&
      Precision != 0) {
    r += "(" + std::to_string(Precision);
    if (Scale != 0) r += "," + std::to_string(Scale);
    r += ")";
  }
  if (!ArrayBounds.empty()) {
    r += " [";
    for (size_t i = 0; i < ArrayBounds.size(); ++i) {
      if (i > 0) r += ", ";
      r += std::to_string(ArrayBounds[i].LowerBound) + ":" +
           std::to_string(ArrayBounds[i].UpperBound);
    }
    r += "]";
  }
  if (FieldType == iftBlob) {
    if (BlobSubType != 0) r += " SUB_TYPE " + std::to_string(BlobSubType);
    if (BlobSegSize != 0 && BlobSegSize != 80 && !IsFuncArg())
      r += " SEGMENT SIZE " + std::to_string(BlobSegSize);
  }
  return r;
}

std::string TFldData::StoredDef() const {
  if (ObjName().empty()) return TypeDef(true);
  return QuoteIdent(ObjName()) + " " + TypeDef(true);
}

std::string TFldData::DefaultClause() const {
  const std::string def = DefValue();
  if (def.empty()) return {};
  const bool param = IsProcParam();
  if (!DefSource.empty() && DefSourceOf == FDefValue && def == FDefValue &&
      (upz::StartsText(DefSource, "DEFAULT") || (param && DefSource.front() == '=')))
    return WithLineCommentClosed(DefSource);
  return (param ? "= " : "DEFAULT ") + def;
}

std::string TFldData::CheckClause() const {
  if (CheckDef.empty()) return {};
  if (CheckSourceOf == CheckDef && upz::StartsText(CheckSource, "CHECK"))
    return WithLineCommentClosed(CheckSource);
  return "CHECK" + CheckDef;
}

std::string TFldData::TypeDef(bool aAsStored) const {
  std::string r = FieldTypeDef();
  if (FncParameter != 0) return r;
  if (FncByDescriptor) r += " BY DESCRIPTOR";
  if (FncByValue) r += " BY VALUE";
  // A routine's parameter in a set other than the database's keeps it even
  // where sets are not compared: its ALTER writes the whole header, and a set
  // left out there becomes the database's.
  const std::string dbSet = DBCharSetOf(*this);
  const bool ownSet = IsProcParam() && !CharSet.empty() &&
                      !upz::SameText(CharSet, dbSet.empty() ? std::string("NONE") : dbSet);
  const bool charsetCompare = FldCharsetCompareOf(*this) || ownSet;
  // A parameter of TYPE OF COLUMN T.C takes the column's set with its type.
  if (charsetCompare && !CharSet.empty() && DomainName.empty() && SystemDomain.empty() &&
      FieldType != iftDomain && !Computed() && !IsBinary() &&
      (!upz::SameText(CharSet, DBCharSetOf(*this)) || !Collation.empty()))
    r += " CHARACTER SET " + CharSet;
  if (Identity) {
    // A server before Firebird 3 has no identity; the comparison refuses it
    // there and the column is written plain.
    const TIBServerOptions* so = IBserverOptions();
    if (so && IsFirebird3Up(so->SQLServerVersion())) {
      r += IdentityAlways ? " GENERATED ALWAYS AS IDENTITY" : " GENERATED BY DEFAULT AS IDENTITY";
      std::string options = StartClause(IdentityStart, so);
      if (!IdentityIncrement.empty() && IdentityIncrement != "1")
        options += (options.empty() ? "" : " ") + std::string("INCREMENT BY ") + IdentityIncrement;
      if (!options.empty()) r += " (" + options + ")";
    }
  }
  const std::string def = DefValue();
  if (IsProcParam()) {
    // A parameter reads: type [NOT NULL] [COLLATE c] [= default].
    if (!Nullable) r += " NOT NULL";
    if (charsetCompare && !Collation.empty()) r += " COLLATE " + QuoteIdent(Collation);
    if (!def.empty()) r += aAsStored ? " " + DefaultClause() : " = " + WithLineCommentClosed(def);
    return r;
  }
  // A column over a domain has a default here only when it has one of its
  // own (the one it inherits is the domain's), equal to the domain's or not.
  // A default as read may end in a line comment ("2 -- two"): what follows
  // it goes on the next line.
  if (!def.empty())
    r += aAsStored ? " " + DefaultClause() : " DEFAULT " + WithLineCommentClosed(def);
  if (!Nullable)
    r += NotNullName.empty() ? " NOT NULL" : " CONSTRAINT " + QuoteIdent(NotNullName) + " NOT NULL";
  if (!CheckDef.empty()) r += aAsStored ? " " + CheckClause() : " CHECK" + CheckDef;
  if (charsetCompare && !Collation.empty() && !Computed()) r += " COLLATE " + QuoteIdent(Collation);
  return r;
}

bool TFldData::IsBinary() const {
  return (FieldType == iftChar || FieldType == iftVarchar) && BlobSubType == 1 && CharSetID == 1;
}

bool TFldData::IsCharType() const {
  switch (FieldType) {
    case iftVarchar:
    case iftChar:
    case iftNChar:
    case iftCstring:
      return true;
    case iftBlob:
      return BlobSubType == 1;
    case iftDomain: {
      const TFldData* d = DomainType();
      return d && d->IsCharType();
    }
    default:
      return false;
  }
}

std::string TFldData::DefaultCharSet() const {
  if (!IsCharType()) return {};
  if (!CharSet.empty()) return CharSet;
  if (const TFldData* d = DomainType(); d && !d->CharSet.empty()) return d->CharSet;
  return DBCharSetOf(*this);
}

void TFldData::GetCharsetCollation(std::int32_t aCharsetID, const std::string& aCharsetName,
                                   std::int32_t aCollationID, const std::string& aCollationName) {
  CharSetID = aCharsetID;
  CharSet = aCharsetName;
  CollationID = aCollationID;
  Collation = aCollationName;
  auto dropCollation = [this] {
    Collation.clear();
    CollationID = 0;
  };
  auto dropCharSet = [this] {
    CharSet.clear();
    CharSetID = 0;
  };
  if (Computed()) {
    // A computed column keeps the character set of its type, and a collation
    // only when its expression gives it one other than the set's default.
    if (!IsCharType() || upz::SameText(Collation, CharSet)) dropCollation();
    if (!IsCharType() || upz::SameText(CharSet, DBCharSetOf(*this)) ||
        (upz::SameText(CharSet, "NONE") && DBCharSetOf(*this).empty()))
      dropCharSet();
    return;
  }
  if (!IsCharType()) {
    dropCollation();
    return;
  }
  // The default collation of a character set bears the set's name.
  if (!DomainName.empty()) {
    const TFldData* d = DomainType();
    // The domain's own collation, or the default of its character set when the
    // domain names none.
    if (d && (upz::SameText(d->Collation, Collation) ||
              (d->Collation.empty() && upz::SameText(Collation, DefaultCharSet()))))
      dropCollation();
  } else if (upz::SameText(Collation, DefaultCharSet())) {
    dropCollation();
  }
  const std::string dbCharSet = DBCharSetOf(*this);
  if (upz::SameText(CharSet, dbCharSet) || (upz::SameText(CharSet, "NONE") && dbCharSet.empty()))
    dropCharSet();
}

std::string TFldData::DefValue() const {
  if (FDefValue.size() >= 2 && FDefValue.front() == '"' && FDefValue.back() == '"')
    return QuoteSqlLiteral(FDefValue.substr(1, FDefValue.size() - 2), dbInterBase);
  return FDefValue;
}

TDmnData* TFldData::DmnData() const {
  if (FieldType != iftDomain || !Objs()) return nullptr;
  return Objs()->GetDomain(DomainName);
}

const TFldData* TFldData::DomainType() const {
  if (FieldType != iftDomain || !Objs()) return nullptr;
  TDbObj* d = Objs()->DomainObject(DomainName);
  return d ? static_cast<const TFldData*>(d->TypeData()) : nullptr;
}

bool TFldData::ArrayBoundsDiff(const TFldData& aFld) const {
  return ArrayBounds != aFld.ArrayBounds;
}

void TFldData::Assign(const TFldData& aFld) {
  SetObjName(aFld.ObjName());
  FieldType = aFld.FieldType;
  FieldLength = aFld.FieldLength;
  CharLength = aFld.CharLength;
  FldType = aFld.FldType;
  Precision = aFld.Precision;
  Scale = aFld.Scale;
  Nullable = aFld.Nullable;
  Position = aFld.Position;
  PositionTarget = aFld.PositionTarget;
  DBPosition = aFld.DBPosition;
  FDefValue = aFld.FDefValue;
  DefSource = aFld.DefSource;
  DefSourceOf = aFld.DefSourceOf;
  CheckSource = aFld.CheckSource;
  CheckSourceOf = aFld.CheckSourceOf;
  Exists = aFld.Exists;
  Compare = aFld.Compare;
  DomainName = aFld.DomainName;
  SystemDomain = aFld.SystemDomain;
  NotNullName = aFld.NotNullName;
  CharSet = aFld.CharSet;
  CharSetID = aFld.CharSetID;
  SetBody(aFld.Body());
  CheckDef = aFld.CheckDef;
  Collation = aFld.Collation;
  CollationID = aFld.CollationID;
  SetDescription(aFld.Description());
  BlobSubType = aFld.BlobSubType;
  BlobSubTypeIdent = aFld.BlobSubTypeIdent;
  BlobSegSize = aFld.BlobSegSize;
  FncByValue = aFld.FncByValue;
  FncByDescriptor = aFld.FncByDescriptor;
  FncParameter = aFld.FncParameter;
  TypeOf = aFld.TypeOf;
  TypeOfTbl = aFld.TypeOfTbl;
  TypeOfFld = aFld.TypeOfFld;
  Identity = aFld.Identity;
  IdentityAlways = aFld.IdentityAlways;
  IdentityStart = aFld.IdentityStart;
  IdentityIncrement = aFld.IdentityIncrement;
}

namespace {

// Firebird 4 and later give a sequence or identity made without START WITH
// the start 1; before, 0.
bool StartsAtOne(const TIBServerOptions* aOptions) {
  return aOptions && (aOptions->SQLServerVersion() == st_Firebird_40 ||
                      aOptions->SQLServerVersion() == st_Firebird_50);
}

}  // namespace

std::string StartClause(const std::string& aStart, const TIBServerOptions* aOptions) {
  if (!aStart.empty() && aStart != "0") return "START WITH " + aStart;
  return StartsAtOne(aOptions) ? "START WITH 0" : std::string();
}
