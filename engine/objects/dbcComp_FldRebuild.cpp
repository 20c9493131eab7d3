#include "engine/objects/dbcComp_FldRebuild.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/dbcDBEngine.h"
#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/objects/dbcCompPass.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/script/dbcSQL_Exec.h"

namespace {

const std::string NL = CRLF;

// The domain of a domain-based column, or nullptr.
TDmnData* DomainOf(const TFldData* f) {
  return f->FieldType == iftDomain ? f->DmnData() : nullptr;
}

// The column's data type: its domain's for a domain-based column.
const TFldData* TypeData(const TFldData* f) {
  if (TDmnData* d = DomainOf(f)) return d->Data();
  return f;
}

bool IsNumber(TDBFieldType t) {
  switch (t) {
    case iftSmallInt:
    case iftInteger:
    case iftBigInt:
    case iftFloat:
    case iftDoublePrecision:
    case iftDouble:
    case iftNumeric:
    case iftDecimal:
      return true;
    default:
      return false;
  }
}

// The new column's type: the master's own, or its domain's, with character
// set and collation but without default, NOT NULL or CHECK; with the master's
// identity when aIdentity.
std::string PlainTypeDef(const TFldData* aMaster, bool aIdentity = false) {
  const TFldData* src = TypeData(aMaster);
  TFldData tmp(aMaster->Objs());
  tmp.Assign(*src);
  tmp.NumericFieldType = src->NumericFieldType;
  tmp.FDefValue.clear();
  tmp.Nullable = true;
  tmp.CheckDef.clear();
  tmp.Identity = aIdentity && aMaster->Identity;
  tmp.IdentityStart = aMaster->IdentityStart;
  tmp.IdentityAlways = aMaster->IdentityAlways;
  tmp.IdentityIncrement = aMaster->IdentityIncrement;
  if (src != aMaster && !aMaster->Collation.empty()) tmp.Collation = aMaster->Collation;
  return tmp.TypeDef();
}

// A NOT NULL of the column itself (not one its domain has).
bool ColumnNotNull(const TFldData* f) {
  if (f->Nullable) return false;
  TDmnData* d = DomainOf(f);
  return !d || d->Data()->Nullable;
}

// The key columns that name a row of the target table: its primary key, else
// its first unique constraint; empty without either.
std::vector<std::string> KeyColumns(const TPassContext& c, const std::string& aTable) {
  std::vector<std::string> r;
  TCustomObjs* t = c.TgtObjs();
  if (!t) return r;
  for (TRefObjList<TCtrData>* list : {&t->Prk, &t->Unq}) {
    for (TCtrData* k : *list) {
      if (k->TblName() != aTable || k->Flds.Count() == 0) continue;
      for (TFldData* f : k->Flds) r.push_back(f->ObjName());
      return r;
    }
  }
  return r;
}

// The text of the block that reads every value of the column and counts
// those that do not convert: an assignment to a variable of the new type
// (the domain's, with its CHECK and NOT NULL) fails for them, and a number
// that converts with rounding compares unequal.
std::string FitCheckText(const TPassContext& c, const TFldData* M, const TFldData* T,
                         const std::vector<std::string>& keys) {
  const std::string R = c.QuoteIdent(M->OwnName);
  const std::string N = c.QuoteIdent(M->ObjName());
  // A domain made again in this run is not yet in the target: its type and
  // NOT NULL stand for it.
  const TDmnData* d = DomainOf(M);
  const std::string newType =
      (d && !d->Remade ? c.QuoteIdent(M->DomainName) : PlainTypeDef(M)) +
      (ColumnNotNull(M) || (d && d->Remade && !d->Data()->Nullable) ? " NOT NULL" : "");
  const bool numbers = IsNumber(TypeData(M)->FieldType) && IsNumber(TypeData(T)->FieldType);
  std::string s =
      "EXECUTE BLOCK RETURNS (ROWS_SEEN BIGINT, MISFITS BIGINT, EXAMPLE VARCHAR(1000) "
      "CHARACTER SET UTF8) AS" +
      NL;
  s += "DECLARE O TYPE OF COLUMN " + R + "." + N + ";" + NL;
  s += "DECLARE V " + newType + ";" + NL;
  s += "DECLARE F INTEGER;" + NL;
  std::string select = "SELECT ";
  std::string into = "INTO ";
  for (size_t i = 0; i < keys.size(); ++i) {
    s += "DECLARE K" + std::to_string(i) + " TYPE OF COLUMN " + R + "." + c.QuoteIdent(keys[i]) +
         ";" + NL;
    select += c.QuoteIdent(keys[i]) + ", ";
    into += ":K" + std::to_string(i) + ", ";
  }
  select += N + " FROM " + R;
  into += ":O";
  std::string example;
  for (size_t i = 0; i < keys.size(); ++i)
    example += std::string(i ? " || ', " : "'the row ") + keys[i] + "=' || COALESCE(K" +
               std::to_string(i) + ", 'NULL')";
  if (example.empty()) example = "'row ' || ROWS_SEEN || ' in storage order'";
  s += "BEGIN" + NL + "  ROWS_SEEN = 0;" + NL + "  MISFITS = 0;" + NL;
  s += "  FOR " + select + NL + "    " + into + " DO" + NL + "  BEGIN" + NL;
  s += "    ROWS_SEEN = ROWS_SEEN + 1;" + NL + "    F = 0;" + NL;
  s += "    BEGIN" + NL + "      V = :O;" + NL;
  if (numbers) s += "      IF (V IS DISTINCT FROM O) THEN F = 1;" + NL;
  s += "      WHEN ANY DO F = 1;" + NL + "    END" + NL;
  s += "    IF (F = 1) THEN" + NL + "    BEGIN" + NL + "      MISFITS = MISFITS + 1;" + NL;
  s += "      IF (EXAMPLE IS NULL) THEN EXAMPLE = " + example + ";" + NL + "    END" + NL;
  s += "  END" + NL + "  SUSPEND;" + NL + "END";
  return s;
}

// A rename owed by a rebuild that stopped after dropping the old column.
struct TOwedRename {
  const void* Comparison;
  std::string Table, From, To;
};
std::vector<TOwedRename>& OwedRenames() {
  static std::vector<TOwedRename> owed;
  return owed;
}

// FNV-1a, for the short form of a long rebuild name.
std::uint32_t Fnv1a(const std::string& s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char ch : s) {
    h ^= ch;
    h *= 16777619u;
  }
  return h;
}

}  // namespace

std::string RebuildColumnName(const std::string& aColumn) {
  const std::string prefix = "RB$";
  if (prefix.size() + aColumn.size() <= 31) return prefix + aColumn;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%07x", Fnv1a(aColumn) & 0xfffffffu);
  return prefix + aColumn.substr(0, 20) + "$" + hex;
}

std::string TColumnFit::Describe() const {
  if (!Checked)
    return "its stored values could not be checked against " + NewType + " (" + Error + ")";
  std::string r = std::to_string(Misfits) + (Misfits == 1 ? " value" : " values") + " of " +
                  std::to_string(Rows) + (Rows == 1 ? " row" : " rows") +
                  (Misfits == 1 ? " does" : " do") + " not fit " + NewType;
  if (!Example.empty()) r += " (for example " + Example + ")";
  return r;
}

TColumnFit CheckColumnFit(const TPassContext& aComparer, TFldData* aMaster, TFldData* aTarget) {
  TColumnFit fit;
  const TDmnData* d = DomainOf(aMaster);
  fit.NewType = (d && d->Remade ? d->Data() : aMaster)->FieldTypeDef();
  fit.Checked = aComparer.ReadTargetRow(
      FitCheckText(aComparer, aMaster, aTarget, KeyColumns(aComparer, aTarget->OwnName)),
      [&fit](TDBCFields& f) {
        fit.Rows = f[0]->AsInt64();
        fit.Misfits = f[1]->AsInt64();
        fit.Example = f[2]->IsNull() ? std::string() : f[2]->AsString();
      },
      fit.Error);
  return fit;
}

bool CountInTarget(const TPassContext& aComparer, const std::string& aSelect, std::int64_t& aCount,
                   std::string& aError) {
  return aComparer.ReadTargetRow(
      aSelect, [&aCount](TDBCFields& f) { aCount = f[0]->AsInt64(); }, aError);
}

void RebuildField(const TPassContext& aComparer, TTblData* aTable, TFldData* aMaster,
                  TFldData* aTarget, std::int64_t aRows) {
  TCustomSQLExec* x = aComparer.SQLExec();
  auto* tt = dynamic_cast<TTblData*>(aTable->RefObj());
  if (!x || !tt) return;
  const std::string R = aMaster->OwnName;
  const std::string N = aMaster->ObjName();
  const std::string B = RebuildColumnName(N);
  const std::string QR = aComparer.QuoteIdent(R);
  const std::string QN = aComparer.QuoteIdent(N);
  const std::string QB = aComparer.QuoteIdent(B);
  auto add = [&](const std::string& text, TStatType typ = stStatement) {
    TStatement* st = x->Add(text, typ, N, dboField, odbAlter, R);
    if (st) {
      st->Change.Table = R;
      st->Change.Column = N;
      st->Change.OldType = aTarget->FieldTypeDef();
      st->Change.NewType = aMaster->FieldTypeDef();
      st->Change.TargetRows = aRows;
    }
    return st;
  };
  const std::string alter = "ALTER TABLE " + QR + " ALTER COLUMN ";

  // What uses the column goes first (the later passes restore it); the
  // copy then also maintains no index.
  aTarget->DoBeforeDrop();
  // A copy left by a run that stopped before the old column went.
  if (TFldData* left = tt->FieldByName(B); left && left->ObjCreated()) {
    add("ALTER TABLE " + QR + " DROP " + QB);
    left->SetObjCreated(false);
  }
  // Privileges on the column go with it; the grant passes give them again.
  if (TCustomObjs* t = aComparer.TgtObjs())
    for (TGntData* g : t->Gnt) {
      if (g->GntObjName != R || !g->ObjCreated()) continue;
      for (const std::string& f : g->Flds)
        if (f == N) {
          g->SetObjCreated(false);
          break;
        }
    }
  // No trigger fires for the copy.
  std::vector<TTrgData*> triggers;
  if (TCustomObjs* t = aComparer.TgtObjs())
    for (TTrgData* g : t->Trg)
      if (g->OwnName() == R && g->Active && g->ObjCreated()) triggers.push_back(g);
  for (TTrgData* g : triggers)
    add("ALTER TRIGGER " + aComparer.QuoteIdent(g->ObjName()) + " INACTIVE");

  // A column over a domain with a COLLATE of its own gets that collation only
  // when it is added: ALTER COLUMN TYPE to the domain takes the domain's. The
  // copy is then made over the domain itself (one the run makes again is not
  // there yet; a NOT NULL one cannot be added over rows).
  const TDmnData* domain = DomainOf(aMaster);
  const bool ownCollate = domain && !domain->Remade && !aMaster->Collation.empty() &&
                          domain->Data()->Nullable && !aMaster->Identity;
  add("ALTER TABLE " + QR + " ADD " + QB + " " +
      (ownCollate ? aComparer.QuoteIdent(domain->ObjName()) + " COLLATE " +
                        aComparer.QuoteIdent(aMaster->Collation)
                  : PlainTypeDef(aMaster, true)));
  const int position = tt->Flds.IndexOfObject(aTarget);
  if (position >= 0) add(alter + QB + " POSITION " + std::to_string(position + 1));
  const std::string copy = "UPDATE " + QR + " SET " + QB + " = CAST(" + QN + " AS TYPE OF COLUMN " +
                           QR + "." + QB + ")" + NL + "  WHERE " + QB + " IS NULL AND " + QN +
                           " IS NOT NULL";
  for (std::int64_t done = kRebuildBatchRows; done < aRows; done += kRebuildBatchRows)
    add(copy + " ROWS " + std::to_string(kRebuildBatchRows));
  add(copy);
  // The old column goes only when every value is in the new one.
  add("EXECUTE BLOCK AS" + NL + "BEGIN" + NL + "  IF (NOT EXISTS(SELECT 1 FROM " + QR + " WHERE " +
          QB + " IS NULL AND " + QN + " IS NOT NULL)) THEN" + NL + "    EXECUTE STATEMENT " +
          QuoteSqlLiteral("ALTER TABLE " + QR + " DROP " + QN, dbInterBase) + ";" + NL + "END",
      stProcedure);
  add(alter + QB + " TO " + QN);
  if (domain && !ownCollate) add(alter + QN + " TYPE " + aComparer.QuoteIdent(domain->ObjName()));
  // An identity column is NOT NULL from the start.
  if (ColumnNotNull(aMaster) && !aMaster->Identity)
    if (TStatement* st = add(alter + QN + " SET NOT NULL"))
      st->Change.Hazard = THazardCheck::NullsInColumn;
  if (!aMaster->FDefValue.empty()) add(alter + QN + " SET " + aMaster->DefaultClause());
  for (TTrgData* g : triggers)
    add("ALTER TRIGGER " + aComparer.QuoteIdent(g->ObjName()) + " ACTIVE");
  const std::string& note =
      aTarget->Description().empty() ? aMaster->Description() : aTarget->Description();
  if (!note.empty())
    add("COMMENT ON COLUMN " + QR + "." + QN + " IS" + NL + QuoteSqlLiteral(note, dbInterBase));
  aTable->SetViewsReCreateFlag();
}

void ResumeFieldRebuilds(const TPassContext& aComparer) {
  auto& owed = OwedRenames();
  std::erase_if(
      owed, [&aComparer](const TOwedRename& o) { return o.Comparison == aComparer.Comparison(); });
  TCustomObjs* m = aComparer.MObjs();
  if (!m) return;
  for (TTblData* mt : m->Tbl) {
    auto* tt = dynamic_cast<TTblData*>(mt->RefObj());
    if (!tt) continue;
    for (TFldData* mf : mt->Flds) {
      const std::string& name = mf->ObjName();
      if (mf->Computed() || tt->FieldByName(name)) continue;
      const std::string b = RebuildColumnName(name);
      const int i = tt->Flds.IndexOf(b);
      if (i < 0 || mt->FieldByName(b)) continue;
      // The old column is gone: the new one holds every value. It is the
      // column from now on; its other differences are compared as usual.
      TFldData* f = tt->Flds.Object(i);
      f->SetObjName(name);
      tt->Flds.SetKey(i, name);
      owed.push_back(TOwedRename{aComparer.Comparison(), tt->ObjName(), b, name});
    }
  }
}

void WritePendingRebuildRenames(const TPassContext& aComparer) {
  TCustomSQLExec* x = aComparer.SQLExec();
  auto& owed = OwedRenames();
  for (auto it = owed.begin(); it != owed.end();) {
    if (it->Comparison != aComparer.Comparison()) {
      ++it;
      continue;
    }
    if (x) {
      x->AddComment("/* Finish the rebuild of " + it->Table + "." + it->To + " */");
      x->Add("ALTER TABLE " + aComparer.QuoteIdent(it->Table) + " ALTER COLUMN " +
                 aComparer.QuoteIdent(it->From) + " TO " + aComparer.QuoteIdent(it->To),
             stStatement, it->To, dboField, odbAlter, it->Table);
    }
    it = owed.erase(it);
  }
}
