// The Firebird extractor: TIBDBExtract reads the system tables of a Firebird
// (or InterBase) database through an engine connection and fills a database
// structure. The driver checks its settings, connects, probes which optional
// catalogue columns exist, and runs the extraction steps of its step table in
// order, one member function per step.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/extract/dbcCustomExtract.h"
#include "engine/objects/dbcComp_Dmn.h"

class TDBCCustomConnection;
class TDBCQuery;
class TDBCField;
class TDBCFields;
class TTblData;
class TFldData;
class TCtrData;
class TGntData;
class TCustomObjs;

class TIBDBExtract : public TCustomExtract {
 public:
  explicit TIBDBExtract(TComponent* AOwner = nullptr);
  ~TIBDBExtract() override;

  // The whole extraction: true when it ran to its end without an exception.
  // Errors go to DoErrorMessage; the connection is disconnected in every case.
  bool ExtractDatabase() override;

  // A catalogue text as the server means it: a character beyond the Basic
  // Multilingual Plane that the engine handed on as two UTF-16 surrogates,
  // each written as UTF-8 (CESU-8, "ED A0 BD ED B8 80": the 5.0 engine reads
  // a UNICODE_FSS blob so), becomes its one four-byte UTF-8 sequence. Every
  // other byte stays.
  static std::string StoredText(std::string s);

  // The engine connection (not owned; emptied when it is destroyed).
  TDBCCustomConnection* DBCConnection() const { return fConnection; }
  void SetDBCConnection(TDBCCustomConnection* Value);

  // --- rules shared by several steps ----------------------------------------

  // The default clean-up of a RDB$DEFAULT_SOURCE text: block comments go
  // (except inside quoted strings), the text is trimmed, a leading "DEFAULT "
  // (any case) or else a leading "=" goes, and the rest is trimmed.
  static std::string CleanDefault(std::string_view aSource);
  // Numeric type inference from the catalogue's type code, sub-type, scale and
  // precision (hasPrecision: the catalogue has a precision column). The
  // field's type must already be set from the type code. odsGE10: the database
  // stores INT64 (code 16) as an integral type.
  static void InferNumericType(TFldData& aFld, std::int32_t aType, std::int32_t aSubType,
                               std::int32_t aScale, std::int32_t aPrecision, bool hasPrecision,
                               bool odsGE10);
  // The table kind a trimmed RDB$RELATION_TYPE gives: "GLOBAL TEMPORARY"
  // without ON COMMIT mode, "GLOBAL TEMPORARY DELETE" or "5" deleting rows,
  // "GLOBAL TEMPORARY PRESERVE" or "4" preserving them; anything else leaves an
  // ordinary table.
  static void SetRelationType(TTblData& aTbl, std::string_view aRelationType);
  // A table field's length in characters: the catalogue's, except that a
  // character type without one takes its byte length.
  static std::int32_t FieldCharLength(TDBFieldType aType, std::int32_t aCharLength,
                                      std::int32_t aFieldLength);
  // A catalogue source text, trimmed, its line breaks as stored.
  static std::string SourceText(std::string_view aSource);
  // The body of a trigger of an external engine: "EXTERNAL NAME 'entry'
  // ENGINE name", then " AS '...'" with the engine's own text when it has one.
  static std::string ExternalTriggerBody(const std::string& aEngine, const std::string& aEntryPoint,
                                         const std::string& aSource);

  // --- catalogue capabilities (set by the probe of each extraction) ----------
  bool RdbRoles() const { return fRdbRoles; }
  bool RdbFldPrecision() const { return fRdbFldPrecision; }
  bool RdbUdfPrecision() const { return fRdbUdfPrecision; }
  bool RdbGnrDescription() const { return fRdbGnrDescription; }
  bool RdbRolDescription() const { return fRdbRolDescription; }
  bool RdbRolSysFlag() const { return fRdbRolSysFlag; }
  bool RdbRelationType() const { return fRdbRelationType; }
  bool RdbUpdateRule() const { return fRdbUpdateRule; }
  bool RdbDeleteRule() const { return fRdbDeleteRule; }
  bool RdbProcParamParameterMechanism() const { return fRdbProcParamParameterMechanism; }
  bool RdbProcParamDefaultSource() const { return fRdbProcParamDefaultSource; }
  bool RdbProcParamCollationID() const { return fRdbProcParamCollationID; }
  bool RdbProcParamNullFlag() const { return fRdbProcParamNullFlag; }
  bool RdbRelFldGeneratorName() const { return fRdbRelFldGeneratorName; }
  bool RdbRelFldIdentityType() const { return fRdbRelFldIdentityType; }
  bool RdbParamTableColumn() const { return fRdbParamTableColumn; }
  bool RdbGeneratorIncrement() const { return fRdbGeneratorIncrement; }

  // False: the bodies of procedures, triggers and views are not parsed for
  // what they use (a structure that is only compared by its objects' texts,
  // such as the base of a three-way comparison). Packages are read and
  // dependencies linked either way. True by default.
  bool ParsesBodies() const { return fParsesBodies; }
  void SetParsesBodies(bool aValue) { fParsesBodies = aValue; }

  // --- the step table --------------------------------------------------------

  // One extraction step: the text reported before it, the kind that selects
  // it (always run when Always), the log line it starts with, and its member
  // function.
  struct TStep {
    const char* Text;
    bool Always;
    TCmpObjType Kind;
    const char* LogLine;
    void (TIBDBExtract::*Run)();
  };
  static constexpr int StepCount = 16;
  // The steps in order (the capability probe runs before them).
  static const std::array<TStep, StepCount>& Steps();

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // The capability probe: clears the capability flags, reads them and the database's
  // default character set in one query.
  void ExtractCapabilities();
  // The database's LINGER (Firebird 3) and the character sets' default
  // collations that are not their own.
  void ExtractDatabaseSettings();
  // The readers, one a kind, each in engine/extract/dbcExtract_<Kind>.cpp.
  void ExtractFunctions();
  void ExtractDomains();
  void ExtractTables();
  void ExtractViews();
  void ExtractGenerators();
  void ExtractProcedures();
  void ExtractTriggers();
  void ExtractIndices();
  void ExtractExceptions();
  void ExtractUniques();
  void ExtractPrimaryKeys();
  void ExtractForeignKeys();
  void ExtractCheckConstraints();
  void ExtractRoles();
  void ExtractGrants();
  void ParseBodies();
  // Part of parsing the bodies on a Firebird 3 database: packages, before the bodies
  // that use them are parsed.
  void ExtractPackages();
  // Part of parsing the bodies: what the bodies the parser could not read use, from the
  // server's RDB$DEPENDENCIES.
  void LinkServerDependencies(const std::vector<TDbObj*>& aObjs);

  // --- helpers for the steps -------------------------------------------------

  // A new query of the connection, owned by the caller.
  std::unique_ptr<TDBCQuery> NewQuery();
  // True when the compare option IgnoreIBEObjects of the structure is on.
  bool IgnoreIBEObjects() const;
  // The structure's collection.
  TCustomObjs& Objs() const;
  // Logs "---" + name when ShowFullLog is on.
  void LogObj(const std::string& aName);
  // The usual end of one object: logged as "---" + aLogName, offered through
  // the name filter with its own name and kind (filed or freed), then pending
  // messages processed. Returns the filed object or nullptr.
  TDbObj* OfferObj(std::unique_ptr<TDbObj> aObj, const std::string& aLogName);
  // A key: offered through the name filter with its name and aKind, or, when
  // unnamed, with its table's name as a table; filed or freed. True when filed.
  bool OfferConstraint(std::unique_ptr<TCtrData> aCtr, TDbObject aKind);
  // Links aObj to the table aTable (to its column aField when given); nothing
  // when the structure lacks them.
  void LinkToTable(TDbObj* aObj, const std::string& aTable, const std::string& aField = "");
  // Links a filed grant to its object and to a grantee that is an object.
  void LinkGrant(TGntData* aGrant);
  // The structure's on-disk structure is version 10 or later (INT64 integral).
  bool OdsGE10() const;
  // On-disk structure 13 or later (Firebird 4).
  bool OdsGE13() const;
  // The bounds of the array field source aFieldSource (RDB$FIELD_DIMENSIONS),
  // nullptr when it has none. Every bound is read in one query the first time.
  const TDbArrayBounds* ArrayBoundsOf(const std::string& aFieldSource);
  // The select-list items that read the text blob aExpr under aAlias: the
  // text inline as aAlias + "_T" when it fits aLength characters, the blob
  // under aAlias only for longer texts; just the blob when texts are not read
  // inline.
  std::string TextColumns(const std::string& aExpr, const std::string& aAlias, int aLength) const;
  // The same with texts read inline or not as aInline says.
  static std::string TextColumns(const std::string& aExpr, const std::string& aAlias, int aLength,
                                 bool aInline);
  // The type of an external function's argument or result from the current
  // row of the argument query.
  void FillFunctionArgument(TDBCQuery& q, TFldData& f);
  // The type, domain, default, character set, TYPE OF and NOT NULL of a
  // procedure parameter from the current row of the parameter query.
  void FillProcedureParameter(TDBCQuery& q, TFldData& p);
  // The argument query of every Firebird 3 function outside a package, in
  // function and position order, with the column names of the procedure
  // parameter query.
  std::vector<std::string> FunctionArgumentQuery() const;
  // A function that is not an external (legacy) one, from the current row of
  // the function query: its arguments and result read from the open argument
  // query qa, whose next rows are this function's; offered.
  void ExtractPsqlFunction(TDBCQuery& q, TDBCQuery& qa);

  // --- reading catalogue rows ------------------------------------------------

  // A catalogue name without the blanks a CHAR column pads it with.
  static std::string Unpadded(std::string_view s);
  // A catalogue name or text as read, without its padding.
  static std::string Text(TDBCField* f);
  // A catalogue number; null counts as 0.
  static std::int32_t Int(TDBCField* f);
  // Sets the SQL text of a query from its lines (empty lines left out).
  static void SetLines(TDBCQuery& q, std::initializer_list<std::string_view> lines);
  // Opens q, calls aRow with its fields (by position) for each of its rows,
  // and closes it.
  static void ReadRows(TDBCQuery& q, const std::function<void(TDBCFields& f)>& aRow);
  // Replaces the query's text by the lines (null lines left out).
  static void SetSQL(TDBCQuery& q, std::initializer_list<const char*> aLines);
  // The query's text: the lines joined by line breaks.
  static void SetSQL(TDBCQuery& q, const std::vector<std::string>& aLines);
  // A query for a catalogue query of many rows: packed over the network.
  static std::unique_ptr<TDBCQuery> ManyRows(std::unique_ptr<TDBCQuery> aQuery,
                                             TDBCCustomConnection* aConnection, TCustomObjs& aObjs);
  // A default read from its stored text: the value as compared and the text.
  static void ReadDefault(TFldData& aFld, std::string_view aSource);
  // Columns of the current row by name: text (empty for null or missing),
  // trimmed text, number (0 for null or missing).
  static std::string Str(TDBCQuery& q, const char* aField);
  static std::string TrimStr(TDBCQuery& q, const char* aField);
  // RDB$SQL_SECURITY of Firebird 4 as written in a header: "DEFINER", "INVOKER",
  // or empty where the field is missing or NULL (the database's default).
  // aRead: the query has the column (a Firebird 4 database).
  static std::string SqlSecurity(TDBCQuery& q, bool aRead);
  // RDB$SQL_SECURITY of the table aliased aPrefix ("T.", or "") as 1, 0 or
  // NULL under its own name, for the packed rows that carry no BOOLEAN.
  static std::string SqlSecurityColumn(const std::string& aPrefix);
  static std::int32_t Int(TDBCQuery& q, const char* aField);
  static std::int32_t IntOf(TDBCQuery& q, const char* aName);
  static std::string StrOf(TDBCQuery& q, const char* aName);
  static bool IsNullOf(TDBCQuery& q, const char* aName);
  // A text column read through TextColumns (its inline part when aInline).
  static std::string TextOf(TDBCQuery& q, const std::string& aName, bool aInline);
  static bool TextIsNull(TDBCQuery& q, const std::string& aName, bool aInline);
  // The count of a one-row count query.
  static std::int32_t CountOf(TDBCQuery& q);
  // A key's name: a server-generated INTEG_ name becomes its system name.
  static void SetConstraintName(TCtrData& c, const std::string& aName);
  // A key's backing index, named in a USING clause when it is not implied.
  static void SetUsingIndex(TCtrData& c, const std::string& aIndex, std::int32_t aIndexType);

  // --- the skeleton of a reader ---------------------------------------------

  // The query of a reader of many rows: a packed one over the network, kept
  // in aPacked (dbcPackedRows.h); else the main query.
  TDBCQuery& ManyRowsQuery(std::unique_ptr<TDBCQuery>& aPacked);
  // A reader's progress: the number of its objects, counted only when the
  // detailed progress is listened to, and how many are read.
  struct TKindProgress {
    const char* Caption;
    std::int32_t Count = 0;
    std::int32_t Done = 0;
  };
  // Runs the count query and reports the caption with the count (nothing
  // without a listener).
  void StartProgress(TKindProgress& aProgress, TDBCQuery& q,
                     std::initializer_list<const char*> aCountQuery);
  void StartProgress(TKindProgress& aProgress, TDBCQuery& q,
                     const std::vector<std::string>& aCountQuery);
  // One object read: reports its name and the number done.
  void Advance(TKindProgress& aProgress, const std::string& aName);
  // Runs q, the query of the primary key (aPrimary) or the unique key step,
  // one row per key column, and offers each key it reads; reports each to
  // aProgress when given.
  void ReadKeys(TDBCQuery& q, bool aPrimary, TKindProgress* aProgress);

  // A text read through TextColumns: inline when it fit, else from its blob.
  class TTextColumn {
   public:
    TTextColumn(TDBCQuery& q, const std::string& aAlias, bool aInline);
    std::string Value() const;

   private:
    TDBCField* fInline;
    TDBCField* fBlob;
  };

  // The current row of a query being read, its columns by name: each one is
  // looked up the first time it is asked for (pass names as string literals:
  // a name is found again by its address before its text).
  class TNamedRow {
   public:
    TNamedRow(TDBCQuery& q, bool aInlineTexts) : fQuery(q), fInlineTexts(aInlineTexts) {}
    TDBCField* operator[](const char* aName);
    // A text read through TextColumns under aAlias.
    std::string TextOf(const char* aAlias);

   private:
    TDBCQuery& fQuery;
    bool fInlineTexts;
    std::vector<std::pair<const char*, TDBCField*>> fFields;
    std::vector<std::pair<const char*, TTextColumn>> fTexts;
  };
  // Opens q, calls aRow for each of its rows (texts read inline when
  // aInlineTexts), and closes it.
  static void ReadRows(TDBCQuery& q, bool aInlineTexts,
                       const std::function<void(TNamedRow& r)>& aRow);

  TDBCCustomConnection* fConnection = nullptr;  // not owned
  std::unique_ptr<TDBCQuery> fQ;                // the main query, during an extraction
  // Array bounds by field source, read once per extraction when needed.
  std::unique_ptr<std::unordered_map<std::string, TDbArrayBounds>> fDimensions;

  bool fRdbRoles = false;
  bool fRdbFldPrecision = false;
  bool fRdbUdfPrecision = false;
  bool fRdbGnrDescription = false;
  bool fRdbRolDescription = false;
  bool fRdbRolSysFlag = false;
  bool fRdbRelationType = false;
  bool fRdbUpdateRule = false;
  bool fRdbDeleteRule = false;
  bool fRdbProcParamParameterMechanism = false;
  bool fRdbProcParamDefaultSource = false;
  bool fRdbProcParamCollationID = false;
  bool fRdbProcParamNullFlag = false;
  bool fRdbRelFldGeneratorName = false;
  bool fRdbRelFldIdentityType = false;
  bool fRdbParamTableColumn = false;
  bool fRdbGeneratorIncrement = false;
  // Short catalogue texts may be read inline (cast to VARCHAR) instead of as
  // blobs: the connection's character set is UTF8, so that both ways give
  // the same text, and the database is on a server, where each blob read
  // costs round trips.
  bool fInlineTexts = false;
  bool fParsesBodies = true;

 private:
  // Connects (raising when the connection stays unconnected), copies the
  // database's settings into the structure, runs the probe and the steps.
  void RunExtraction();
  // Disconnects (reporting a failure) and frees fQ.
  void FinishExtraction();
};
