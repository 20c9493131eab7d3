#include "engine/objects/dbcComp_Tbl.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/access/dbcDBEngine.h"
#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcKinds.h"
#include "engine/model/dbcMsgMngr.h"
#include "engine/objects/dbcCompPass.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_FldRebuild.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/objects/dbcUseKindRules.h"
#include "engine/script/dbcSQL_Exec.h"
#include "platform/StrUtils.h"

namespace {

// Adds a comment statement to the object's executor (nothing without one).
void AddCommentOf(const TDbObj& aObj, const std::string& aText) {
  if (TCustomSQLExec* exec = aObj.SQLExec()) exec->AddComment(aText);
}

bool IsComputedFld(const TDbObj* o) {
  auto f = dynamic_cast<const TFldData*>(o);
  return f && f->Computed();
}

// The first value the target answers to a SELECT COUNT(*), through the
// executor's connection (connected for the question when it is not); -1
// when the target cannot be asked.
std::int64_t TargetCount(const TPassContext& aComparer, const std::string& aSQL) {
  auto exec = dynamic_cast<TSQLExec*>(aComparer.SQLExec());
  TDBCCustomConnection* cn = exec ? exec->DBCConnection() : nullptr;
  if (!cn) return -1;
  const bool wasConnected = cn->Connected();
  std::int64_t r = -1;
  try {
    if (!wasConnected) cn->SetConnected(true);
    if (cn->Connected()) {
      if (std::unique_ptr<TDBCQuery> q = cn->CreateQuery(nullptr); q && q->SQL()) {
        q->SQL()->Clear();
        q->SQL()->Add(aSQL);
        q->Open();
        if (!q->Eof() && q->Fields() && !(*q->Fields())[0]->IsNull())
          r = (*q->Fields())[0]->AsInt64();
        q->Close();
      }
    }
  } catch (const std::exception&) {
    r = -1;
  }
  try {
    if (!wasConnected && cn->Connected()) cn->SetConnected(false);
  } catch (const std::exception&) {
  }
  return r;
}

// The column is NOT NULL by itself or by its domain.
bool NotNullOf(const TFldData& f) {
  if (!f.Nullable) return true;
  const TDmnData* d = f.FieldType == iftDomain ? f.DmnData() : nullptr;
  return d && d->Data() && !d->Data()->Nullable;
}

// The column has a default of its own or of its domain.
bool HasDefaultOf(const TFldData& f) {
  if (!f.DefValue().empty()) return true;
  const TDmnData* d = f.FieldType == iftDomain ? f.DmnData() : nullptr;
  return d && d->Data() && !d->Data()->DefValue().empty();
}

// The reason a NOT NULL is left unset: rows that hold NULL in the column, or
// would once it is added.
std::string NullRowsReason(std::int64_t aCount, bool aAdded) {
  return "not made NOT NULL: " + std::to_string(aCount) +
         (aAdded ? (aCount == 1 ? " row would hold" : " rows would hold")
                 : (aCount == 1 ? " row holds" : " rows hold")) +
         " NULL in it";
}

// A master column that is NOT NULL (by itself or its domain) and has no
// default, added to a target table that holds rows: the server refuses it
// ("NULLs present"), and what uses the column would then fail after it. The
// column is added without NOT NULL, so that the rows stay and what uses it
// compiles; the NOT NULL left unset is recorded with the number of rows.
// True when it was added so.
bool AddColumnOverRows(const TPassContext& aComparer, TTblData& aTable, TFldData& aFld) {
  if (aFld.Computed() || !NotNullOf(aFld) || HasDefaultOf(aFld) || !aTable.Exists) return false;
  const std::string table = aComparer.QuoteIdent(aTable.ObjName());
  const std::int64_t rows = TargetCount(aComparer, "SELECT COUNT(*) FROM " + table);
  if (rows <= 0) return false;
  if (aFld.Identity && aComparer.WritesForFirebird3()) {
    // Nothing can fill an identity column before the server checks it for
    // NULL: it is not added.
    const std::string column = aTable.ObjName() + "." + aFld.ObjName();
    AddCommentOf(aFld, aFld.GenComment("Not changed: " + column + " not added: " +
                                       std::to_string(rows) + (rows == 1 ? " row" : " rows") +
                                       " would hold NULL in an identity column"));
    aComparer.AddRefusal("COLUMN " + column,
                         "not added: a Firebird 3 server cannot add an identity column to a "
                         "table that holds rows (" +
                             std::to_string(rows) + (rows == 1 ? " row)" : " rows)"),
                         TRefusalKind::Hazard, rows);
    aFld.SetObjCreated(true);
    aFld.CompExclude = true;
    aComparer.HeldObjects().push_back(&aFld);
    return true;
  }
  std::string type;
  if (aFld.FieldType == iftDomain) {
    const TDmnData* d = aFld.DmnData();
    if (!d || !d->Data()) return false;
    if (d->Data()->Nullable) {
      type = aFld.FieldTypeDef();
    } else {
      // A column of a NOT NULL domain cannot be without NOT NULL: it gets
      // the domain's type meanwhile.
      type = d->Data()->FieldTypeDef();
      if (!d->Data()->CharSet.empty()) type += " CHARACTER SET " + d->Data()->CharSet;
    }
  } else {
    type = aFld.FieldTypeDef();
    if (!aFld.CharSet.empty()) type += " CHARACTER SET " + aFld.CharSet;
  }
  if (!aFld.Collation.empty()) type += " COLLATE " + aFld.Collation;
  const std::string column = aTable.ObjName() + "." + aFld.ObjName();
  const std::string why = NullRowsReason(rows, true);
  AddCommentOf(aFld, aFld.GenComment("Not changed: " + column +
                                     " added without NOT NULL: " + std::to_string(rows) +
                                     (rows == 1 ? " row" : " rows") + " would hold NULL in it"));
  aComparer.AddRefusal("COLUMN " + column, why, TRefusalKind::Hazard, rows);
  TStatement* st = aFld.AddStatement(
      "ALTER TABLE " + table + " ADD " + aComparer.QuoteIdent(aFld.ObjName()) + " " + type,
      stStatement, aFld.ObjFullName(), dboField, odbCreate, aTable.ObjName());
  if (st) {
    st->Change.Table = aTable.ObjName();
    st->Change.Column = aFld.ObjName();
    st->Change.NewType = type;
    st->Change.TargetRows = rows;
    st->Change.AddClausePrefix = "ALTER TABLE " + table + " ";
  }
  aFld.SetObjCreated(true);
  return true;
}

// A master column that is NOT NULL (by itself or its domain) while its twin
// in the target is not, and the target's rows hold NULL in it: the server
// refuses the change, so it is left and recorded with the number of rows.
// True when it was left so.
bool KeepNullableOverNullRows(const TPassContext& aComparer, const TTblData& aTable,
                              const TFldData& aMaster, const TFldData& aTarget) {
  if (aMaster.Computed() || !NotNullOf(aMaster) || NotNullOf(aTarget)) return false;
  const std::string table = aComparer.QuoteIdent(aTable.ObjName());
  const std::int64_t rows =
      TargetCount(aComparer, "SELECT COUNT(*) FROM " + table + " WHERE " +
                                 aComparer.QuoteIdent(aTarget.ObjName()) + " IS NULL");
  if (rows <= 0) return false;
  const std::string column = aTable.ObjName() + "." + aMaster.ObjName();
  AddCommentOf(aTarget,
               aTarget.GenComment("Not changed: " + column +
                                  " stays without NOT NULL: " + std::to_string(rows) +
                                  (rows == 1 ? " row holds" : " rows hold") + " NULL in it"));
  aComparer.AddRefusal("COLUMN " + column, NullRowsReason(rows, false), TRefusalKind::Hazard, rows);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TFldData as a column.

std::string TFldData::CreateDef() const {
  std::string table = OwnObj ? OwnObj->QuoteIdent(OwnObj->RefObjName()) : QuoteIdent(OwnName);
  return "ALTER TABLE " + table + " ADD " + StoredDef();
}

void DescribeColumnAdd(const TFldData& aFld, TStatementChange& aChange) {
  aChange.Table = aFld.OwnName;
  aChange.Column = aFld.ObjName();
  aChange.NewType = aFld.FieldTypeDef();
  // A computed column may use another new one: it keeps its own statement.
  if (aFld.Computed()) return;
  const std::string owner = aFld.QuoteIdent(aFld.OwnName);
  const std::string table =
      aFld.OwnObj ? aFld.OwnObj->QuoteIdent(aFld.OwnObj->RefObjName()) : owner;
  if (table == owner) aChange.AddClausePrefix = "ALTER TABLE " + table + " ";
}

void TFldData::DescribeCreate(TStatement& aSt) const {
  DescribeColumnAdd(*this, aSt.Change);
}

std::string TFldData::DropDef() const {
  return "ALTER TABLE " + QuoteIdent(OwnName) + " DROP " + QuoteIdent(ObjName());
}

void TFldData::DoBeforeCreate() {
  TDbObj::DoBeforeCreate();
  TCustomObjs* master = Objs() ? Objs()->ObjsMaster() : nullptr;
  if (FieldType == iftDomain && !DomainName.empty() && master)
    if (TDmnData* d = master->GetDomain(DomainName); d && !d->ObjCreated()) d->CreateDependDef();
  if (Computed()) {
    for (int i = 0; i < UseOf().Count(); ++i) {
      TDependObj* e = UseOf()[i];
      if (e->Active && e->Obj && dynamic_cast<TUdfData*>(e->Obj)) {
        e->Active = false;
        e->Obj->CreateDependDef();
      }
    }
  }
}

namespace {

// "(CAST(NULL AS <the type of the computed column>))": a body that uses nothing.
std::string StubComputedBody(const TFldData& aFld) {
  std::string type = "CHAR(1)";
  if (aFld.FieldType != iftUnknown && aFld.FieldType != iftDomain) {
    TFldData bare(aFld.Objs());
    bare.Assign(aFld);
    bare.SetBody("");
    type = bare.FieldTypeDef();
  }
  return "(CAST(NULL AS " + type + "))";
}

// A computed column that uses a view of the target: the view may be dropped
// and created again later in the script, which the column would prevent.
bool UsesTargetView(const TFldData& aFld) {
  for (const TDependObj* e : aFld.UseOf())
    if (auto v = dynamic_cast<const TViwData*>(e->Obj); v && v->RefObj()) return true;
  return false;
}

// A new computed column of a kept table that uses a column of its table
// whose definition changes: a rebuild drops that column and adds it again,
// which the server refuses while a computed column uses it. It is added once
// the columns are altered (AlterFields).
bool WaitsForAlteredColumns(const TFldData& aFld) {
  if (!aFld.Computed() || aFld.RefObj() || !aFld.OwnObj || !aFld.OwnObj->RefObj()) return false;
  for (const TDependObj* e : aFld.UseOf()) {
    auto used = dynamic_cast<const TFldData*>(e->Obj);
    if (!used || used == &aFld || used->OwnObj != aFld.OwnObj || used->Computed()) continue;
    if (const TDbObj* twin = used->RefObj(); twin && twin->Def() != used->Def()) return true;
  }
  return false;
}

}  // namespace

void TFldData::AssignStubComputed() {
  if (!Computed() || !dynamic_cast<TTblData*>(OwnObj) || !ObjCreated()) return;
  const std::string body = StubComputedBody(*this);
  if (Body() == body) return;
  AddCommentOf(*this, GenComment("Empty computed column: " + OwnName + "(" + ObjName() +
                                 ") (it uses what uses it)"));
  AddStatement("ALTER TABLE " + QuoteIdent(OwnName) + " ALTER " + QuoteIdent(ObjName()) +
                   " COMPUTED BY " + body,
               stStatement, ObjName(), dboField, odbAlter, OwnName);
  SetBody(body);
  for (TDependObj* e : UseOf()) e->Active = false;
}

void TFldData::CreateStubComputed() {
  if (!Computed() || ObjCreated()) return;
  AddCommentOf(*this, GenComment("Empty computed column: " + OwnName + "(" + ObjName() +
                                 ") (it uses what uses it)"));
  const std::string body = Body();
  SetBody(StubComputedBody(*this));
  TStatement* st =
      AddStatement(CreateDef(), stStatement, ObjFullName(), dboField, odbCreate, OwnerName());
  if (st) DescribeColumnAdd(*this, st->Change);
  SetBody(body);
  SetObjCreated(true);
  StubbedCreate = true;
}

namespace {

// The views of aTarget that may use the table aOwnName, in the order of the
// view list: those among the users of the table aOwner when it is a table of
// aTarget (a view's uses of a table are linked on both sides), else every
// view.
std::vector<TViwData*> ViewsUsingTable(TCustomObjs& aTarget, TDbObj* aOwner,
                                       const std::string& aOwnName) {
  std::vector<TViwData*> views;
  auto* tbl = dynamic_cast<TTblData*>(aOwner);
  if (!tbl || tbl->Objs() != &aTarget || tbl->ObjName() != aOwnName) {
    for (TViwData* v : aTarget.Viw) views.push_back(v);
    return views;
  }
  std::vector<std::pair<int, TViwData*>> found;
  for (const TDependObj* u : tbl->UseIn()) {
    auto* v = dynamic_cast<TViwData*>(u->Obj);
    if (!v || v->Objs() != &aTarget) continue;
    int pos = aTarget.Viw.IndexOf(v->ObjKeyDef());
    if (pos < 0 || aTarget.Viw[pos] != v) pos = aTarget.Viw.IndexOfObject(v);
    if (pos >= 0) found.emplace_back(pos, v);
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  for (const auto& f : found) views.push_back(f.second);
  return views;
}

}  // namespace

void TFldData::DoBeforeDrop() {
  const std::string self = OwnName + "(" + ObjName() + ")";
  // Procedures are emptied first, whatever the order of the list: their
  // bodies may use what the rest of the walk drops.
  for (int i = 0; i < UseIn().Count(); ++i) {
    TDependObj* e = UseIn()[i];
    auto prc = dynamic_cast<TPrcData*>(e->Obj);
    if (!e->Active || !prc || !prc->ObjCreated() || prc->HasEmptyBody()) continue;
    AddCommentOf(*this, GenComment("Empty " + prc->ObjName() + " for drop " + self));
    prc->AssignEmptyBody(true);
    e->Active = false;
  }
  for (int i = 0; i < UseIn().Count(); ++i) {
    TDependObj* e = UseIn()[i];
    TDbObj* user = e->Obj;
    // What is gone already needs nothing.
    if (!e->Active || !user || !user->ObjCreated()) continue;
    if (dynamic_cast<TPrcData*>(user)) {
      continue;
    } else if (auto fld = dynamic_cast<TFldData*>(user); fld && fld->Computed()) {
      AddCommentOf(
          *this, GenComment("Drop " + fld->OwnName + "(" + fld->ObjName() + ") for drop " + self));
      e->Active = false;
      fld->DropDependDef();
    } else if (dynamic_cast<TIdxData*>(user) || dynamic_cast<TCtrData*>(user) ||
               user->ObjType() == dboPublication) {
      e->Active = false;
      user->DropDependDef();
    }
  }
  if (TCustomObjs* target = Objs() ? Objs()->ObjsTarget() : nullptr) {
    for (TViwData* v : ViewsUsingTable(*target, OwnObj, OwnName)) {
      for (int i = 0; i < v->UseOf().Count(); ++i) {
        TDependObj* e = v->UseOf()[i];
        if (e->Active && e->ObjType() == dboTable && e->ObjName() == OwnName) {
          e->Active = false;
          v->DropDependDef();
          break;
        }
      }
    }
  }
  TDbObj::DoBeforeDrop();
}

void TFldData::DoAfterDrop() {
  TDbObj::DoAfterDrop();
  // A computed column dropped for a change of what it uses is the master's
  // to create again.
  if (Computed())
    if (auto m = dynamic_cast<TFldData*>(RefObj()); m && m->Computed() && m->RefObj() == this)
      m->SetObjCreated(false);
  if (auto tbl = dynamic_cast<TTblData*>(OwnObj)) tbl->SetUpdateFieldPosition(true);
}

// ---------------------------------------------------------------------------
// TTblData.

TTblData::TTblData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  BecomeKind(*this, dboTable, TKindClass::Table);
}

bool TTblData::GetObjCreated() const {
  return TDbObj::GetObjCreated();
}

void TTblData::SetUpdateFieldPosition(bool Value) {
  fUpdFldPos = Value;
  if (auto twin = dynamic_cast<TTblData*>(RefObj())) twin->fUpdFldPos = true;
}

std::string TTblData::Def() const {
  std::string r = "CREATE ";
  if (GlobalTemporary) r += "GLOBAL TEMPORARY ";
  r += "TABLE " + QuoteIdent(ObjName());
  if (!ExternalFile.empty())
    r += std::string(CRLF) + "EXTERNAL FILE " + QuoteSqlLiteral(ExternalFile, dbInterBase) + CRLF;
  if (!Flds.Empty()) {
    std::string cols;
    for (TFldData* f : Flds) {
      if (fSkipComputedDef && f->Computed()) continue;
      if (f->CompExclude) continue;  // refused for the target's server
      cols += f->StoredDef() + "," + CRLF;
    }
    if (!cols.empty()) cols.resize(cols.size() - 3);
    r += "(" + cols + ")";
  }
  if (GlobalTemporary && TblOnCommit == tocDelete)
    r += std::string(CRLF) + " ON COMMIT DELETE ROWS";
  else if (GlobalTemporary && TblOnCommit == tocPreserve)
    r += std::string(CRLF) + " ON COMMIT PRESERVE ROWS";
  if (!SqlSecurity.empty()) r += std::string(CRLF) + " SQL SECURITY " + SqlSecurity;
  if (Published) {
    r += std::string(CRLF) + " ENABLE PUBLICATION";
  } else if (const TCustomObjs* o = Objs();
             o && o->IBServerOptions().IBDatabaseOptions().PublicationAutoEnable &&
             (o->IBServerOptions().SQLServerVersion() == st_Firebird_40 ||
              o->IBServerOptions().SQLServerVersion() == st_Firebird_50)) {
    // Its database puts every new table into the publication by itself.
    r += std::string(CRLF) + " DISABLE PUBLICATION";
  }
  return r;
}

std::string TTblData::CreateDef() const {
  return TDbObj::CreateDef();
}

std::string TTblData::DropDef() const {
  return "DROP TABLE " + QuoteIdent(ObjName());
}

void TTblData::CreateDependDef() {
  if (ObjCreated()) {
    if (fSkipComputedDef) return;
    for (TFldData* f : Flds) {
      if (f->Computed() && !f->ObjCreated() && !f->UseOfActive() && !f->CompExclude) {
        f->CreateDependDef();
        SetUpdateFieldPosition(true);
      }
    }
    return;
  }
  DoBeforeCreate();
  if (!ObjCreated()) {
    AddStatement(CreateDef(), stStatement, ObjName(), dboTable, odbCreate);
    AddCommentOf(*this, CRLF);
    SetObjCreated(true);
  }
  DoAfterCreate();
}

void TTblData::DoBeforeCreate() {
  for (TFldData* f : Flds) f->SetObjCreated(!(f->Computed() && fSkipComputedDef));
  if (!fSkipComputedDef)
    for (TFldData* f : Flds)
      if (f->Computed()) f->DoBeforeCreate();
}

void TTblData::DoAfterCreate() {
  TDbObj::DoAfterCreate();
}

void TTblData::DoBeforeDrop() {
  if (TCustomObjs* target = Objs() ? Objs()->ObjsTarget() : nullptr) {
    for (TTrgData* t : target->Trg)
      if (t->OwnName() == ObjName() && t->ObjCreated()) t->DropDependDef();
    for (TIdxData* x : target->Idx)
      if (x->TblName == ObjName()) x->DropDependDef();
  }
  for (int i = 0; i < UseIn().Count(); ++i) {
    TDependObj* e = UseIn()[i];
    TDbObj* user = e->Obj;
    if (!user) continue;
    if (user == this) {
      e->Active = false;
    } else if (!e->Active) {
      continue;
    } else if (dynamic_cast<TCtrData*>(user) || user->ObjType() == dboPublication) {
      e->Active = false;
      user->DropDependDef();
    } else if (IsComputedFld(user)) {
      e->Active = false;
      user->DropDependDef();
    }
  }
  for (TFldData* f : Flds)
    if (f->Computed() && f->ObjCreated()) f->DoBeforeDrop();
  TDbObj::DoBeforeDrop();
}

void TTblData::SetViewsReCreateFlag() {
  for (TDependObj* e : UseIn())
    if (auto v = dynamic_cast<TViwData*>(e->Obj)) v->SetReCreate(true);
}

bool TTblData::HasIdentity() const {
  for (TFldData* f : Flds)
    if (f->Identity) return true;
  return false;
}

TFldData* TTblData::AddField(std::unique_ptr<TFldData> aFld) {
  if (!aFld) return nullptr;
  aFld->OwnName = ObjName();
  aFld->OwnObj = this;
  std::string key = aFld->ObjName();
  return Flds.Add(std::move(key), std::move(aFld));
}

// ---------------------------------------------------------------------------
// Passes.

namespace {

bool WithDescriptions(const TPassContext& aComparer) {
  return aComparer.CompareObjects().Contains(coDescription);
}

// The column's type compares equal to its twin's for the table's Compare flag.
bool SameColumn(const TFldData& m, const TFldData& t) {
  if (m.Computed()) return m.FieldTypeDef() == t.FieldTypeDef();
  if (m.FieldType == iftDomain && t.FieldType == iftDomain)
    return m.DomainName == t.DomainName && m.NotNullName == t.NotNullName;
  return m.FieldTypeDef() == t.FieldTypeDef() && m.FieldLength == t.FieldLength &&
         m.Nullable == t.Nullable && m.DomainName == t.DomainName && m.DefValue() == t.DefValue() &&
         m.Identity == t.Identity && m.IdentityAlways == t.IdentityAlways &&
         m.IdentityIncrement == t.IdentityIncrement && m.NotNullName == t.NotNullName;
}

// A table the script drops and makes again: a temporary one made ordinary,
// or one whose ON COMMIT changes (set only when the table is made; its rows
// live no longer than a connection).
bool MadeAgain(const TTblData& aMaster, const TTblData& aTarget) {
  return aTarget.GlobalTemporary &&
         (!aMaster.GlobalTemporary || aMaster.TblOnCommit != aTarget.TblOnCommit);
}

}  // namespace

void MarkTables(const TPassContext& aComparer) {
  TCustomObjs* m = aComparer.MObjs();
  if (!m) return;
  ResumeFieldRebuilds(aComparer);
  for (TTblData* mt : m->Tbl) {
    aComparer.DoLogNextLine("Đang kiểm tra table:" + mt->ObjName());
    auto tt = dynamic_cast<TTblData*>(mt->RefObj());
    if (!tt) continue;
    mt->Exists = true;
    mt->SetObjCreated(true);
    mt->Compare = mt->Description() == tt->Description() &&
                  mt->GlobalTemporary == tt->GlobalTemporary &&
                  mt->TblOnCommit == tt->TblOnCommit && mt->SqlSecurity == tt->SqlSecurity &&
                  mt->Published == tt->Published;
    for (TFldData* mf : mt->Flds) {
      TFldData* tf = tt->FieldByName(mf->ObjName());
      if (!tf) {
        mt->Compare = false;
        continue;
      }
      mf->SetObjCreated(true);
      tf->SetObjCreated(true);
      mf->Exists = true;
      mf->PositionTarget = tf->Position;
      tf->PositionTarget = mf->Position;
      mf->Compare = SameColumn(*mf, *tf);
      if (!mf->Compare) mt->Compare = false;
    }
  }
}

void CreateTables(const TPassContext& aComparer) {
  TCustomObjs* m = aComparer.MObjs();
  TCustomSQLExec* exec = aComparer.SQLExec();
  if (!m || !exec) return;
  bool any = false;
  for (TTblData* t : m->Tbl) {
    if (t->CompExclude || t->ObjCreated()) continue;
    if (!any) exec->AddComment(t->GenComment("Create Table..."));
    any = true;
    // Computed columns come after the columns (and tables) they use.
    t->SetSkipComputedDef(true);
    t->CreateDependDef();
    t->SetSkipComputedDef(false);
    t->CreateDependDef();
    if (WithDescriptions(aComparer)) {
      if (!t->Description().empty()) exec->AddDescription(t);
      for (TFldData* f : t->Flds)
        if (!f->Description().empty()) exec->AddDescription(f);
    }
  }
  if (any) exec->AddComment(CRLF);
}

namespace {

// The bytes a stored column takes in a row, about: its type's length, a
// VARCHAR's count, 8 for a BLOB or an array id; none for a computed one.
std::int64_t StoredBytesOf(const TFldData& aColumn) {
  if (aColumn.Computed()) return 0;
  const TFldData* t = &aColumn;
  if (aColumn.FieldType == iftDomain)
    if (const TDmnData* d = aColumn.DmnData()) t = d->Data();
  if (t->FieldType == iftBlob || !t->ArrayBounds.empty()) return 8;
  return t->FieldLength + (t->FieldType == iftVarchar ? 2 : 0) + 8;  // and its alignment
}

// The row a table of the target would have with the master's new columns
// beside all of its own: over what the server takes (a row of 64 KB), the
// columns that go are dropped before the new ones are added.
void DropColumnsForRowRoom(const TPassContext& aComparer, TTblData& aMaster) {
  constexpr std::int64_t kRowBytesWithRoom = 60000;
  auto* tt = dynamic_cast<TTblData*>(aMaster.RefObj());
  if (!tt || tt->CompExclude) return;
  std::int64_t bytes = 0;
  bool drops = false;
  for (TFldData* tf : tt->Flds) {
    if (!tf->ObjCreated()) continue;
    bytes += StoredBytesOf(*tf);
    drops = drops || (DropsColumn(*tt, *tf) && !RowGateKeeps(aComparer, tf));
  }
  for (TFldData* mf : aMaster.Flds)
    if (!mf->CompExclude && !mf->ObjCreated()) bytes += StoredBytesOf(*mf);
  if (!drops || bytes <= kRowBytesWithRoom) return;
  for (bool computed : {true, false})
    for (TFldData* tf : tt->Flds)
      if (tf->Computed() == computed && DropsColumn(*tt, *tf) && !RowGateKeeps(aComparer, tf)) {
        tf->DropDependDef();
        aMaster.SetUpdateFieldPosition(true);
      }
}

}  // namespace

void CreateFields(const TPassContext& aComparer) {
  TCustomObjs* m = aComparer.MObjs();
  if (!m || !aComparer.SQLExec()) return;
  WritePendingRebuildRenames(aComparer);
  // A table whose row would outgrow its page with the new columns beside
  // the old ones loses the old ones first.
  for (TTblData* t : m->Tbl)
    if (!t->CompExclude) DropColumnsForRowRoom(aComparer, *t);
  for (int sweep = 0; sweep < 2; ++sweep) {
    const bool holdComputed = sweep == 0;
    for (TTblData* t : m->Tbl) {
      if (t->CompExclude) continue;
      if (holdComputed && !t->RefObj()) continue;
      // A table made again gets its columns with it.
      if (auto tt = dynamic_cast<const TTblData*>(t->RefObj()); tt && MadeAgain(*t, *tt)) continue;
      t->SetSkipComputedDef(holdComputed);
      for (TFldData* f : t->Flds) {
        if (f->CompExclude || f->ObjCreated()) continue;
        // While the table holds computed columns back, they wait for the
        // second sweep, after every plain column is there.
        if (holdComputed && f->Computed()) continue;
        if (WaitsForAlteredColumns(*f)) continue;
        try {
          if (f->Computed() && t->RefObj() && UsesTargetView(*f)) {
            // Added with a body that uses nothing; its own comes after the
            // views (CompleteStubbedComputed).
            const std::string body = f->Body();
            f->SetBody(StubComputedBody(*f));
            f->CreateDependDef();
            f->SetBody(body);
            f->StubbedCreate = true;
          } else if (!AddColumnOverRows(aComparer, *t, *f)) {
            f->CreateDependDef();
          }
          if (!f->CompExclude) t->SetUpdateFieldPosition(true);  // else not added
        } catch (const std::exception& e) {
          ShowEngineMessage("Create field: " + t->ObjName() + "/" + f->ObjName() + ": " + e.what());
        }
      }
      t->SetSkipComputedDef(false);
    }
  }
}

void CompleteStubbedComputed(const TPassContext& aComparer) {
  TCustomObjs* m = aComparer.MObjs();
  if (!m) return;
  for (TTblData* t : m->Tbl)
    for (TFldData* f : t->Flds) {
      if (!f->StubbedCreate) continue;
      f->StubbedCreate = false;
      f->AddStatement("ALTER TABLE " + aComparer.QuoteIdent(t->ObjName()) + " ALTER " +
                          aComparer.QuoteIdent(f->ObjName()) + " COMPUTED BY " + f->Body(),
                      stStatement, f->ObjName(), dboField, odbAlter, t->ObjName());
    }
}

void CheckFieldPositions(const TPassContext& aComparer) {
  TCustomObjs* m = aComparer.MObjs();
  if (!m) return;
  for (TTblData* mt : m->Tbl) {
    auto tt = dynamic_cast<TTblData*>(mt->RefObj());
    if (!tt || mt->Flds.Count() != tt->Flds.Count()) continue;
    bool all = true, moved = false;
    for (TFldData* mf : mt->Flds) {
      TFldData* tf = tt->FieldByName(mf->ObjName());
      if (!tf) {
        all = false;
        break;
      }
      if (tf->Position != mf->Position) moved = true;
    }
    if (all && moved) mt->SetUpdateFieldPosition(true);
  }
}

void AlterFields(const TPassContext& aComparer) {
  TCustomObjs* m = aComparer.MObjs();
  TCustomSQLExec* exec = aComparer.SQLExec();
  if (!m || !exec) return;
  // 1. Tables whose kind (ordinary or global temporary) or ON COMMIT changed.
  std::unordered_set<const TTblData*> remade;
  for (TTblData* mt : m->Tbl) {
    auto tt = dynamic_cast<TTblData*>(mt->RefObj());
    if (!mt->Exists || mt->Compare || !tt) continue;
    if (mt->GlobalTemporary != tt->GlobalTemporary || MadeAgain(*mt, *tt)) {
      if (!MadeAgain(*mt, *tt)) {
        // The rows of an ordinary table would not survive its re-creation as a
        // temporary one: it stays as it is, said in a comment and a warning.
        std::string why = "Table " + aComparer.QuoteIdent(mt->ObjName()) +
                          " not converted to a global temporary table: its rows would be lost";
        aComparer.AddWarning(why, exec->AddComment(mt->GenComment(why)));
        aComparer.AddRefusal("TABLE " + mt->ObjName(),
                             "not converted to a global temporary table: its rows would be lost");
      } else {
        // What uses the table (views, routines, triggers, keys) lets it go first.
        tt->DoBeforeDrop();
        exec->Add(tt->DropDef(), stStatement, tt->ObjName(), dboTable, odbDrop);
        exec->Add(mt->Def(), stStatement, mt->ObjName(), dboTable, odbCreate);
        // Made again, the table has the master's columns and none of its
        // old ones: nothing is left to change, add or drop among them.
        remade.insert(mt);
        for (TFldData* tf : tt->Flds) tf->SetObjCreated(false);
        for (TFldData* mf : mt->Flds) mf->SetObjCreated(true);
        // Its triggers went with it: each comes back empty here, its body
        // later, once what the body uses is there.
        for (TTrgData* trg : m->Trg) {
          if (trg->CompExclude || trg->ObjCreated() || trg->OwnName() != mt->ObjName()) continue;
          std::string placeholder = trg->EmptyDef();
          exec->Add(placeholder, stTrigger, trg->ObjName(), dboTrigger, odbEmptyCreate);
          trg->SetRestoreBody(true);
          trg->SetObjCreated(true);
          if (TDbObj* twin = trg->RefObj()) twin->SetCurrentDefinition(placeholder);
        }
      }
    }
    if (mt->SqlSecurity != tt->SqlSecurity &&
        aComparer.RequireFirebird(4, "TABLE " + mt->ObjName(), "SQL SECURITY")) {
      const std::string q = aComparer.QuoteIdent(mt->ObjName());
      exec->Add("ALTER TABLE " + q +
                    (mt->SqlSecurity.empty() ? " DROP SQL SECURITY"
                                             : " ALTER SQL SECURITY " + mt->SqlSecurity),
                stStatement, mt->ObjName(), dboTable, odbAlter);
    }
    if (mt->Published != tt->Published &&
        aComparer.RequireFirebird(4, "TABLE " + mt->ObjName(), "PUBLICATION"))
      exec->Add("ALTER TABLE " + aComparer.QuoteIdent(mt->ObjName()) +
                    (mt->Published ? " ENABLE PUBLICATION" : " DISABLE PUBLICATION"),
                stStatement, mt->ObjName(), dboTable, odbAlter);
    if (WithDescriptions(aComparer) && mt->Description() != tt->Description())
      exec->AddDescription(mt);
  }
  // 2. Changed columns.
  bool added = false;
  for (TTblData* mt : m->Tbl) {
    auto tt = dynamic_cast<TTblData*>(mt->RefObj());
    if (!tt || remade.contains(mt)) continue;
    for (TFldData* mf : mt->Flds) {
      TFldData* tf = tt->FieldByName(mf->ObjName());
      // A column held back (a type the target's server lacks) stays as it is.
      if (!tf || mf->CompExclude) continue;
      // A column of a domain made again in this run moves to the new one.
      const TDmnData* remade = mf->FieldType == iftDomain ? mf->DmnData() : nullptr;
      if ((mf->Def() != tf->Def() || (remade && remade->Remade && !mf->Computed())) &&
          !KeepNullableOverNullRows(aComparer, *mt, *mf, *tf))
        AlterField(aComparer, mt, mf, added, tf);
      if (WithDescriptions(aComparer) && mf->Description() != tf->Description())
        exec->AddDescription(mf);
    }
  }
  if (added) exec->AddComment(CRLF);
  // New computed columns over the columns just changed (CreateFields held
  // them back).
  for (TTblData* mt : m->Tbl) {
    if (mt->CompExclude || !mt->RefObj() || remade.contains(mt)) continue;
    for (TFldData* mf : mt->Flds) {
      if (mf->CompExclude || mf->ObjCreated() || !WaitsForAlteredColumns(*mf)) continue;
      mf->CreateDependDef();
      mt->SetUpdateFieldPosition(true);
    }
  }
  // 3. Reordered columns.
  CheckFieldPositions(aComparer);
}

bool DropsColumn(const TTblData& aTarget, const TFldData& aColumn) {
  auto mt = dynamic_cast<const TTblData*>(aTarget.RefObj());
  return !aTarget.CompExclude && !aColumn.CompExclude && mt &&
         !mt->FieldByName(aColumn.ObjName()) && aColumn.ObjCreated();
}

bool DropsTable(const TTblData& aTarget) {
  return !aTarget.CompExclude && !aTarget.RefObj() && aTarget.ObjCreated();
}

void DropFields(const TPassContext& aComparer) {
  TCustomObjs* m = aComparer.MObjs();
  TCustomObjs* t = aComparer.TgtObjs();
  TCustomSQLExec* exec = aComparer.SQLExec();
  if (!m || !t || !exec) return;
  // What holds rows goes only as the row gate (MarkTables) decided.
  // 1. Columns the master table lacks.
  // Computed columns go before plain ones: a computed column may use a plain
  // one that goes too, never the other way round, and the server refuses to
  // drop a column that a computed column still uses.
  bool any = false;
  for (TTblData* tt : t->Tbl) {
    auto mt = dynamic_cast<TTblData*>(tt->RefObj());
    if (tt->CompExclude || !mt) continue;
    for (bool computed : {true, false}) {
      for (int i = 0; i < tt->Flds.Count(); ++i) {
        TFldData* tf = tt->Flds[i];
        if (tf->Computed() != computed) continue;
        if (!DropsColumn(*tt, *tf) || RowGateKeeps(aComparer, tf)) continue;
        if (!any) exec->AddComment(tf->GenComment("Drop table-fields..."));
        any = true;
        tf->DropDependDef();
        mt->SetUpdateFieldPosition(true);
      }
    }
  }
  if (any) exec->AddComment(CRLF);
  // 2. Computed columns of the master that went for a change of what they
  // use (a column of another table, say) come back.
  for (TTblData* mt : m->Tbl) {
    if (mt->CompExclude || !mt->RefObj() || !mt->ObjCreated()) continue;
    for (TFldData* mf : mt->Flds)
      if (mf->Computed() && mf->RefObj() && !mf->ObjCreated() && !mf->UseOfActive()) {
        mf->CreateDependDef();
        mt->SetUpdateFieldPosition(true);
      }
  }
  // 3. Tables the master lacks.
  any = false;
  for (TTblData* tt : t->Tbl) {
    if (!DropsTable(*tt) || RowGateKeeps(aComparer, tt)) continue;
    if (!any) {
      exec->AddReConnect();
      exec->AddComment(tt->GenComment("Drop tables..."));
    }
    any = true;
    tt->DropDependDef();
  }
  if (any) exec->AddComment(CRLF);
}

std::vector<std::pair<std::string, int>> ColumnMoves(const std::vector<std::string>& aNow,
                                                     const std::vector<std::string>& aWanted) {
  std::unordered_map<std::string, int> rank;
  for (size_t i = 0; i < aWanted.size(); ++i) rank.emplace(aWanted[i], static_cast<int>(i));
  // The longest run of aNow in the wanted order (patience sorting, with the
  // links back to rebuild it).
  const size_t n = aNow.size();
  std::vector<int> tails, tailAt, prev(n, -1);
  for (size_t i = 0; i < n; ++i) {
    const int r = rank.at(aNow[i]);
    auto it = std::lower_bound(tails.begin(), tails.end(), r);
    const size_t len = static_cast<size_t>(it - tails.begin());
    if (len > 0) prev[i] = tailAt[len - 1];
    if (it == tails.end()) {
      tails.push_back(r);
      tailAt.push_back(static_cast<int>(i));
    } else {
      *it = r;
      tailAt[len] = static_cast<int>(i);
    }
  }
  std::unordered_set<std::string> stays;
  for (int i = tailAt.empty() ? -1 : tailAt.back(); i >= 0; i = prev[static_cast<size_t>(i)])
    stays.insert(aNow[static_cast<size_t>(i)]);
  // The others, in the wanted order, each placed after the column that comes
  // before it there.
  std::vector<std::string> order = aNow;
  std::vector<std::pair<std::string, int>> moves;
  for (size_t w = 0; w < aWanted.size(); ++w) {
    if (stays.count(aWanted[w])) continue;
    order.erase(std::find(order.begin(), order.end(), aWanted[w]));
    size_t at = 0;
    if (w > 0)
      at = static_cast<size_t>(std::find(order.begin(), order.end(), aWanted[w - 1]) -
                               order.begin()) +
           1;
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), aWanted[w]);
    moves.emplace_back(aWanted[w], static_cast<int>(at) + 1);
  }
  return moves;
}

namespace {

// The columns of a master table in the order its target twin has them once the
// script ran: the target's columns that stay, then those the script adds, in
// the order it adds them; a new table has its plain columns first. Columns
// of the target that the master lacks and that stay are counted too (they
// take positions); the master's order puts them last.
// The script's statements that add columns, by the table they add them to, in
// script order.
using TColumnAdds = std::unordered_map<std::string, std::vector<const TStatement*>>;
TColumnAdds ColumnAdds(const TCustomSQLExec& aExec) {
  TColumnAdds r;
  for (int i = 0; i < aExec.StatementsCount(); ++i) {
    const TStatement* st = aExec.GetStatement(i);
    if (st->ObjType == dboField && st->Operation == odbCreate) r[st->OwnName].push_back(st);
  }
  return r;
}

std::vector<std::string> OrderAfterScript(const TColumnAdds& aAdds, const TTblData& aMaster) {
  std::vector<std::string> r;
  std::unordered_set<std::string> seen;
  auto add = [&](const std::string& name) {
    if (seen.insert(name).second) r.push_back(name);
  };
  if (auto tt = dynamic_cast<const TTblData*>(aMaster.RefObj())) {
    // A column the script drops and adds again (a computed one that
    // changes) is where the script adds it.
    std::unordered_set<std::string> readded;
    if (auto adds = aAdds.find(aMaster.ObjName()); adds != aAdds.end())
      for (const TStatement* st : adds->second)
        for (TFldData* f : tt->Flds)
          if (f->ObjFullName() == st->ObjName) readded.insert(f->ObjName());
    for (TFldData* f : tt->Flds)
      if (f->ObjCreated() && !readded.contains(f->ObjName())) add(f->ObjName());
  } else {
    for (TFldData* f : aMaster.Flds)
      if (!f->Computed()) add(f->ObjName());
  }
  // A column added twice (made again for a change after being put back for
  // another) is where its last ADD puts it.
  if (auto adds = aAdds.find(aMaster.ObjName()); adds != aAdds.end()) {
    std::vector<std::string> added;
    for (const TStatement* st : adds->second)
      for (TFldData* f : aMaster.Flds)
        if (f->ObjFullName() == st->ObjName) added.push_back(f->ObjName());
    for (size_t i = 0; i < added.size(); ++i)
      if (std::find(added.begin() + i + 1, added.end(), added[i]) == added.end()) add(added[i]);
  }
  for (TFldData* f : aMaster.Flds) add(f->ObjName());
  return r;
}

}  // namespace

void UpdateFieldPositions(const TPassContext& aComparer) {
  const TIBServerOptions& o = aComparer.IBServerOptions();
  TCustomObjs* m = aComparer.MObjs();
  TCustomSQLExec* exec = aComparer.SQLExec();
  if (!o.IBCompareOptions().UpdateFieldPosition() || !m || !exec) return;
  // Found once: the statements this pass adds alter columns, they add none.
  const TColumnAdds adds = ColumnAdds(*exec);
  for (TTblData* t : m->Tbl) {
    if (t->CompExclude || !t->UpdateFieldPosition()) continue;
    std::vector<std::string> now = OrderAfterScript(adds, *t), wanted;
    for (TFldData* f : t->Flds)
      // A column refused for the target's server is not made there.
      if (!f->CompExclude || std::find(now.begin(), now.end(), f->ObjName()) != now.end())
        wanted.push_back(f->ObjName());
    for (const std::string& name : now)
      if (!t->FieldByName(name)) wanted.push_back(name);
    const bool ddl = o.SQLServerVersion() >= st_InterBase_6x;
    std::vector<std::pair<std::string, int>> moves;
    if (ddl) {
      moves = ColumnMoves(now, wanted);
    } else {
      // A catalogue update shifts no other column: every master column gets
      // its number.
      for (const std::string& name : wanted)
        moves.emplace_back(name, static_cast<int>(moves.size()) + 1);
    }
    for (const auto& [name, n] : moves) {
      std::string text;
      if (ddl)
        text = "ALTER TABLE " + aComparer.QuoteIdent(t->ObjName()) + " ALTER COLUMN " +
               aComparer.QuoteIdent(name) + " POSITION " + std::to_string(n);
      else
        text = "UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_POSITION = " + std::to_string(n) + CRLF +
               " WHERE RDB$RELATION_NAME = " + QuoteSqlLiteral(t->ObjName(), dbInterBase) +
               " AND RDB$FIELD_NAME = " + QuoteSqlLiteral(name, dbInterBase);
      exec->Add(text, stStatement, name, dboField, odbAlter, t->ObjName());
    }
    t->SetUpdateFieldPosition(false);
  }
}

namespace {

// The catalogue's text of a start value ("" for 0) moved by aBy; unchanged
// when it is no number or would leave the 64-bit range.
void Shift(std::string& aStart, std::int64_t aBy) {
  std::int64_t v = 0;
  try {
    if (!aStart.empty()) v = std::stoll(aStart);
  } catch (const std::exception&) {
    return;
  }
  if (__builtin_add_overflow(v, aBy, &v)) return;
  aStart = v == 0 ? std::string() : std::to_string(v);
}

std::int64_t StepOf(const std::string& aIncrement) {
  try {
    return aIncrement.empty() ? 1 : std::stoll(aIncrement);
  } catch (const std::exception&) {
    return 1;
  }
}

}  // namespace

void AlignStartsToTarget(const TPassContext& aComparer) {
  TCustomObjs* m = aComparer.MObjs();
  TCustomObjs* t = aComparer.TgtObjs();
  if (!m || !t || m->StartsInTargetTerms) return;
  const std::int32_t mOds = m->IBServerOptions().IBDatabaseOptions().ODSMajorVersion;
  const std::int32_t tOds = t->IBServerOptions().IBDatabaseOptions().ODSMajorVersion;
  if (mOds < 12 || tOds < 12 || (mOds >= 13) == (tOds >= 13)) return;
  m->StartsInTargetTerms = true;
  // Firebird 3 master: its first value is start + step, which a later target
  // takes as its start; back, the start is the first value less the step.
  const std::int64_t sign = mOds < 13 ? 1 : -1;
  for (TGnrData* g : m->Gnr) Shift(g->StartWith, sign * StepOf(g->IncrementBy));
  // A Firebird 3 identity column steps by 1.
  for (TTblData* tbl : m->Tbl)
    for (TFldData* f : tbl->Flds)
      if (f->Identity) {
        std::string start = f->IdentityStart;
        Shift(start, sign);
        f->IdentityStart = start;
      }
}
