// Roles.
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <optional>
#include <string>
#include <utility>

#include "engine/access/dbcDBEngine.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Rol.h"

// ---------------------------------------------------------------------------
// Roles.

void TIBDBExtract::ExtractRoles() {
  if (!fRdbRoles) return;
  TDBCQuery& q = *fQ;
  const std::string description =
      fRdbRolDescription ? ", " + TextColumns("R.RDB$DESCRIPTION", "RDB$DESCRIPTION", 1000) : "";
  SetLines(q, {"Select R.RDB$ROLE_NAME, R.RDB$OWNER_NAME" + description + " from RDB$Roles R",
               fRdbRolSysFlag ? "where (Rdb$System_Flag = 0 or Rdb$System_Flag is Null)" : "",
               "Order By R.Rdb$Role_Name"});
  q.Open();
  TDBCField* rName = q.FieldByName("RDB$ROLE_NAME");
  TDBCField* rOwner = q.FieldByName("RDB$OWNER_NAME");
  std::optional<TTextColumn> rDescription;
  if (fRdbRolDescription) rDescription.emplace(q, "RDB$DESCRIPTION", fInlineTexts);
  while (!q.Eof()) {
    auto r = std::make_unique<TRolData>(&Objs());
    r->SetObjName(Text(rName));
    r->OwnName = Text(rOwner);
    if (rDescription) r->SetDescription(rDescription->Value());
    const std::string name = r->ObjName();
    std::unique_ptr<TDbObj> o(std::move(r));
    Objs().AddObj(o, true);
    if (fShowFullLog) DoLogNextLine("--- " + name);
    ProcessPendingMessages();
    q.Next();
  }
  q.Close();
  q.SQL()->Clear();
}
