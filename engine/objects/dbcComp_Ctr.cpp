/*
 * Builds the SQL of table constraints: the ADD clause, the original CHECK source, and the DROP,
 * including unnamed primary keys. It orders their creation and dropping around the objects they
 * use and the foreign keys that use them. It also finds the primary or unique key a foreign key
 * references, which LinkReferencedKeys records as a dependency. The passes drop target constraints
 * in reverse order and then create the master's in fixed groups, each headed by its comment.
 */
#include "engine/objects/dbcComp_Ctr.h"

#include <iterator>
#include <memory>

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcUseKindRules.h"
#include "engine/script/dbcSQL_Exec.h"
#include "platform/StrUtils.h"

namespace {

// Gives the quoted names in list order, comma separated, or an empty string for an empty list.
std::string QuotedNames(const TDbObj& aObj, const TFldList& aList) {
  std::string r;
  for (TFldData* f : aList) {
    if (!r.empty()) r += ", ";
    r += aObj.QuoteIdent(f->ObjName());
  }
  return r;
}

// Any other action, including udaNoAction, gives an empty string. ConstraintDef writes no clause
// for udaNoAction.
const char* ActionText(TUDAction a) {
  switch (a) {
    case udaRestrict:
      return "RESTRICT";
    case udaCascade:
      return "CASCADE";
    case udaDefault:
      return "SET DEFAULT";
    case udaNull:
      return "SET NULL";
    case udaStatedNoAction:
      return "NO ACTION";
    default:
      return "";
  }
}

}  // namespace

TCtrData::TCtrData(TCustomObjs* aObjs) : TDbObj(aObjs) {
  BecomeKind(*this, dboConstraint, TKindClass::Constraint);
}

// Keeps the object type in step with the constraint type. Other types, such as ctNotNull or ctKey,
// leave the object type unchanged.
void TCtrData::SetctType(TConstraintType Value) {
  fCtType = Value;
  switch (Value) {
    case ctPKey:
      SetObjType(dboPKey);
      break;
    case ctUnique:
      SetObjType(dboUnique);
      break;
    case ctFKey:
      SetObjType(dboFKey);
      break;
    case ctCheck:
      SetObjType(dboCheck);
      break;
    case ctDefault:
      SetObjType(dboDefault);
      break;
    case ctReferences:
      SetObjType(dboReferences);
      break;
    default:
      break;
  }
}

std::string TCtrData::GetObjKeyDef() const {
  if (!ObjName().empty()) return TDbObj::GetObjKeyDef();
  // An unnamed constraint is keyed by its dialect-1 definition, and Twin keeps equal definitions
  // apart: with Twin 2 the key is the definition followed by " #2".
  return Twin > 0 ? DefInSQLDialect1() + " #" + std::to_string(Twin) : DefInSQLDialect1();
}

std::string TCtrData::FieldsSeq() const {
  return QuotedNames(*this, Flds);
}

std::string TCtrData::RefFldsSeq() const {
  return QuotedNames(*this, RefFlds);
}

std::string TCtrData::ConstraintDef(bool /*ForField*/) const {
  std::string r;
  if (!ObjName().empty()) r = "CONSTRAINT " + QuoteIdent(ObjName()) + " ";
  std::string usingClause;
  if (!UsingIndex.empty())
    usingClause = std::string(CRLF) + (UsingDescIndex ? "USING DESC INDEX " : "USING INDEX ") +
                  QuoteIdent(UsingIndex);
  switch (fCtType) {
    case ctFKey: {
      r += "FOREIGN KEY (" + FieldsSeq() + ") REFERENCES " + QuoteIdent(fRefTblName);
      if (!RefFlds.Empty()) r += " (" + RefFldsSeq() + ")";
      std::int32_t ods = Objs() ? Objs()->ODSMajorVersionOfTarget() : 0;
      // The ON UPDATE and ON DELETE actions are written when the target's ODS is unknown (below 1)
      // or above 8. Targets with ODS 1 to 8 get neither.
      if (ods < 1 || ods > 8) {
        if (OnUpdate != udaNoAction) r += std::string(" ON UPDATE ") + ActionText(OnUpdate);
        if (OnDelete != udaNoAction) r += std::string(" ON DELETE ") + ActionText(OnDelete);
      }
      r += usingClause;
      break;
    }
    case ctCheck:
      r += "CHECK" + Body();
      break;
    case ctPKey:
      r += "PRIMARY KEY (" + FieldsSeq() + ")" + usingClause;
      break;
    case ctUnique:
      r += "UNIQUE (" + FieldsSeq() + ")" + usingClause;
      break;
    default:
      break;
  }
  return r;
}

std::string TCtrData::Def() const {
  return "ALTER TABLE " + QuoteIdent(fTblName) + " ADD " + ConstraintDef(false);
}

std::string TCtrData::CreateDef() const {
  std::string r = TDbObj::CreateDef();
  // The stored source is kept only for a check whose Source is "CHECK" followed by exactly its
  // body once trimmed. For example, Source "CHECK (X > 0)" matches Body "(X > 0)", and any other
  // text falls back to the generic form.
  if (r.empty() || fCtType != ctCheck || !upz::StartsText(Source, "CHECK") ||
      upz::Trim(std::string_view(Source).substr(5)) != Body())
    return r;
  r = "ALTER TABLE " + QuoteIdent(fTblName) + " ADD ";
  if (!ObjName().empty()) r += "CONSTRAINT " + QuoteIdent(ObjName()) + " ";
  return r + Source;
}

std::string TCtrData::DropDef() const {
  // A constraint without its own name is dropped by the name the server gave it (SysName), when
  // known.
  const std::string& name = !ObjName().empty() ? ObjName() : SysName;
  if (!name.empty())
    return "ALTER TABLE " + QuoteIdent(fTblName) + " DROP CONSTRAINT " + QuoteIdent(name);
  // With no name at all, the definition is first written out as a comment.
  std::string r = "/* drop constraint: " + CommentText(Def()) + " */" + CRLF;
  // If the table has no primary key, N stays NULL and the block does nothing. The name is trimmed
  // and quoted before the ALTER runs.
  if (fCtType == ctPKey && Objs() && Objs()->ODSMajorVersionOfTarget() >= 12) {
    // A Firebird 3 server refuses the delete from its catalogue: the key is
    // looked up by its table and dropped by the name the server gave it.
    return r + "EXECUTE BLOCK AS" + CRLF + "DECLARE VARIABLE N VARCHAR(63);" + CRLF + "BEGIN" +
           CRLF + "  SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS" + CRLF +
           "  WHERE RDB$RELATION_NAME = " + QuoteSqlLiteral(fTblName, dbInterBase) +
           " AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' INTO :N;" + CRLF +
           "  IF (N IS NOT NULL) THEN" + CRLF + "    EXECUTE STATEMENT " +
           QuoteSqlLiteral("ALTER TABLE " + QuoteIdent(fTblName) + " DROP CONSTRAINT \"",
                           dbInterBase) +
           " || N || '\"';" + CRLF + "END";
  }
  // On older ODS, the unnamed primary key's catalogue row is deleted directly. Unnamed constraints
  // of any other type get only the comment.
  if (fCtType == ctPKey)
    r += std::string("Delete from Rdb$Relation_Constraints") + CRLF +
         "where Rdb$Relation_Name = " + QuoteSqlLiteral(fTblName, dbInterBase) + CRLF +
         "and Rdb$Constraint_Type = " + QuoteSqlLiteral("PRIMARY KEY", dbInterBase);
  return r;
}

void TCtrData::DoBeforeCreate() {
  // Before the constraint is created, each table and table column it uses is created, and so is a
  // key it uses that is not yet created.
  for (int i = 0; i < UseOf().Count(); ++i) {
    TDbObj* used = UseOf()[i]->Obj;
    if (!used) continue;
    // A table, or a column of one (only a table is of the table kind).
    auto fld = dynamic_cast<TFldData*>(used);
    // A column counts only when its owner is a table.
    if (used->ObjType() == dboTable || (fld && fld->OwnObj && fld->OwnObj->ObjType() == dboTable))
      used->CreateDependDef();
    else if (auto key = dynamic_cast<TCtrData*>(used); key && key != this && !key->ObjCreated())
      key->CreateDependDef();  // the key a foreign key references
  }
}

void TCtrData::DoBeforeDrop() {
  // Only primary and unique keys have foreign keys that must go first.
  if (fCtType != ctPKey && fCtType != ctUnique) return;
  if (DatabaseType() == dbInterBase || DatabaseType() == dbAbstract)
    if (TCustomSQLExec* exec = SQLExec()) exec->AddReConnect();
  for (int i = 0; i < UseIn().Count(); ++i) {
    auto fk = dynamic_cast<TCtrData*>(UseIn()[i]->Obj);
    // Each foreign key that uses this key is dropped before it.
    if (fk && fk != this && fk->ctType() == ctFKey) fk->DropDependDef();
  }
}

// The new column is owned by aList. The pointer returned is the one Add gives back.
TFldData* AddKeyField(TFldList& aList, TCustomObjs* aObjs, const std::string& aName) {
  auto f = std::make_unique<TFldData>(aObjs);
  f->SetObjName(aName);
  return aList.Add(aName, std::move(f));
}

namespace {

// Order matters: (A, B) and (B, A) differ.
bool SameColumns(const TFldList& a, const TFldList& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i)
    if (a[i]->ObjName() != b[i]->ObjName()) return false;
  return true;
}

}  // namespace

namespace {

template <typename TKeys>
TCtrData* FindReferencedKeyIn(const TKeys& aKeys, const TCtrData& aFKey) {
  // A constraint that is not a foreign key references nothing.
  if (aFKey.ctType() != ctFKey) return nullptr;
  TCtrData* unique = nullptr;
  for (TCtrData* c : aKeys) {
    if (c->TblName() != aFKey.RefTblName()) continue;
    if (c->ctType() == ctPKey) {
      // Without listed columns a reference means the primary key.
      if (aFKey.RefFlds.Empty() || SameColumns(c->Flds, aFKey.RefFlds)) return c;
    } else if (c->ctType() == ctUnique && !unique && SameColumns(c->Flds, aFKey.RefFlds)) {
      unique = c;
    }
  }
  return unique;
}

}  // namespace

TCtrData* FindReferencedKey(const TCustomObjs& aObjs, const TCtrData& aFKey) {
  return FindReferencedKeyIn(aObjs.Ctr, aFKey);
}

TCtrData* FindReferencedKey(const std::vector<TCtrData*>& aKeys, const TCtrData& aFKey) {
  return FindReferencedKeyIn(aKeys, aFKey);
}

// Only primary and unique keys are gathered, grouped by table name in collection order.
TKeysByTable KeysByTable(const TCustomObjs& aObjs) {
  TKeysByTable r;
  for (TCtrData* c : aObjs.Ctr)
    if (c->ctType() == ctPKey || c->ctType() == ctUnique) r[c->TblName()].push_back(c);
  return r;
}

TCtrData* FindReferencedKey(const TKeysByTable& aKeys, const TCtrData& aFKey) {
  if (aFKey.ctType() != ctFKey) return nullptr;
  auto it = aKeys.find(aFKey.RefTblName());
  return it == aKeys.end() ? nullptr : FindReferencedKeyIn(it->second, aFKey);
}

void LinkReferencedKeys(TCustomObjs& aObjs) {
  const TKeysByTable keys = KeysByTable(aObjs);
  // Only foreign keys find a key, so every other constraint is left unlinked.
  for (TCtrData* c : aObjs.Ctr)
    if (TCtrData* key = FindReferencedKey(keys, *c)) aObjs.LinkDepend(c, key);
}

TCmpObjType CmpKindOf(TConstraintType aType) {
  switch (aType) {
    case ctPKey:
      return coPrimaryKey;
    case ctUnique:
      return coUnique;
    case ctFKey:
      return coForeignKey;
    default:
      return coCheck;  // checks, and the default and NOT NULL constraints of other dialects
  }
}

void DropConstraints(const TPassArgs& a) {
  // Walks the list from the end.
  for (int i = a.T.Ctr.Count() - 1; i >= 0; --i) {
    // Dropping one constraint can drop others and shorten the list, hence the bound check.
    if (i >= a.T.Ctr.Count()) continue;
    TCtrData* c = a.T.Ctr[i];
    if (c->CompExclude || !a.Kinds.Contains(CmpKindOf(c->ctType()))) continue;
    // A target constraint whose twin in the master has the same definition stays.
    if (TDbObj* twin = c->RefObj(); twin && twin->Def() == c->Def()) continue;
    if (c->ObjCreated()) c->DropDependDef();
  }
}

// aKinds limits which constraint types this call creates. The groups then create them in order:
// NOT NULL checks, defaults on MSSQL, primary keys, unique keys, foreign keys (after a reconnect),
// checks, and then defaults.
void CreateConstraints(const TPassArgs& a, TConstraintTypeSet aKinds) {
  struct TGroup {
    TCmpObjType need;
    bool mssqlOnly;
    TConstraintTypeSet types;
    const char* heading;
    bool reconnect;
  };
  const TGroup groups[] = {
      {coCheck, false, {ctNotNull}, "/* Create check(not null)... */", false},
      {coCheck, true, {ctDefault}, "/* Create Default... */", false},
      {coPrimaryKey, false, {ctPKey}, "/* Create Primary Key... */", false},
      {coUnique, false, {ctUnique}, "/* Create Unique... */", false},
      {coForeignKey, false, {ctFKey}, "/* Create Foreign Key... */", true},
      {coCheck, false, {ctCheck, ctNotNull}, "/* Create Check... */", false},
      {coCheck, false, {ctDefault}, "/* Create Default... */", false},
  };
  const int last = static_cast<int>(std::size(groups)) - 1;
  for (int g = 0; g <= last; ++g) {
    const TGroup& grp = groups[g];
    if (!a.Kinds.Contains(grp.need)) continue;
    if (grp.mssqlOnly && a.T.DatabaseType() != dbMSSQL) continue;
    bool opened = false;
    for (int i = 0; i < a.M.Ctr.Count(); ++i) {
      TCtrData* c = a.M.Ctr[i];
      // Types listed in two groups, NOT NULL and default, are created by the first group that
      // reaches them. ObjCreated makes the later group pass over them.
      if (c->CompExclude || !grp.types.Contains(c->ctType()) || !aKinds.Contains(c->ctType()))
        continue;
      // A constraint already created, for example as a dependency of an earlier one, is not
      // written again.
      if (c->ObjCreated()) continue;
      if (!opened) {
        a.Exec.AddComment(grp.heading);
        if (grp.reconnect) a.Exec.AddReConnect();
        opened = true;
      }
      c->CreateDependDef();
    }
    // The closing blank line follows only the last group, and only when that group wrote
    // something.
    if (g == last && opened) a.Exec.AddComment(CRLF);
  }
}

void DropConstraints(const TPassContext& aComparer) {
  RunPass(aComparer, [](const TPassArgs& a) { DropConstraints(a); });
}

void CreateConstraints(const TPassContext& aComparer) {
  RunPass(aComparer, [](const TPassArgs& a) {
    // Defaults are left out here, so the default groups stay empty in this call.
    // CreateDefaultConstraints creates them.
    CreateConstraints(a, {ctPKey, ctUnique, ctFKey, ctCheck, ctKey, ctNotNull, ctReferences});
  });
}

void CreateDefaultConstraints(const TPassContext& aComparer) {
  RunPass(aComparer, [](const TPassArgs& a) { CreateConstraints(a, {ctDefault}); });
}
