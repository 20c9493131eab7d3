// Data types and columns: the type enumeration TDBFieldType with its type-name
// texts, and the column description TFldData with every Firebird type
// attribute and the type text written into DDL. A column's comparison and the
// statements that change it are in dbcComp_FldAlter and dbcComp_FldRebuild.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/dbcClasses.h"
#include "engine/model/dbcRareText.h"

class TDmnData;

// ---------------------------------------------------------------------------
// The engine's data types.

enum TDBFieldType : std::uint8_t {
  iftUnknown,
  iftInteger,
  iftBigInt,
  iftFloat,
  iftDoublePrecision,
  iftFloat4,
  iftFloat8,
  iftTinyInt,
  iftReal,
  iftDouble,
  iftNumber,
  iftLong,
  iftLongRaw,
  iftVarchar,
  iftChar,
  iftLongVarchar,
  iftVarChar2,
  iftDate,
  iftTime,
  iftTimeStamp,
  iftTimeTZ,
  iftTimeStampTZ,
  iftSmallDateTime,
  iftGraphic,
  iftVarGraphic,
  iftGeometry,
  iftPoint,
  iftCurve,
  iftLineString,
  iftSurface,
  iftPolygon,
  iftGeometryCollection,
  iftMultiPoint,
  iftMultiCurve,
  iftMultiLineString,
  iftMultiSurface,
  iftMultiPolygon,
  iftBlob,
  iftClob,
  iftDbClob,
  iftBinary,
  iftLongBinary,
  iftNumeric,
  iftDecimal,
  iftText,
  iftNChar,
  iftNVarChar,
  iftNVarChar2,
  iftNText,
  iftNClob,
  iftSmallInt,
  iftQuad,
  iftCstring,
  iftNationalChar,
  iftRaw,
  iftRowID,
  iftURowID,
  iftMediumInt,
  iftYear,
  iftDateTime,
  iftTinyBlob,
  iftMediumBlob,
  iftLongBlob,
  iftTinyText,
  iftMediumText,
  iftLongText,
  iftEnum,
  iftSet,
  iftBit,
  iftVarBit,
  iftMoney,
  iftSmallMoney,
  iftGuid,
  iftVarBinary,
  iftImage,
  iftBFile,
  iftUniqueIdent,
  iftSysName,
  iftSqlVariant,
  iftCursor,
  iftCursorVarying,
  iftTable,
  iftXml,
  iftIntervalYearToMonth,
  iftIntervalDayToSecond,
  iftSerial,
  iftBigSerial,
  iftByteA,
  iftInterval,
  iftInt2,
  iftInt4,
  iftInt8,
  iftOID,
  iftBoolean,
  iftInt128,
  iftDecFloat,  // Precision 16 or 34
  iftDomain
};
UPZ_ENUM_NAMES(TDBFieldType, "iftUnknown", "iftInteger", "iftBigInt", "iftFloat",
               "iftDoublePrecision", "iftFloat4", "iftFloat8", "iftTinyInt", "iftReal", "iftDouble",
               "iftNumber", "iftLong", "iftLongRaw", "iftVarchar", "iftChar", "iftLongVarchar",
               "iftVarChar2", "iftDate", "iftTime", "iftTimeStamp", "iftTimeTZ", "iftTimeStampTZ",
               "iftSmallDateTime", "iftGraphic", "iftVarGraphic", "iftGeometry", "iftPoint",
               "iftCurve", "iftLineString", "iftSurface", "iftPolygon", "iftGeometryCollection",
               "iftMultiPoint", "iftMultiCurve", "iftMultiLineString", "iftMultiSurface",
               "iftMultiPolygon", "iftBlob", "iftClob", "iftDbClob", "iftBinary", "iftLongBinary",
               "iftNumeric", "iftDecimal", "iftText", "iftNChar", "iftNVarChar", "iftNVarChar2",
               "iftNText", "iftNClob", "iftSmallInt", "iftQuad", "iftCstring", "iftNationalChar",
               "iftRaw", "iftRowID", "iftURowID", "iftMediumInt", "iftYear", "iftDateTime",
               "iftTinyBlob", "iftMediumBlob", "iftLongBlob", "iftTinyText", "iftMediumText",
               "iftLongText", "iftEnum", "iftSet", "iftBit", "iftVarBit", "iftMoney",
               "iftSmallMoney", "iftGuid", "iftVarBinary", "iftImage", "iftBFile", "iftUniqueIdent",
               "iftSysName", "iftSqlVariant", "iftCursor", "iftCursorVarying", "iftTable", "iftXml",
               "iftIntervalYearToMonth", "iftIntervalDayToSecond", "iftSerial", "iftBigSerial",
               "iftByteA", "iftInterval", "iftInt2", "iftInt4", "iftInt8", "iftOID", "iftBoolean",
               "iftInt128", "iftDecFloat", "iftDomain");

// The type name written into DDL ("VARCHAR", "DOUBLE PRECISION", "? DataType"
// for iftUnknown; empty for iftDomain, whose domain name is written instead).
std::string_view FieldTypeName(TDBFieldType aType);

// One dimension of an array column.
struct TDbArrayBound {
  std::int32_t LowerBound = 0;
  std::int32_t UpperBound = 0;
  friend bool operator==(const TDbArrayBound&, const TDbArrayBound&) = default;
};
using TDbArrayBounds = std::vector<TDbArrayBound>;

// ---------------------------------------------------------------------------
// A column of a table or view, a procedure parameter, a function argument or
// the type of a domain: the type with its attributes, and the column's place
// in its owner. The column operations (ADD, DROP, the dependency hooks) are
// defined with the tables.

class TFldData : public TDbObj {
 public:
  explicit TFldData(TCustomObjs* aObjs = nullptr);

  // Virtual operations that differ from the object base.
  std::string GetCaption() const override;  // the bare name
  // The quoted name and a blank before TypeDef; TypeDef alone without a name.
  std::string Def() const override;
  void DoBeforeDrop() override;
  void DoAfterDrop() override;
  void DoBeforeCreate() override;
  // "ALTER TABLE <owning table> ADD <Def>".
  std::string CreateDef() const override;
  // "ALTER TABLE <owner> DROP <name>".
  std::string DropDef() const override;

  // Catalogue type code (RDB$FIELD_TYPE) to engine type. Code 35 is TIMESTAMP
  // in SQL dialect 3 (the structure's), DATE otherwise.
  TDBFieldType FldTypeFromIbType(std::int32_t IbType) const;
  // The bare type: VARCHAR(40), NUMERIC(15,2), COMPUTED BY (...), a domain name.
  std::string FieldTypeDef() const;
  // The type with its attributes (BY VALUE, CHARACTER SET, DEFAULT, NOT NULL,
  // CHECK, COLLATE) as it follows a column name or AS in CREATE DOMAIN. With
  // aAsStored, the default and the check are written as the database stores
  // them (DefaultClause, CheckClause), as a statement that creates the column
  // or domain writes them; without, as they are compared.
  std::string TypeDef(bool aAsStored = false) const;
  // Def with TypeDef(true).
  std::string StoredDef() const;
  // "DEFAULT <value>" (for a parameter "= <value>"), or the stored text
  // (DefSource) while FDefValue is still the value read from it; "" without a
  // default.
  std::string DefaultClause() const;
  // "CHECK<condition>", or the stored text (CheckSource) while CheckDef is
  // still the condition read from it; "" without a check.
  std::string CheckClause() const;
  // BINARY(n) or VARBINARY(n) of Firebird 4: CHAR or VARCHAR of character set
  // OCTETS with sub-type 1 (the CHARACTER SET OCTETS of Firebird 3 has 0).
  bool IsBinary() const;
  // Character types: CHAR, VARCHAR, NCHAR, CSTRING, text BLOBs, and domains of one.
  bool IsCharType() const;
  // The character set in force for a character type: its own, its domain's,
  // or the database's; empty for other types.
  std::string DefaultCharSet() const;
  // Stores character set and collation, keeping only non-default ones.
  void GetCharsetCollation(std::int32_t aCharsetID, const std::string& aCharsetName,
                           std::int32_t aCollationID, const std::string& aCollationName);
  // The default expression; a default written in double quotes (dialect 1
  // string) comes back as an SQL string literal.
  std::string DefValue() const;
  void SetDefValue(const std::string& Value) { FDefValue = Value; }
  // The domain named by DomainName in the own structure for a domain-based
  // column; nullptr otherwise or when the structure lacks it.
  TDmnData* DmnData() const;
  // The type description of that domain; nullptr as for DmnData.
  const TFldData* DomainType() const;
  // A computed column: its body is the COMPUTED BY expression.
  bool Computed() const { return !Body().empty(); }
  // True when the array dimensions differ in number or in any bound.
  bool ArrayBoundsDiff(const TFldData& aFld) const;
  // Copies every attribute of another column except the storage type of exact
  // numerics, the array dimensions, the owner and the system name.
  void Assign(const TFldData& aFld);
  // Breaks a cycle of objects that use each other for a drop: a computed
  // column of a table gets "COMPUTED BY (CAST(NULL AS <its type>))" and no
  // longer holds what it used; once per column.
  void AssignStubComputed();
  // Adds the computed column with a body that uses nothing; its own body
  // follows the views (CompleteStubbedComputed).
  void CreateStubComputed();
  // The owner is a procedure (a parameter) or an external function (an argument).
  bool IsProcParam() const;
  bool IsFuncArg() const;

  // Type attributes. The texts that most columns leave empty take one pointer
  // each until they are set (TRareText), as a large database has hundreds of
  // thousands of columns, index segments and parameters; the members are in
  // the order that packs them closest.
  TRareText FDefValue;  // default expression without DEFAULT, as extracted
  TDBFieldType FieldType = iftUnknown;
  TDBFieldType NumericFieldType = iftUnknown;  // storage type of NUMERIC/DECIMAL
  bool Nullable = true;
  bool TypeOf = false;      // TYPE OF declaration
  bool FncByValue = false;  // external function argument passing
  bool FncByDescriptor = false;
  bool Identity = false;
  bool IdentityAlways = false;   // GENERATED ALWAYS (else BY DEFAULT)
  std::int32_t FieldLength = 0;  // bytes
  std::int32_t CharLength = 0;   // characters
  std::int32_t FldType = 0;      // raw RDB$FIELD_TYPE
  std::int32_t Precision = 0;
  std::int32_t Scale = 0;  // positive number of decimal places
  std::int32_t CharSetID = 0;
  TRareText IdentityStart;      // START WITH of an identity column; empty: 0
  TRareText IdentityIncrement;  // INCREMENT BY of an identity column; empty: 1
  TRareText DomainName;         // user domain of a domain-based column (FieldType iftDomain)
  // The server's own domain a column is made of (RDB$USER, ...): the column
  // has that domain's plain type and is written with the domain's name.
  TRareText SystemDomain;
  TRareText NotNullName;  // the name given to the column's NOT NULL constraint
  TRareText CharSet;      // only when not the database's default
  TRareText CheckDef;     // "(condition)" without CONSTRAINT/CHECK
  // The default and a domain's check as stored (RDB$DEFAULT_SOURCE:
  // "default 2", "= 2"; RDB$VALIDATION_SOURCE: "check (value > 0)"), each with
  // the value it was read as.
  TRareText DefSource, DefSourceOf;
  TRareText CheckSource, CheckSourceOf;
  TRareText Collation;  // only when not the default
  std::int32_t CollationID = 0;
  std::int32_t BlobSubType = 0;
  TRareText BlobSubTypeIdent;  // "TEXT", "BLR" or empty
  std::int32_t BlobSegSize = 0;
  std::int32_t FncParameter = 0;  // result returned through this argument
  TRareText TypeOfTbl;            // TYPE OF COLUMN table
  TRareText TypeOfFld;            // TYPE OF COLUMN column
  TDbArrayBounds ArrayBounds;

  // Column attributes.
  std::int32_t Position = 0;         // 0-based ordinal as extracted
  std::int32_t PositionTarget = -1;  // the twin column's Position
  std::int32_t DBPosition = 0;       // RDB$FIELD_POSITION
  bool Exists = false;               // exists in both databases
  bool Compare = false;              // the paired column is unchanged
  // A computed column added with a body that uses nothing, its own to be
  // given once the views it uses are in place (CompleteStubbedComputed).
  bool StubbedCreate = false;
  std::string OwnName;       // owning table, view, procedure or function
  TDbObj* OwnObj = nullptr;  // the owning object; not owned

  std::string OwnerName() const override { return OwnName; }
  TDbObj* OwnerObj() const override { return OwnObj; }
  void DescribeCreate(TStatement& aSt) const override;
};

// Columns of a table or view in position order, or a routine's parameters in
// order; owned.
using TFldList = TOwnedObjList<TFldData>;

// "START WITH n" of a sequence or identity column whose start is aStart
// ("" for 0), for the server of aOptions: empty where it is that server's
// default (0 up to Firebird 3; Firebird 4 and later start at 1 without it).
std::string StartClause(const std::string& aStart, const TIBServerOptions* aOptions);
