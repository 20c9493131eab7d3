// The rules and row helpers the catalogue readers share: names without
// their padding, numbers, texts read inline or from their blobs, defaults,
// numeric types, keys and their indices, and the filing of an object.
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/access/dbcDBEngine.h"
#include "engine/extract/dbcPackedRows.h"
#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "platform/SqlScanner.h"
#include "platform/StrUtils.h"

// A catalogue name without the blanks a CHAR column pads it with. Leading
// blanks and control characters are the name's own (a quoted name may hold
// them) and stay.
std::string TIBDBExtract::Unpadded(std::string_view s) {
  const size_t e = s.find_last_not_of(' ');
  return std::string(e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1));
}

// A catalogue name or text as read, without its padding.
std::string TIBDBExtract::Text(TDBCField* f) {
  return Unpadded(StoredText(f->AsString()));
}

std::string TIBDBExtract::StoredText(std::string s) {
  // A surrogate written as UTF-8: ED A0..AF xx (high), ED B0..BF xx (low).
  auto surrogate = [&s](size_t i, unsigned char lo, unsigned char hi) {
    if (i + 2 >= s.size()) return false;
    const auto b1 = static_cast<unsigned char>(s[i + 1]), b2 = static_cast<unsigned char>(s[i + 2]);
    return static_cast<unsigned char>(s[i]) == 0xED && b1 >= lo && b1 <= hi && (b2 & 0xC0) == 0x80;
  };
  size_t i = s.find('\xED');
  if (i == std::string::npos) return s;
  std::string r = s.substr(0, i);
  while (i < s.size()) {
    if (surrogate(i, 0xA0, 0xAF) && surrogate(i + 3, 0xB0, 0xBF)) {
      auto bits = [&s](size_t at) {
        return ((static_cast<unsigned>(s[at + 1]) & 0x0F) << 6) |
               (static_cast<unsigned>(s[at + 2]) & 0x3F);
      };
      const unsigned cp = 0x10000 + (bits(i) << 10) + bits(i + 3);
      r += static_cast<char>(0xF0 | (cp >> 18));
      r += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      r += static_cast<char>(0x80 | (cp & 0x3F));
      i += 6;
    } else {
      r += s[i++];
    }
  }
  return r;
}

// A catalogue number; null counts as 0.
std::int32_t TIBDBExtract::Int(TDBCField* f) {
  return f->IsNull() ? 0 : f->AsInteger();
}

// Sets the SQL text of a query from its lines.
void TIBDBExtract::SetLines(TDBCQuery& q, std::initializer_list<std::string_view> lines) {
  TStringList& sql = *q.SQL();
  sql.Clear();
  for (std::string_view l : lines)
    if (!l.empty()) sql.Add(std::string(l));
}

void TIBDBExtract::ReadRows(TDBCQuery& q, const std::function<void(TDBCFields& f)>& aRow) {
  q.Open();
  TDBCFields& f = *q.Fields();
  while (!q.Eof()) {
    aRow(f);
    q.Next();
  }
  q.Close();
}

// Helpers for the steps.

// A query for a catalogue query of many rows: over the network, from
// Firebird 2 on, its rows come packed (dbcPackedRows.h), a few round trips
// whatever their number; an in-process engine reads them as they are.
std::unique_ptr<TDBCQuery> TIBDBExtract::ManyRows(std::unique_ptr<TDBCQuery> aQuery,
                                                  TDBCCustomConnection* aConnection,
                                                  TCustomObjs& aObjs) {
  if (aObjs.IBServerOptions().IBDatabaseOptions().ODSMajorVersion < 11 ||
      !dbcpacked::OverTheNetwork(aConnection))
    return aQuery;
  return std::make_unique<dbcpacked::TPackedQuery>(std::move(aQuery));
}

bool TIBDBExtract::IgnoreIBEObjects() const {
  return Objs().IBServerOptions().IBCompareOptions().IgnoreIBEObjects();
}

TCustomObjs& TIBDBExtract::Objs() const {
  return *fStructure->Objs();
}

void TIBDBExtract::LogObj(const std::string& aName) {
  if (fShowFullLog) DoLogNextLine("---" + aName);
}

TDbObj* TIBDBExtract::OfferObj(std::unique_ptr<TDbObj> aObj, const std::string& aLogName) {
  LogObj(aLogName);
  TDbObj* filed = AddObj(std::move(aObj));
  ProcessPendingMessages();
  return filed;
}

std::string TIBDBExtract::CleanDefault(std::string_view aSource) {
  // Without its block comments; strings and quoted names are copied whole.
  std::string s;
  s.reserve(aSource.size());
  upz::TSqlScanner sc(aSource);
  upz::TSqlToken tok;
  while (sc.Next(tok))
    if (tok.Kind != upz::TSqlTokenKind::BlockComment) s += sc.Text(tok);
  std::string_view t = upz::TrimView(s);
  if (upz::StartsText(t, "DEFAULT "))
    t.remove_prefix(8);
  else if (!t.empty() && t.front() == '=')
    t.remove_prefix(1);
  return upz::Trim(t);
}
// A default read from its stored text: the value as compared, and the text as
// stored, which a statement that creates the object writes.
void TIBDBExtract::ReadDefault(TFldData& aFld, std::string_view aSource) {
  aFld.FDefValue = TIBDBExtract::CleanDefault(aSource);
  aFld.DefSource = upz::Trim(aSource);
  aFld.DefSourceOf = aFld.FDefValue;
}

std::string TIBDBExtract::SourceText(std::string_view aSource) {
  // The line breaks stay as stored (LF, or CR LF from a Windows client):
  // they are part of the text the server keeps and isql -x shows, and a
  // statement written from it sends them as they are.
  return upz::Trim(aSource);
}

void TIBDBExtract::InferNumericType(TFldData& aFld, std::int32_t aType, std::int32_t aSubType,
                                    std::int32_t aScale, std::int32_t aPrecision, bool hasPrecision,
                                    bool odsGE10) {
  // 26 is INT128, the storage of NUMERIC/DECIMAL of 19 to 38 digits.
  const bool integral =
      aType == 7 || aType == 8 || aType == 27 || aType == 26 || (aType == 16 && odsGE10);
  if (hasPrecision) {
    aFld.Precision = aPrecision;
    if (integral && aPrecision > 0) {
      const std::int32_t cap = aType == 7    ? 4
                               : aType == 8  ? 9
                               : aType == 16 ? 18
                               : aType == 26 ? 38
                                             : 15;
      const std::int32_t p = std::min(aPrecision, cap);
      aFld.NumericFieldType = aFld.FieldType;
      if (aSubType == 1 || aSubType == 2) {
        aFld.FieldType = aSubType == 1 ? iftNumeric : iftDecimal;
        aFld.Precision = p;
        aFld.Scale = -aScale;
        return;
      }
    }
  } else {
    aFld.Precision = 0;
  }
  if (aType == 24 || aType == 25) aFld.Precision = aType == 24 ? 16 : 34;  // DECFLOAT
  if (aScale < 0) {
    switch (aType) {
      case 7:
        aFld.Precision = 4;
        break;
      case 8:
        aFld.Precision = 9;
        break;
      case 16:
        aFld.Precision = 18;
        break;
      case 27:
        aFld.Precision = 15;
        break;
      case 26:
        aFld.Precision = 38;
        break;
      default:
        break;
    }
    aFld.Scale = -aScale;
    if (aSubType == 0) {
      aFld.NumericFieldType = aFld.FieldType;
      aFld.FieldType = iftNumeric;
    }
  }
}

void TIBDBExtract::SetRelationType(TTblData& aTbl, std::string_view aRelationType) {
  if (aRelationType == "GLOBAL TEMPORARY") {
    aTbl.GlobalTemporary = true;
  } else if (aRelationType == "GLOBAL TEMPORARY DELETE" || aRelationType == "5") {
    aTbl.GlobalTemporary = true;
    aTbl.TblOnCommit = tocDelete;
  } else if (aRelationType == "GLOBAL TEMPORARY PRESERVE" || aRelationType == "4") {
    aTbl.GlobalTemporary = true;
    aTbl.TblOnCommit = tocPreserve;
  }
}

std::int32_t TIBDBExtract::FieldCharLength(TDBFieldType aType, std::int32_t aCharLength,
                                           std::int32_t aFieldLength) {
  const bool charType = aType == iftVarchar || aType == iftChar || aType == iftCstring;
  return charType && aCharLength == 0 ? aFieldLength : aCharLength;
}

bool TIBDBExtract::OdsGE10() const {
  return Objs().IBServerOptions().ODS_GE10();
}

bool TIBDBExtract::OdsGE13() const {
  return Objs().IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 13;
}

std::string TIBDBExtract::TextColumns(const std::string& aExpr, const std::string& aAlias,
                                      int aLength) const {
  return TextColumns(aExpr, aAlias, aLength, fInlineTexts);
}

std::string TIBDBExtract::TextColumns(const std::string& aExpr, const std::string& aAlias,
                                      int aLength, bool aInline) {
  if (!aInline) return aExpr + " " + aAlias;
  // Sized and cast in bytes, as stored: a cast to a set would be sized in its
  // characters (UNICODE_FSS counts three bytes each, and a text of four-byte
  // characters that fits in aLength characters does not fit in three times
  // as many bytes: "Malformed string"), and the server's UNICODE_FSS to UTF8
  // conversion drops a four-byte character's top bits.
  const std::string n = std::to_string(aLength * 4);
  return "case when octet_length(" + aExpr + ") <= " + n + " then cast(" + aExpr + " as varchar(" +
         n + ") character set octets) end " + aAlias + "_T, case when octet_length(" + aExpr +
         ") > " + n + " then " + aExpr + " end " + aAlias;
}

const TDbArrayBounds* TIBDBExtract::ArrayBoundsOf(const std::string& aFieldSource) {
  if (!fDimensions) {
    // Every array's bounds in one query, the first time an array turns up.
    fDimensions = std::make_unique<std::unordered_map<std::string, TDbArrayBounds>>();
    std::unique_ptr<TDBCQuery> q = NewQuery();
    SetLines(*q, {"Select dm.*", "from rdb$field_dimensions dm",
                  "order by dm.rdb$field_name, dm.rdb$dimension"});
    q->Open();
    TDBCField* name = q->FieldByName("RDB$FIELD_NAME");
    TDBCField* lower = q->FieldByName("RDB$LOWER_BOUND");
    TDBCField* upper = q->FieldByName("RDB$UPPER_BOUND");
    while (!q->Eof()) {
      (*fDimensions)[Text(name)].push_back({Int(lower), Int(upper)});
      q->Next();
    }
    q->Close();
  }
  auto it = fDimensions->find(aFieldSource);
  return it == fDimensions->end() ? nullptr : &it->second;
}

// Replaces the query's text by the lines, joined by line breaks.
void TIBDBExtract::SetSQL(TDBCQuery& q, std::initializer_list<const char*> aLines) {
  q.SQL()->Clear();
  for (const char* l : aLines)
    if (l) q.SQL()->Add(l);
}

std::string TIBDBExtract::Str(TDBCQuery& q, const char* aField) {
  TDBCField* f = q.FieldByName(aField);
  return f && !f->IsNull() ? StoredText(f->AsString()) : std::string();
}

std::string TIBDBExtract::TrimStr(TDBCQuery& q, const char* aField) {
  return Unpadded(Str(q, aField));
}

std::string TIBDBExtract::SqlSecurityColumn(const std::string& aPrefix) {
  const std::string c = aPrefix + "RDB$SQL_SECURITY";
  return "case when " + c + " then 1 when not " + c + " then 0 end as RDB$SQL_SECURITY";
}

std::string TIBDBExtract::SqlSecurity(TDBCQuery& q, bool aRead) {
  if (!aRead) return {};
  TDBCField* f = q.FieldByName("RDB$SQL_SECURITY");
  if (!f || f->IsNull()) return {};
  return f->AsInteger() != 0 ? "DEFINER" : "INVOKER";
}

std::int32_t TIBDBExtract::Int(TDBCQuery& q, const char* aField) {
  TDBCField* f = q.FieldByName(aField);
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

// The count of a one-row count query.
std::int32_t TIBDBExtract::CountOf(TDBCQuery& q) {
  q.Open();
  std::int32_t n = q.Eof() ? 0 : (*q.Fields())[0]->AsInteger();
  q.Close();
  return n;
}

// Name rule of the constraint steps: a server-generated INTEG_ name becomes
// the system name and leaves the name empty.
void TIBDBExtract::SetConstraintName(TCtrData& c, const std::string& aName) {
  if (upz::StartsText(aName, "INTEG_")) {
    c.SysName = aName;
    c.SetObjName("");
  } else {
    c.SetObjName(aName);
  }
}

// Index rule of the key steps: the backing index is named in a USING clause
// unless it is a system index, or carries the key's name and is ascending.
void TIBDBExtract::SetUsingIndex(TCtrData& c, const std::string& aIndex, std::int32_t aIndexType) {
  if (aIndex.empty() || upz::StartsText(aIndex, "RDB$")) return;
  if (aIndex == c.ObjName() && aIndexType == 0) return;
  c.UsingIndex = aIndex;
  c.UsingDescIndex = aIndexType != 0;
}

bool TIBDBExtract::OfferConstraint(std::unique_ptr<TCtrData> aCtr, TDbObject aKind) {
  if (!aCtr) return false;
  const bool ok = aCtr->ObjName().empty() ? AcceptObjName(aCtr->TblName(), dboTable)
                                          : AcceptObjName(aCtr->ObjName(), aKind);
  ProcessPendingMessages();
  if (!ok) return false;
  // Unnamed keys of one text (two foreign keys of the same columns to the
  // same table, say) are all kept, each under its own key.
  TCtrData* added = aCtr.get();
  std::unique_ptr<TDbObj> o(std::move(aCtr));
  while (!Objs().AddObj(o, false) && o && added->ObjName().empty() &&
         Objs().Ctr.ObjectOf(added->ObjKeyDef()))
    ++added->Twin;
  return !o;
}

void TIBDBExtract::LinkToTable(TDbObj* aObj, const std::string& aTable, const std::string& aField) {
  TTblData* t = Objs().GetTable(aTable);
  if (!t) return;
  if (aField.empty())
    Objs().LinkDepend(aObj, t);
  else if (TFldData* f = t->FieldByName(aField))
    Objs().LinkDepend(aObj, f);
}

// The query's text: the lines joined by line breaks.
void TIBDBExtract::SetSQL(TDBCQuery& q, const std::vector<std::string>& aLines) {
  q.SQL()->Clear();
  for (const std::string& l : aLines) q.SQL()->Add(l);
}

// An integer column of the current row; 0 for null or a missing column.
std::int32_t TIBDBExtract::IntOf(TDBCQuery& q, const char* aName) {
  TDBCField* f = q.FieldByName(aName);
  return f && !f->IsNull() ? f->AsInteger() : 0;
}
// A text column of the current row; empty for null or a missing column.
std::string TIBDBExtract::StrOf(TDBCQuery& q, const char* aName) {
  TDBCField* f = q.FieldByName(aName);
  return f && !f->IsNull() ? StoredText(f->AsString()) : std::string();
}
bool TIBDBExtract::IsNullOf(TDBCQuery& q, const char* aName) {
  TDBCField* f = q.FieldByName(aName);
  return !f || f->IsNull();
}
// A text column read through TIBDBExtract::TextColumns: its inline part when
// texts are read inline (aInline) and it is there, else the column itself.
// Without inline texts the query has no inline part to ask for.
std::string TIBDBExtract::TextOf(TDBCQuery& q, const std::string& aName, bool aInline) {
  TDBCField* t = aInline ? q.FieldByName(aName + "_T") : nullptr;
  return t && !t->IsNull() ? StoredText(t->AsString()) : StrOf(q, aName.c_str());
}
bool TIBDBExtract::TextIsNull(TDBCQuery& q, const std::string& aName, bool aInline) {
  TDBCField* t = aInline ? q.FieldByName(aName + "_T") : nullptr;
  return (!t || t->IsNull()) && IsNullOf(q, aName.c_str());
}

TIBDBExtract::TTextColumn::TTextColumn(TDBCQuery& q, const std::string& aAlias, bool aInline)
    : fInline(aInline ? q.FieldByName(aAlias + "_T") : nullptr), fBlob(q.FieldByName(aAlias)) {}

std::string TIBDBExtract::TTextColumn::Value() const {
  if (fInline && !fInline->IsNull()) return StoredText(fInline->AsString());
  return fBlob->IsNull() ? std::string() : StoredText(fBlob->AsString());
}

// The entry a column name is cached under. The readers pass the same literal
// on every row, so the pointers are compared first, all of them, and the
// texts only when none matched (another literal of the same name).
namespace {
template <typename TEntries>
auto* CachedColumn(TEntries& aEntries, const char* aName) {
  for (auto& entry : aEntries)
    if (entry.first == aName) return &entry;
  for (auto& entry : aEntries)
    if (std::string_view(entry.first) == aName) return &entry;
  return static_cast<typename TEntries::value_type*>(nullptr);
}
}  // namespace

TDBCField* TIBDBExtract::TNamedRow::operator[](const char* aName) {
  if (auto* entry = CachedColumn(fFields, aName)) return entry->second;
  return fFields.emplace_back(aName, fQuery.FieldByName(aName)).second;
}

std::string TIBDBExtract::TNamedRow::TextOf(const char* aAlias) {
  if (auto* entry = CachedColumn(fTexts, aAlias)) return entry->second.Value();
  return fTexts.emplace_back(aAlias, TTextColumn(fQuery, aAlias, fInlineTexts)).second.Value();
}

void TIBDBExtract::ReadRows(TDBCQuery& q, bool aInlineTexts,
                            const std::function<void(TNamedRow& r)>& aRow) {
  q.Open();
  TNamedRow row(q, aInlineTexts);
  while (!q.Eof()) {
    aRow(row);
    q.Next();
  }
  q.Close();
}

TDBCQuery& TIBDBExtract::ManyRowsQuery(std::unique_ptr<TDBCQuery>& aPacked) {
  aPacked = ManyRows(NewQuery(), fConnection, Objs());
  return dynamic_cast<dbcpacked::TPackedQuery*>(aPacked.get()) ? *aPacked : *fQ;
}

void TIBDBExtract::StartProgress(TKindProgress& aProgress, TDBCQuery& q,
                                 std::initializer_list<const char*> aCountQuery) {
  if (!fOnProgressUpdateEx) return;
  SetSQL(q, aCountQuery);
  aProgress.Count = CountOf(q);
  DoProgressUpdateEx(true, aProgress.Caption, 0, aProgress.Count);
}

void TIBDBExtract::StartProgress(TKindProgress& aProgress, TDBCQuery& q,
                                 const std::vector<std::string>& aCountQuery) {
  if (!fOnProgressUpdateEx) return;
  SetSQL(q, aCountQuery);
  aProgress.Count = CountOf(q);
  DoProgressUpdateEx(true, aProgress.Caption, 0, aProgress.Count);
}

void TIBDBExtract::Advance(TKindProgress& aProgress, const std::string& aName) {
  if (fOnProgressUpdateEx) DoProgressUpdateEx(true, aName, ++aProgress.Done, aProgress.Count);
}
