#include "engine/objects/dbcComp_Gnr.h"

#include "engine/model/dbcCompObj.h"
#include "engine/script/dbcSQL_Exec.h"

std::string TGnrData::Def() const {
  return "CREATE GENERATOR " + QuoteIdent(ObjName());
}

std::string TGnrData::DropDef() const {
  const TIBServerOptions* o = IBserverOptions();
  if (o && o->SQLServerVersion() <= st_InterBase_6x)
    return "/* Drop generator: " + CommentText(QuoteIdent(ObjName())) + " */" + CRLF +
           "DELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = " +
           QuoteSqlLiteral(ObjName(), dbInterBase);
  return "DROP GENERATOR " + QuoteIdent(ObjName());
}

void TGnrData::SetMaxValue(const std::string& Value) {
  if (Value == std::string(27, '9')) {
    fMaxValue.clear();
    NoMaxValue = true;
  } else {
    fMaxValue = Value;
  }
}

void TGnrData::SetCache(const std::string& Value) {
  if (Value == "0") {
    fCache.clear();
    fNoCache = true;
  } else {
    fCache = Value;
  }
}

void TGnrData::SetNoCache(bool Value) {
  fNoCache = Value;
  if (Value) fCache.clear();
}

void CreateGenerators(const TPassArgs& a) {
  TPassSection sec(a.Exec, "/* Create generator... */");
  for (int i = 0; i < a.M.Gnr.Count(); ++i) {
    TGnrData* g = a.M.Gnr[i];
    if (g->CompExclude || g->RefObj() || g->ObjCreated()) continue;
    sec.Open();
    a.Exec.Add(g->CreateDef(), stStatement, g->ObjName(), dboGenerator, odbCreate);
    if (a.Kinds.Contains(coDescription) && !g->Description().empty()) a.Exec.AddDescription(g);
  }
  sec.Close();
}

void AlterGenerators(const TPassArgs& a) {
  if (!a.Kinds.Contains(coDescription)) return;
  TPassSection sec(a.Exec, "");
  for (int i = 0; i < a.M.Gnr.Count(); ++i) {
    TGnrData* g = a.M.Gnr[i];
    if (g->CompExclude || !g->RefObj() || g->Description() == g->RefObj()->Description()) continue;
    sec.Open();
    a.Exec.AddDescription(g);
  }
  sec.Close();
}

void DropGenerators(const TPassArgs& a) {
  TPassSection sec(a.Exec, "/* Drop generator... */");
  for (int i = 0; i < a.T.Gnr.Count(); ++i) {
    TGnrData* g = a.T.Gnr[i];
    if (g->CompExclude || g->RefObj() || !g->ObjCreated()) continue;
    sec.Open();
    g->DropDependDef();
  }
  sec.Close();
}

void CreateGenerators(TCustomDBComparer& aComparer) {
  RunPass(aComparer, [](const TPassArgs& a) { CreateGenerators(a); });
}

void AlterGenerators(TCustomDBComparer& aComparer) {
  RunPass(aComparer, [](const TPassArgs& a) { AlterGenerators(a); });
}

void DropGenerators(TCustomDBComparer& aComparer) {
  RunPass(aComparer, [](const TPassArgs& a) { DropGenerators(a); });
}
