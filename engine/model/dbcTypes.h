// The engine's vocabulary: dialects, object kinds, statement kinds, DDL
// operations, comparable kinds and the other enumerations every engine module
// speaks, with their ordinals and streamed value names, the set types, the
// event types and four free operations.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/Classes.h"

// ---------------------------------------------------------------------------
// Sets of enumeration values: bit n stands for the value of ordinal n.

template <typename E, typename Storage>
class TEnumSet {
 public:
  using value_type = Storage;
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<E> values) {
    for (E v : values) Include(v);
  }
  static constexpr TEnumSet FromValue(Storage bits) {
    TEnumSet s;
    s.fBits = bits;
    return s;
  }
  constexpr Storage Value() const { return fBits; }
  constexpr bool Contains(E v) const { return (fBits & Bit(v)) != 0; }
  constexpr bool Empty() const { return fBits == 0; }
  constexpr TEnumSet& Include(E v) {
    fBits |= Bit(v);
    return *this;
  }
  constexpr TEnumSet& Exclude(E v) {
    fBits &= static_cast<Storage>(~Bit(v));
    return *this;
  }
  friend constexpr TEnumSet operator|(TEnumSet a, TEnumSet b) {
    return FromValue(a.fBits | b.fBits);
  }
  friend constexpr TEnumSet operator&(TEnumSet a, TEnumSet b) {
    return FromValue(a.fBits & b.fBits);
  }
  friend constexpr TEnumSet operator-(TEnumSet a, TEnumSet b) {
    return FromValue(a.fBits & static_cast<Storage>(~b.fBits));
  }
  friend constexpr bool operator==(TEnumSet a, TEnumSet b) { return a.fBits == b.fBits; }

 private:
  static constexpr Storage Bit(E v) {
    return static_cast<Storage>(Storage{1} << static_cast<unsigned>(v));
  }
  Storage fBits = 0;
};

// ---------------------------------------------------------------------------
// Streamed value names. Each enumeration has a table of its value names in
// ordinal order; ValueName and ValueFromName convert both ways.

template <typename E>
struct TEnumNames;  // specialised below: static constexpr std::array<std::string_view, N> names

template <typename E>
std::string_view ValueName(E v) {
  const auto& names = TEnumNames<E>::names;
  auto i = static_cast<size_t>(v);
  return i < names.size() ? names[i] : std::string_view{};
}

template <typename E>
std::optional<E> ValueFromName(std::string_view name) {
  const auto& names = TEnumNames<E>::names;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<E>(i);
  return std::nullopt;
}

template <typename E>
constexpr size_t EnumCount() {
  return TEnumNames<E>::names.size();
}

#define UPZ_ENUM_NAMES(E, ...)                                                    \
  template <>                                                                     \
  struct TEnumNames<E> {                                                          \
    static constexpr auto names = std::to_array<std::string_view>({__VA_ARGS__}); \
  }

namespace upz_enum {

// The number of enumerators in the text of a list of them ("a, b, c").
constexpr size_t NameCount(std::string_view aList) {
  size_t n = 1;
  for (char c : aList)
    if (c == ',') ++n;
  return n;
}

// The enumerators' names in the text of a list of them, in order.
template <size_t N>
constexpr std::array<std::string_view, N> Names(std::string_view aList) {
  std::array<std::string_view, N> r{};
  for (size_t i = 0; i < N; ++i) {
    const size_t end = std::min(aList.find(','), aList.size());
    std::string_view name = aList.substr(0, end);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    r[i] = name;
    aList.remove_prefix(std::min(end + 1, aList.size()));
  }
  return r;
}

}  // namespace upz_enum

// An enumeration and the table of its value names from one list of its
// enumerators: UPZ_ENUM(TExtractFromType, efUnknown, efDatabase, efScript).
#define UPZ_ENUM(E, ...)                                                  \
  enum E : std::uint8_t { __VA_ARGS__ };                                  \
  template <>                                                             \
  struct TEnumNames<E> {                                                  \
    static constexpr auto names =                                         \
        upz_enum::Names<upz_enum::NameCount(#__VA_ARGS__)>(#__VA_ARGS__); \
  }

// ---------------------------------------------------------------------------
// SQL dialect of a structure, extractor, comparer or executor.
UPZ_ENUM(TDatabaseType, dbAbstract, dbInterBase, dbSybaseASA, dbMySQL, dbOracle, dbMSSQL,
         dbPostgreSQL, dbDB2, dbSybaseASE, dbPervasiveSQL, dbMSAccess, dbParadox, dbDBASE,
         dbCustomOLEDB);
using TDatabaseSetType = TEnumSet<TDatabaseType, std::uint16_t>;

// Object-name lists are case-insensitive for these dialects only.
constexpr bool CaseInsensitiveNames(TDatabaseType db) {
  return db == dbSybaseASA || db == dbMSSQL || db == dbSybaseASE;
}

// Access component family under an engine connection.
UPZ_ENUM(TconnectionType, cnAbstract, cnIBX, cnFIB, cnIBO, cnADO, cnZEOS, cnBDE, cnDBX, cnAnyDAC,
         cnUIB, cnODAC, cnSAVCL, cnMyDAC, cnPostgresDAC, cnIBDAC, cnUniDAC, cnFireDAC);
using TConnectionSetType = TEnumSet<TconnectionType, std::uint32_t>;

// Network protocol of connection options.
UPZ_ENUM(TDBCProtocol, ptTCP, ptSPX, ptNamedPipe, ptLocal);

// Object kinds a comparison or an extraction may cover.
UPZ_ENUM(TCmpObjType, coDomain, coFunction, coGenerator, coException, coTable, coView, coProcedure,
         coTrigger, coIndex, coRole, coGrant, coRoleGrant, coUserGrant, coObjGrant, coPrimaryKey,
         coForeignKey, coUnique, coCheck, coRule, coDefault, coCtrDefault, coPackage,
         coDescription);
using TCmpObjSetType = TEnumSet<TCmpObjType, std::uint32_t>;
// Every kind: the default of every CompareObjects and ExtractObjects (8388607).
constexpr TCmpObjSetType AllCmpObjs = TCmpObjSetType::FromValue((1u << 23) - 1);

// Role of a structure's object collection in a comparison.
UPZ_ENUM(TCompareRoleType, crUnknownRole, crMasterRole, crTargetRole);

// Where a structure's content came from.
UPZ_ENUM(TExtractFromType, efUnknown, efDatabase, efScript);

// Kind of a script statement.
UPZ_ENUM(TStatType, stConnect, stReconnect, stCreateDb, stSet, stSetBlobFile, st_Commit,
         stStatement, stComment, stProcedure, stTrigger, stSetNames, stCharSet, stSqlDialect,
         stDescription, stSelect, stInsert, stUpdate, stDelete, stExecuteBlock, stPackage);

// The statement kinds that change the database: adding one marks a script as an
// update, and executing one connects first when needed.
constexpr bool IsUpdateStatType(TStatType t) {
  return t == stStatement || t == stProcedure || t == stTrigger || t == stDescription ||
         t == stInsert || t == stUpdate || t == stDelete;
}

// Kind of a database object in the model.
UPZ_ENUM(TDbObject, dboUnknown, dboTable, dboProcedure, dboTrigger, dboFunction, dboException,
         dboIndex, dboDomain, dboView, dboGenerator, dboEvent, dboField, dboParam, dboDatabase,
         dboConstraint, dboPKey, dboFKey, dboUnique, dboCheck, dboReferences, dboCtrDefault,
         dboRole, dboGrant, dboRule, dboDefault, dboPackage, dboPublication, dboSchema, dboOperator,
         dboOperatorClass, dboConversion, dboUser, dboUserGroup, dboValidation, dboExprIndex,
         dboCount, dboComputed, dboDepend, dboPrkList, dboFrkList, dboUnqList, dboChkList,
         dboDefList, dboRefList, dboIdxList, dboExcList, dboRolList, dboGntList, dboCdfList,
         dboPrcList, dboTrgList, dboFncList, dboRulList, dboGnrList, dboPkgList, dboDmnList,
         dboViwList, dboFldList, dboTblLIst, dboPblList, dboOprList, dboOpcList, dboCnvList,
         dboEvtList, dboUseInList, dboUseOfList);

// What a generated statement does to its object.
UPZ_ENUM(TDbOperation, odbUnknown, odbCreate, odbAlter, odbDrop, odbEmpty, odbRestore,
         odbEmptyCreate, odbEmptyDrop, odbSet, odbCommit, odbComment, odbDescription, odbInsert,
         odbUpdate, odbDelete);

// Direction of a procedure parameter.
UPZ_ENUM(TParamInOutType, ioUnknown, ioIn, ioOut, ioInout, ioVariadic);

// ON COMMIT behaviour of a global temporary table.
UPZ_ENUM(TTblOnCommit, tocUnknown, tocDelete, tocPreserve);

// A privilege of a grant.
UPZ_ENUM(TGrantPrivilege, gntAll, gntInsert, gntUpdate, gntDelete, gntSelect, gntExecute,
         gntReferences, gntConnect, gntAlter, gntCreateDatabaseLink, gntCreateSequence,
         gntCreateSession, gntCreateTrigger, gntCreateProcedure, gntCreateType, gntCreateSynonym,
         gntCreatePublicSynonym, gntDropSynonym, gntDropPublicSynonym, gntCreateTable,
         gntCreateView, gntCreateIndexType, gntCreateRule, gntCreateDefault, gntCreateFunction,
         gntCreateDatabase, gntBackupDatabase, gntBackupLog, gntDumpDatabase, gntDumpTransaction,
         gntViewAnyDatabase, gntTruncateTable, gntUpdateStatistics, gntDeleteStatistics,
         gntUnlimitedTableSpace, gntDropTable, gntDropView, gntDropTrigger, gntDropProcedure,
         gntDropSequence, gntDropType, gntDropIndexType, gntForceAnyTransaction,
         gntUsage,   // USAGE on a sequence or an exception
         gntCreate,  // CREATE of a kind (DDL privilege)
         gntDrop     // DROP ANY of a kind (DDL privilege; ALTER ANY is gntAlter)
);
// Stored in 6 bytes: only the low 48 bits are ever used.
using TGrantPrivilegeSet = TEnumSet<TGrantPrivilege, std::uint64_t>;

// How descriptions are written for Firebird.
UPZ_ENUM(TUpdateDescriptionType, udSysTables, udDescribe, udComment);

// Quoting of identifiers for the generic OLE DB dialect.
UPZ_ENUM(TIdentQuoteType, iqAutoQuote, iqNoneQuote, iqSingleQuote, iqDoubleQuote, iqBrackQuote);

// Text encoding choice of the Encode properties (stored, never read).
UPZ_ENUM(TdbcEncode, encDefault, encANSI, encUnicode, encUTF8, encUTF7);

// Enumerations of other dialects, kept so that their values exist.
enum TOracleDataType : std::uint8_t { odtType0, odtType1, odtType2, odtType3, odtType4, odtType5 };
enum TMySQLProcOptions : std::uint8_t {
  mpoOption0,
  mpoOption1,
  mpoOption2,
  mpoOption3,
  mpoOption4,
  mpoOption5,
  mpoOption6,
  mpoOption7,
  mpoOption8
};
using TMySqlProcOptionsSet = TEnumSet<TMySQLProcOptions, std::uint16_t>;
UPZ_ENUM(TASASQLDialect, asaSybaseSQL, asaTransactSQL);

// ---------------------------------------------------------------------------
// Small classes that travel with the vocabulary.

// Storage clause of other dialects; a Firebird table leaves it empty.
class TTableSpace : public TObject {
 public:
  std::int32_t PctFree = 0, PctUsed = 0, IniTrans = 0, MaxTrans = 0;
  std::string Storage;
  std::string Def() const;
  void AssignDiffs(const TTableSpace* Source);
};

// Type directives of other dialects.
class TTypeDirective : public TObject {
 public:
  bool NotInstantiable = false, NotFinal = false, Final = false, Instantiable = false,
       Overriding = false;
  std::string Def() const;
};

// Index options of other dialects; empty for Firebird.
class TIndexOptions : public TObject {
 public:
  bool PadIndex = false;
  std::int32_t FillFactor = 0;
  bool IgnoreDupKey = false, StatisticsNorecompute = false, AllowRowLocks = false,
       AllowPageLocks = false, SortInTempDb = false, DropExisting = false, Online = false;
  std::int32_t MaxDop = 0;
  std::string Using;
};

// An encoding class with one shared, module-owned encoding object.
class TdbcEncoding : public TObject {
 public:
  static TdbcEncoding* Shared();
  static void FreeEncodings();
};

// ---------------------------------------------------------------------------
// Event types. The sender is always passed first.

class TStatement;  // one statement of a script

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TProgressUpdateEvent =
    std::function<void(TObject* Sender, std::int32_t Value, std::int32_t MaxValue)>;
using TProgressUpdateExEvent =
    std::function<void(TObject* Sender, bool Detailed, const std::string& aText, std::int32_t Value,
                       std::int32_t MaxValue)>;
using TLogNextLineEvent = std::function<void(TObject* Sender, const std::string& LogText)>;
using TErrorMessageEvent = std::function<void(TObject* Sender, const std::string& ErrText)>;
using TLoadScriptEvent = std::function<void(TObject* Sender, const std::string& FileName,
                                            TStringList& aScript, bool& Loaded)>;
using TAddStatementEvent =
    std::function<void(TObject* Sender, const std::string& aText, TStatType aTyp,
                       const std::string& aObjName, TDbObject aObjType, TDbOperation aOperation,
                       const std::string& aOwnName, TStatement*& Statement)>;

// ---------------------------------------------------------------------------
// Free operations.

inline constexpr const char* CRLF = "\r\n";

// The text that ends a statement when none is given: ";" CR LF for Firebird.
std::string DefaultStatementTerminator(TDatabaseType db);

// The text as an SQL string literal: in single quotes, inner single quotes doubled.
std::string QuoteSqlLiteral(const std::string& text, TDatabaseType db);

// The text as it may stand inside a block comment "/* ... */": every "*/" in
// it becomes "* /", so that no name or text written into a comment can end
// the comment early.
std::string CommentText(std::string_view text);

// The text with every line break outside string literals and quoted
// identifiers written as aLineEnd (CR LF, a lone LF and a lone CR each count
// as one break); the bytes inside '...' and "..." stay exactly as they are.
// "--" comments and "/* */" comments are followed so that a quote inside one
// starts nothing; a "--" comment ends at a LF only, so a lone CR inside it is
// left alone (turning it into a break would end the comment early).
std::string WithLineEnds(std::string_view text, std::string_view aLineEnd);

// The text, followed by CR LF when it ends inside a "--" comment (one outside
// string literals, quoted identifiers and block comments): a clause stored
// with a trailing line comment, written into a longer statement, must not
// swallow what follows it (a bracket, a comma, the terminator).
std::string WithLineCommentClosed(std::string_view text);

// schema + "." + name when the schema is not empty, else the name.
std::string QualifyName(const std::string& schema, const std::string& name);

// Converts a whole decimal text to a 32-bit integer; false when any of it does not convert.
bool TryParseInteger(const std::string& text, std::int32_t& value);
