#include "engine/compare/dbcPlan.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "engine/access/dbcDBEngine.h"
#include "engine/model/dbcClasses.h"
#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcKinds.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/script/dbcSQL_Exec.h"
#include "platform/StrUtils.h"

namespace {

std::string Plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A count of the target's rows; nullopt when the target has no rows to look
// at or the query fails (a column the script has still to add, say): no
// hazard is known then.
std::optional<std::int64_t> Count(TCustomDBComparer& c, const std::string& aSelect) {
  std::string error;
  return c.TargetRows().Count(aSelect, &error);
}

std::string Columns(TCustomDBComparer& c, const TFldList& aList, const std::string& aAlias = {}) {
  std::string r;
  for (TFldData* f : aList) {
    if (!r.empty()) r += ", ";
    r += (aAlias.empty() ? "" : aAlias + ".") + c.QuoteIdent(f->ObjName());
  }
  return r;
}

std::string NamesOf(const TFldList& aList) {
  std::string r;
  for (TFldData* f : aList) r += (r.empty() ? "" : ", ") + f->ObjName();
  return r;
}

std::string AllNotNull(TCustomDBComparer& c, const TFldList& aList, const std::string& aAlias) {
  std::string r;
  for (TFldData* f : aList)
    r += (r.empty() ? "" : " AND ") + (aAlias.empty() ? "" : aAlias + ".") +
         c.QuoteIdent(f->ObjName()) + " IS NOT NULL";
  return r.empty() ? "1 = 1" : r;
}

std::string AnyNull(TCustomDBComparer& c, const TFldList& aList) {
  std::string r;
  for (TFldData* f : aList)
    r += (r.empty() ? "" : " OR ") + c.QuoteIdent(f->ObjName()) + " IS NULL";
  return r.empty() ? "1 = 0" : r;
}

std::string KindText(TConstraintType t) {
  switch (t) {
    case ctPKey:
      return "PRIMARY KEY";
    case ctUnique:
      return "UNIQUE";
    case ctFKey:
      return "FOREIGN KEY";
    default:
      return "CHECK";
  }
}

std::string KeyObject(const TCtrData& k) {
  const std::string& name = !k.ObjName().empty() ? k.ObjName() : k.SysName;
  return KindText(k.ctType()) + " " + (name.empty() ? "ON " + k.TblName() : name) + " (table " +
         k.TblName() + ")";
}

// The check's condition: its body without the leading CHECK.
std::string CheckCondition(const TCtrData& k) {
  std::string s = upz::Trim(k.Body());
  if (upz::StartsText(s, "CHECK")) s = upz::Trim(std::string_view(s).substr(5));
  return s;
}

// The master's column aTable.aColumn has a default of its own or of its domain.
bool HasDefault(TCustomDBComparer& c, const std::string& aTable, const std::string& aColumn) {
  TTblData* mt = c.MObjs() ? c.MObjs()->GetTable(aTable) : nullptr;
  const TFldData* f = mt ? mt->FieldByName(aColumn) : nullptr;
  if (!f) return false;
  if (!f->DefValue().empty()) return true;
  const TDmnData* d = f->FieldType == iftDomain ? f->DmnData() : nullptr;
  return d && d->Data() && !d->Data()->DefValue().empty();
}

// The key is made by the script: it is new, or it differs from its twin.
bool WillBeMade(const TCtrData& k) {
  const TDbObj* twin = k.RefObj();
  return !twin || twin->Def() != k.Def();
}

bool Compared(const TCustomDBComparer& c, TConstraintType t) {
  return c.CompareObjects().Contains(CmpKindOf(t));
}

// The hazard of making the key on the target's rows: a reason, or empty.
// aKeys: the master's keys by table.
std::string KeyHazard(TCustomDBComparer& c, const TCtrData& k, const TKeysByTable& aKeys,
                      std::int64_t& rows) {
  TCustomObjs* t = c.TgtObjs();
  TTblData* tt = t->GetTable(k.TblName());
  if (!tt) return {};  // a new table: no rows yet
  const std::string tbl = c.QuoteIdent(k.TblName());
  switch (k.ctType()) {
    case ctPKey:
    case ctUnique: {
      if (k.Flds.Empty()) return {};
      if (k.ctType() == ctPKey) {
        // A key column the script adds without a default holds NULL in every
        // row the table has (a NOT NULL one is added without NOT NULL over
        // rows); the target cannot be asked about it before it is there.
        bool added = false;
        for (TFldData* f : k.Flds)
          if (!tt->FieldByName(f->ObjName()) && !HasDefault(c, k.TblName(), f->ObjName()))
            added = true;
        if (added) {
          auto all = Count(c, "SELECT COUNT(*) FROM " + tbl);
          if (all && *all > 0) {
            rows = *all;
            return Plural(*all, "row holds", "rows hold") + " NULL in (" + NamesOf(k.Flds) + ")";
          }
        }
        auto nulls = Count(c, "SELECT COUNT(*) FROM " + tbl + " WHERE " + AnyNull(c, k.Flds));
        if (nulls && *nulls > 0) {
          rows = *nulls;
          return Plural(*nulls, "row holds", "rows hold") + " NULL in (" + NamesOf(k.Flds) + ")";
        }
      }
      // The sum is cast back: from Firebird 4 on a SUM of BIGINT is an INT128.
      auto dups = Count(c,
                        "SELECT CAST(COALESCE(SUM(N), 0) AS BIGINT) FROM (SELECT COUNT(*) "
                        "AS N FROM " +
                            tbl + " WHERE " + AllNotNull(c, k.Flds, {}) + " GROUP BY " +
                            Columns(c, k.Flds) + " HAVING COUNT(*) > 1)");
      if (dups && *dups > 0) {
        rows = *dups;
        return Plural(*dups, "row holds", "rows hold") + " values of (" + NamesOf(k.Flds) +
               ") that other rows hold too";
      }
      return {};
    }
    case ctFKey: {
      if (k.Flds.Empty()) return {};
      const TCtrData* parentKey = FindReferencedKey(aKeys, k);
      const TFldList* refFlds = !k.RefFlds.Empty() ? &k.RefFlds
                                : parentKey        ? &parentKey->Flds
                                                   : nullptr;
      std::string select;
      if (!t->GetTable(k.RefTblName())) {
        // The referenced table is new and empty: every filled row is an orphan.
        select = "SELECT COUNT(*) FROM " + tbl + " C WHERE " + AllNotNull(c, k.Flds, "C");
      } else {
        if (!refFlds || refFlds->Count() != k.Flds.Count()) return {};
        std::string match;
        for (int i = 0; i < k.Flds.Count(); ++i)
          match += (i ? " AND " : "") + std::string("P.") + c.QuoteIdent((*refFlds)[i]->ObjName()) +
                   " = C." + c.QuoteIdent(k.Flds[i]->ObjName());
        select = "SELECT COUNT(*) FROM " + tbl + " C WHERE " + AllNotNull(c, k.Flds, "C") +
                 " AND NOT EXISTS (SELECT 1 FROM " + c.QuoteIdent(k.RefTblName()) + " P WHERE " +
                 match + ")";
      }
      auto orphans = Count(c, select);
      if (orphans && *orphans > 0) {
        rows = *orphans;
        return Plural(*orphans, "row", "rows") + " of " + k.TblName() +
               (*orphans == 1 ? " refers" : " refer") + " to rows of " + k.RefTblName() +
               " that do not exist";
      }
      return {};
    }
    case ctCheck: {
      const std::string cond = CheckCondition(k);
      if (cond.empty()) return {};
      auto broken = Count(c, "SELECT COUNT(*) FROM " + tbl + " WHERE NOT " + cond);
      if (broken && *broken > 0) {
        rows = *broken;
        return Plural(*broken, "row", "rows") + " of " + k.TblName() +
               (*broken == 1 ? " does" : " do") + " not satisfy CHECK " + cond;
      }
      return {};
    }
    default:
      return {};
  }
}

}  // namespace

void HoldKeysWithHazards(TCustomDBComparer& c) {
  TCustomObjs* m = c.MObjs();
  TCustomObjs* t = c.TgtObjs();
  if (!m || !t || !c.TargetRows().LooksAtRows()) return;
  std::vector<TCtrData*> held;
  const TKeysByTable keys = KeysByTable(*m);
  for (TCtrData* k : m->Ctr) {
    if (k->CompExclude || !Compared(c, k->ctType()) || !WillBeMade(*k)) continue;
    std::int64_t rows = -1;
    std::string why = KeyHazard(c, *k, keys, rows);
    if (why.empty()) continue;
    // What the new key replaces stays: its twin, and the table's old primary key.
    std::string kept;
    auto keep = [&](TDbObj* o) {
      if (!o || o->CompExclude) return;
      c.Hold(o);
      kept += (kept.empty() ? "" : ", ") + o->ObjName();
    };
    keep(k->RefObj());
    if (k->ctType() == ctPKey)
      for (TCtrData* tk : t->Ctr)
        if (tk->ctType() == ctPKey && tk->TblName() == k->TblName()) keep(tk);
    // A key of the target over the same columns that the master lacks stays
    // too: the foreign keys that use it would go with it and find no key to
    // come back to.
    if (k->ctType() == ctPKey || k->ctType() == ctUnique)
      for (TCtrData* tk : t->Ctr)
        if ((tk->ctType() == ctPKey || tk->ctType() == ctUnique) && !tk->RefObj() &&
            tk->TblName() == k->TblName() && NamesOf(tk->Flds) == NamesOf(k->Flds))
          keep(tk);
    c.Hold(k);
    held.push_back(k);
    c.AddRefusal(KeyObject(*k),
                 "not made: " + why + (kept.empty() ? "" : "; " + kept + " stays as it is"),
                 TRefusalKind::Hazard, rows);
  }
  // Foreign keys that would reference a key that is not made.
  for (TCtrData* k : held) {
    if (k->ctType() != ctPKey && k->ctType() != ctUnique) continue;
    for (TCtrData* fk : m->Ctr) {
      if (fk->CompExclude || fk->ctType() != ctFKey) continue;
      // Only a reference to k's table can mean k.
      if (fk->RefTblName() != k->TblName() || !WillBeMade(*fk)) continue;
      if (FindReferencedKey(keys, *fk) != k) continue;
      c.Hold(fk);
      c.Hold(fk->RefObj());
      c.AddRefusal(KeyObject(*fk),
                   "not made: the key it references, " + KeyObject(*k) + ", is not made",
                   TRefusalKind::Hazard);
    }
  }
}

void RestoreHeld(TCustomDBComparer& c) {
  for (TDbObj* o : c.HeldObjects()) o->CompExclude = false;
  c.HeldObjects().clear();
  c.ClearKept();
  c.RowDrops() = {};
}

bool IsDataLossLogLine(const std::string& aLine) {
  return aLine.starts_with(kDataLossLogPrefix);
}

namespace {

// What a kept table holds stays with it: its keys and checks, its indices,
// its triggers, and the grants on it or to its triggers. Of a kept column,
// the keys and indices over it that the master lacks.
void HoldWhatItHolds(TCustomDBComparer& c, const TTblData& aTable, const TFldData* aField) {
  TCustomObjs* t = c.TgtObjs();
  if (!t) return;
  const std::string& table = aTable.ObjName();
  auto over = [aField](const TDbObj& aObj, const TFldList& aFlds) {
    if (!aField) return true;
    if (aObj.RefObj()) return false;
    for (const TFldData* f : aFlds)
      if (f->ObjName() == aField->ObjName()) return true;
    return false;
  };
  for (TCtrData* k : t->Ctr)
    if (k->TblName() == table && over(*k, k->Flds)) c.Hold(k);
  for (TIdxData* x : t->Idx)
    if (x->TblName == table && over(*x, x->Flds)) c.Hold(x);
  if (aField) return;
  std::set<std::string> triggers;
  for (TTrgData* g : t->Trg)
    if (!g->IsDatabaseLevel() && g->OwnName() == table) {
      c.Hold(g);
      triggers.insert(g->ObjName());
    }
  for (TGntData* g : t->Gnt)
    if ((g->GntObjType == dboTable && g->GntObjName == table) ||
        (g->GntUserType == dboTrigger && triggers.contains(g->User)))
      c.Hold(g);
}

// Counts the rows the drop of aTable (aField null) or of its column aField
// would lose, and decides it: true when it goes. Recorded in the comparer's
// RowDrops either way.
bool GateDrop(TCustomDBComparer& c, TTblData* aTable, TFldData* aField) {
  TCustomDBComparer::TRowDrops& record = c.RowDrops();
  TCustomDBComparer::TRowDrops::TDrop drop{aTable->ObjName(), aField ? aField->ObjName() : "", -1};
  const TTargetRows rows = c.TargetRows();
  if (!rows.LooksAtRows()) {
    record.Going.push_back(drop);
    return true;
  }
  const std::string tbl = c.QuoteIdent(aTable->ObjName());
  const std::string object = aField ? "COLUMN " + aTable->ObjName() + "." + aField->ObjName()
                                    : "TABLE " + aTable->ObjName();
  std::string error;
  const std::string select = aField ? "SELECT COUNT(*) FROM " + tbl + " WHERE " +
                                          c.QuoteIdent(aField->ObjName()) + " IS NOT NULL"
                                    : "SELECT COUNT(*) FROM " + tbl;
  std::optional<std::int64_t> n = rows.Count(select, &error);
  if (n) drop.Rows = *n;
  if (n && *n == 0) {
    record.Going.push_back(drop);
    return true;
  }
  const std::string what = !n       ? "its rows could not be counted (" + error + ")"
                           : aField ? "it holds values in " + Plural(*n, "row", "rows")
                                    : "it holds " + Plural(*n, "row", "rows");
  if (c.AllowDataLoss()) {
    c.DoLogNextLine(kDataLossLogPrefix + object + ": " + what);
    record.Going.push_back(drop);
    return true;
  }
  record.Kept.insert(aField ? static_cast<const TDbObj*>(aField) : aTable);
  HoldWhatItHolds(c, *aTable, aField);
  TCustomObjs* m = c.MObjs();
  TViwData* view = !aField && m ? m->GetView(aTable->ObjName()) : nullptr;
  if (view) c.Hold(view);
  // The domains the kept columns use stay too.
  if (TCustomObjs* t = c.TgtObjs()) {
    auto keepDomain = [&](const TFldData* f) {
      if (!f->DomainName.empty())
        if (TDmnData* d = t->GetDomain(f->DomainName)) c.Hold(d);
    };
    if (aField)
      keepDomain(aField);
    else
      for (TFldData* f : aTable->Flds) keepDomain(f);
  }
  c.AddRefusal(object,
               std::string(view ? "not replaced by the view " + aTable->ObjName() : "not dropped") +
                   ": " + what +
                   (c.KeptForRowsHint().empty() ? std::string() : "; " + c.KeptForRowsHint()),
               TRefusalKind::Gated, n.value_or(-1));
  return false;
}

// The drop statements of the tables and columns the gate let go lose their
// stored values: marked with the rows at stake.
void MarkRowDrops(TCustomDBComparer& c, TCustomSQLExec& x) {
  const std::vector<TCustomDBComparer::TRowDrops::TDrop>& going = c.RowDrops().Going;
  if (going.empty()) return;
  std::map<std::pair<std::string, std::string>, std::int64_t> rows;
  for (const auto& d : going) rows.emplace(std::make_pair(d.Table, d.Column), d.Rows);
  for (int i = 0; i < x.StatementsCount(); ++i) {
    TStatement* st = x.GetStatement(i);
    if (st->Operation != odbDrop || (st->ObjType != dboTable && st->ObjType != dboField)) continue;
    const bool column = st->ObjType == dboField;
    auto it = rows.find(column ? std::make_pair(st->OwnName, st->ObjName)
                               : std::make_pair(st->ObjName, std::string()));
    if (it == rows.end()) continue;
    st->Change.Table = it->first.first;
    if (column) st->Change.Column = it->first.second;
    st->Change.LosesRows = true;
    st->Change.TargetRows = it->second;
  }
}

}  // namespace

void GateRowDrops(TCustomDBComparer& c) {
  c.RowDrops() = {};
  TCustomObjs* t = c.TgtObjs();
  if (!t) return;
  // In the drop pass's order: the columns, then the tables. A computed
  // column holds no values and always goes.
  for (TTblData* tt : t->Tbl)
    for (TFldData* tf : tt->Flds)
      if (!tf->Computed() && DropsColumn(*tt, *tf)) GateDrop(c, tt, tf);
  for (TTblData* tt : t->Tbl)
    if (DropsTable(*tt)) GateDrop(c, tt, nullptr);
}

namespace {

// A statement that makes a held object of the master, or drops a held object
// of the target, is not run: the refusal that held the object says why. The
// passes leave held objects alone; this is the one place that makes sure.
void HoldStatementsOfHeld(TCustomDBComparer& c, TCustomSQLExec& x) {
  if (c.HeldObjects().empty()) return;
  for (int i = 0; i < x.StatementsCount(); ++i) {
    TStatement* st = x.GetStatement(i);
    if (st->Disabled || !IsUpdateStatType(st->Typ) ||
        (st->Operation != odbCreate && st->Operation != odbDrop))
      continue;
    TCustomObjs* side = st->Operation == odbCreate ? c.MObjs() : c.TgtObjs();
    for (TDbObj* o : c.HeldObjects()) {
      if (o->Objs() != side || o->ObjType() != st->ObjType) continue;
      std::string name = o->ObjName();
      if (name.empty())
        if (auto k = dynamic_cast<TCtrData*>(o)) name = k->SysName;
      if (name.empty() || (st->ObjName != name && st->ObjName != o->ObjFullName())) continue;
      if (auto f = dynamic_cast<TFldData*>(o); f && st->OwnName != f->OwnName) continue;
      st->Disabled = true;
      st->Change.Refusal = "held back: " + name + " is left as it is";
      break;
    }
  }
}

// The name a held object's statements carry: a constraint without a name
// of its own is written under its system name.
std::string StatementNameOf(const TDbObj& o) {
  if (!o.ObjName().empty()) return o.ObjName();
  if (auto k = dynamic_cast<const TCtrData*>(&o)) return k->SysName;
  return {};
}

// The target's objects that stay as the target has them (the comparer's
// KeptObjects: a three-way comparison's customer objects) are touched by no
// statement, whatever pass wrote it and whatever it does: a drop, an ALTER,
// an emptied body, a trigger switched off, a remake. Of a kept table none
// of its columns either. This is the one place that makes sure of it for
// every pass; a statement held back here is a refusal naming the object,
// once for each object.
void HoldStatementsOfKept(TCustomDBComparer& c, TCustomSQLExec& x) {
  if (c.KeptObjects().empty()) return;
  struct TKeptName {
    const TDbObj* Obj;
    std::string Name, Full, Owner;  // Owner: a column's table
  };
  std::multimap<std::string, TKeptName> byName;  // statement name -> kept
  std::set<std::string> tables;
  for (const TDbObj* o : c.KeptObjects()) {
    if (o->Objs() != c.TgtObjs()) continue;
    TKeptName k{o, StatementNameOf(*o), o->ObjFullName(), {}};
    if (auto f = dynamic_cast<const TFldData*>(o)) k.Owner = f->OwnName;
    if (k.Name.empty()) continue;
    if (dynamic_cast<const TTblData*>(o)) tables.insert(k.Name);
    byName.emplace(k.Name, k);
    if (!k.Full.empty() && k.Full != k.Name) byName.emplace(k.Full, k);
  }
  std::set<const TDbObj*> refused;
  for (int i = 0; i < x.StatementsCount(); ++i) {
    TStatement* st = x.GetStatement(i);
    if (st->Disabled || !IsUpdateStatType(st->Typ)) continue;
    const TDbObj* hit = nullptr;
    std::string object;
    auto [from, to] = byName.equal_range(st->ObjName);
    for (auto it = from; it != to && !hit; ++it) {
      const TKeptName& k = it->second;
      if (k.Obj->ObjType() != st->ObjType || (!k.Owner.empty() && st->OwnName != k.Owner)) continue;
      hit = k.Obj;
      object = (k.Owner.empty() ? k.Name : k.Owner + "." + k.Name);
    }
    if (!hit && st->ObjType == dboField && tables.contains(st->OwnName)) {
      auto it = byName.find(st->OwnName);
      for (; it != byName.end() && it->first == st->OwnName; ++it)
        if (dynamic_cast<const TTblData*>(it->second.Obj)) hit = it->second.Obj;
      object = st->OwnName;
    }
    if (!hit) continue;
    const TKind* kind = KindByObject(hit->ObjType());
    const std::string what =
        (kind ? upz::UpperCase(kind->Word) : std::string("OBJECT")) + " " + object;
    st->Disabled = true;
    st->Change.Refusal = "held back: " + what + " is the target's own and is left as it is";
    if (refused.insert(hit).second)
      c.AddRefusal(what, "not touched: the target's own, left as it is", TRefusalKind::Refused);
  }
}

bool IsFieldChange(const TStatement& st) {
  return !st.Disabled && st.Typ == stStatement && st.ObjType == dboField &&
         (st.Operation == odbCreate || st.Operation == odbDrop || st.Operation == odbAlter) &&
         !st.OwnName.empty();
}

// Holds the statement back: it is not run, and the refusal says why.
void Hold(TCustomDBComparer& c, TStatement& st, const std::string& aObject,
          const std::string& aReason, std::int64_t aRows = -1) {
  st.Disabled = true;
  st.Change.Refusal = aReason;
  if (aRows >= 0) st.Change.TargetRows = aRows;
  c.AddRefusal(aObject, aReason, TRefusalKind::Hazard, aRows);
}

void HoldNotNullOverNulls(TCustomDBComparer& c, TCustomSQLExec& x) {
  TCustomObjs* t = c.TgtObjs();
  for (int i = 0; i < x.StatementsCount(); ++i) {
    TStatement* st = x.GetStatement(i);
    if (!IsFieldChange(*st) || st->Change.Hazard != THazardCheck::NullsInColumn) continue;
    const TStatementChange& ch = st->Change;
    if (!t->GetTableField(ch.Table, ch.Column)) continue;
    auto nulls = Count(c, "SELECT COUNT(*) FROM " + c.QuoteIdent(ch.Table) + " WHERE " +
                              c.QuoteIdent(ch.Column) + " IS NULL");
    if (!nulls || *nulls == 0) continue;
    Hold(c, *st, "COLUMN " + ch.Table + "." + ch.Column,
         "not made NOT NULL: " + Plural(*nulls, "row holds", "rows hold") + " NULL in it", *nulls);
  }
}

// New columns of one table that follow each other become one ALTER TABLE
// with its ADD clauses separated by commas: one new format instead of one per
// column. Other column changes keep a statement each, so that one the server
// refuses does not take others with it.
// (A computed column may use another new one: its writer gives it no
// AddClausePrefix, and it keeps its own statement.)
bool IsColumnAdd(const TStatement& st) {
  return IsFieldChange(st) && st.Operation == odbCreate && !st.Change.AddClausePrefix.empty();
}

void MergeAlterTables(TCustomSQLExec& x) {
  for (int i = 0; i < x.StatementsCount(); ++i) {
    TStatement* head = x.GetStatement(i);
    if (!IsColumnAdd(*head)) continue;
    const std::string prefix = head->Change.AddClausePrefix;
    std::set<std::string> names{head->ObjName};
    std::string joined = head->ObjName;
    int j = i + 1;
    for (; j < x.StatementsCount(); ++j) {
      TStatement* st = x.GetStatement(j);
      if (st->Typ == stComment) continue;
      if (!IsColumnAdd(*st) || st->OwnName != head->OwnName ||
          st->Change.AddClausePrefix != prefix || !names.insert(st->ObjName).second)
        break;
      // A clause that ends in a "--" comment takes its comma on a line of its own.
      std::string& last = head->Text[head->Text.Count() - 1];
      if (WithLineCommentClosed(last).size() != last.size())
        head->Text.Add(",");
      else
        last += ",";
      for (int l = 0; l < st->Text.Count(); ++l)
        head->Text.Add(l == 0 ? "  " + st->Text[0].substr(prefix.size()) : st->Text[l]);
      st->Disabled = true;
      joined += ", " + st->ObjName;
    }
    head->ObjName = joined;
    i = j - 1;
  }
}

// A table whose remaining formats cannot hold its column changes keeps its
// columns as they are.
void CheckFormatBudget(TCustomDBComparer& c, TCustomSQLExec& x) {
  TCustomObjs* t = c.TgtObjs();
  std::map<std::string, std::vector<TStatement*>> byTable;
  for (int i = 0; i < x.StatementsCount(); ++i) {
    TStatement* st = x.GetStatement(i);
    if (IsFieldChange(*st) && t->GetTable(st->OwnName)) byTable[st->OwnName].push_back(st);
  }
  if (byTable.empty()) return;
  // One query spares a query per changed table when no table is near its
  // limit, as in almost every database.
  std::int64_t most = 0;
  for (const auto& [table, statements] : byTable)
    most = std::max(most, static_cast<std::int64_t>(statements.size()));
  if (auto top = Count(c, "SELECT MAX(RDB$FORMAT) FROM RDB$RELATIONS");
      top && *top + most <= kMaxTableFormats)
    return;
  for (auto& [table, statements] : byTable) {
    auto used = Count(c, "SELECT RDB$FORMAT FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = " +
                             QuoteSqlLiteral(table, dbInterBase));
    if (!used) continue;
    const std::int64_t left = kMaxTableFormats - *used;
    const std::int64_t need = static_cast<std::int64_t>(statements.size());
    if (need <= left) continue;
    const std::string why = "its columns are not changed: the change needs " +
                            Plural(need, "new format", "new formats") + " and only " +
                            std::to_string(left < 0 ? 0 : left) + " of its " +
                            std::to_string(kMaxTableFormats) +
                            " are left (a backup and restore of the database renews them)";
    for (TStatement* st : statements) {
      st->Disabled = true;
      st->Change.Refusal = why;
    }
    c.AddRefusal("TABLE " + table, why, TRefusalKind::Hazard);
  }
}

}  // namespace

void FinishPlan(TCustomDBComparer& c) {
  TCustomSQLExec* x = c.SQLExec();
  if (!x || !c.TgtObjs()) return;
  MarkRowDrops(c, *x);
  HoldStatementsOfHeld(c, *x);
  HoldStatementsOfKept(c, *x);
  HoldNotNullOverNulls(c, *x);
  if (c.TargetIsFirebird3()) MergeAlterTables(*x);
  CheckFormatBudget(c, *x);
}

void WriteScriptCopy(TCustomDBComparer& c) {
  const char* dir = std::getenv("UPZ_SCRIPT_COPY_DIR");
  TCustomSQLExec* x = c.SQLExec();
  if (!dir || !*dir || !x) return;
  static std::atomic<int> sequence{0};
  const std::string name = std::string(dir) + "/" + std::to_string(::getpid()) + "-" +
                           std::to_string(++sequence) + ".sql";
  // A new file only: never through a link planted at the name, never over
  // a file that is there.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    c.DoLogNextLine("The script copy could not be written to " + name + ": " +
                    std::strerror(errno));
    return;
  }
  std::string text;
  TStringList l;
  x->GetScript(l, false);
  for (const std::string& s : l) text += s + "\n";
  for (const TScriptRefusal& f : c.Refusals())
    text += "-- refusal (" + std::string(RefusalKindName(f.Kind)) + "): " + f.Object + ": " +
            f.Reason + " [" + std::to_string(f.Rows) + "]\n";
  bool written = true;
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) written = false;
  if (!written) c.DoLogNextLine("The script copy could not be written to " + name);
}

namespace {

// The plan's word for a statement's kind of object; a reference is a
// foreign key.
std::string ChangeKind(TDbObject t) {
  const TKind* k = KindByObject(t == dboReferences ? dboFKey : t);
  return k && k->Planned ? k->Word : "statement";
}

std::string ActionText(const TStatement& st) {
  switch (st.Operation) {
    case odbCreate:
      return st.ObjType == dboField ? "add" : "create";
    case odbDrop:
      return "drop";
    case odbAlter:
      return "alter";
    default:
      return st.Typ == stDescription ? "comment" : "run";
  }
}

}  // namespace

std::vector<TPlannedChange> PlannedChanges(const TCustomSQLExec& aExec) {
  std::vector<TPlannedChange> r;
  for (int i = 0; i < aExec.StatementsCount(); ++i) {
    const TStatement* st = aExec.GetStatement(i);
    if (st->Disabled || !IsUpdateStatType(st->Typ)) continue;
    TPlannedChange ch;
    ch.Kind = ChangeKind(st->ObjType);
    ch.Name = st->ObjType == dboField && !st->OwnName.empty() ? st->OwnName + "." + st->ObjName
                                                              : st->ObjName;
    if (ch.Name.empty()) ch.Name = st->OwnName;
    ch.Action = ActionText(*st);
    ch.Statement = st->TrimmedText();
    ch.Change = st->Change;
    r.push_back(std::move(ch));
  }
  return r;
}

const char* RefusalKindName(TRefusalKind aKind) {
  return aKind == TRefusalKind::Gated    ? "gated"
         : aKind == TRefusalKind::Hazard ? "hazard"
                                         : "refused";
}

std::vector<std::string> PlanSummary(const std::vector<TPlannedChange>& aChanges,
                                     const TScriptRefusals& aRefusals) {
  std::vector<std::string> r;
  r.push_back("Plan: " + Plural(static_cast<std::int64_t>(aChanges.size()), "change", "changes") +
              " to run, " +
              Plural(static_cast<std::int64_t>(aRefusals.size()), "difference", "differences") +
              " left in place");
  for (const TScriptRefusal& f : aRefusals)
    r.push_back(std::string("Not changed (") + RefusalKindName(f.Kind) + "): " + f.Object + ": " +
                f.Reason);
  return r;
}
