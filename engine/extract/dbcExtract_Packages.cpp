// Packages (Firebird 3).
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/access/dbcConnection_FIB.h"
#include "engine/access/dbcDBEngine.h"
#include "engine/extract/dbcPackedRows.h"
#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/model/dbcMsgMngr.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Exc.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Rol.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "engine/script/dbcIBExParser.h"
#include "platform/FbAccess.h"
#include "platform/StrUtils.h"

// ---------------------------------------------------------------------------
// Packages (Firebird 3), read before the bodies are parsed: header and body
// sources, the comments on the package, its routines and their parameters,
// and what the package uses (the catalogue's dependencies of its header and
// body).

void TIBDBExtract::ExtractPackages() {
  // A plain query is used here, not the packed-rows query, because it is reused below for the
  // routine list and for the dependencies.
  std::unique_ptr<TDBCQuery> q = NewQuery();
  // RDB$SQL_SECURITY is selected only from on-disk structure 13 on. The system-flag test also
  // keeps rows whose flag is null, since "<> 1" alone would drop them.
  std::vector<std::string> lines = {
      "select RDB$PACKAGE_NAME, RDB$PACKAGE_HEADER_SOURCE, RDB$PACKAGE_BODY_SOURCE,",
      "RDB$DESCRIPTION, RDB$VALID_BODY_FLAG",
      Objs().IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 13 ? ", RDB$SQL_SECURITY"
                                                                         : "",
      "from RDB$PACKAGES", "where (RDB$SYSTEM_FLAG <> 1 or RDB$SYSTEM_FLAG is null)"};
  // The IBE$ filter has to go in before the "order by" line, which is pushed last.
  if (IgnoreIBEObjects()) lines.push_back("and RDB$PACKAGE_NAME not like 'IBE$%'");
  lines.push_back("order by RDB$PACKAGE_NAME");
  SetSQL(*q, lines);
  // Holds raw pointers to the packages that OfferObj accepted. It is used only to tell whether any
  // were read at all.
  std::vector<TPkgData*> read;
  q->Open();
  while (!q->Eof()) {
    auto pkg = std::make_unique<TPkgData>(&Objs());
    pkg->SetObjName(Text(q->FieldByName("RDB$PACKAGE_NAME")));
    pkg->HeaderSource =
        SourceText(StoredText(q->FieldByName("RDB$PACKAGE_HEADER_SOURCE")->AsString()));
    // A body the server holds as invalid (its header changed since) is no
    // body: isql -x writes none, and nothing can call into it.
    if (TDBCField* valid = q->FieldByName("RDB$VALID_BODY_FLAG"); valid->IsNull() || Int(valid))
      pkg->BodySource =
          SourceText(StoredText(q->FieldByName("RDB$PACKAGE_BODY_SOURCE")->AsString()));
    else
      pkg->InvalidBodySource =
          SourceText(StoredText(q->FieldByName("RDB$PACKAGE_BODY_SOURCE")->AsString()));
    // The description is read whether or not the body is valid.
    pkg->SetDescription(StoredText(q->FieldByName("RDB$DESCRIPTION")->AsString()));
    pkg->SqlSecurity = SqlSecurity(*q, OdsGE13());
    // CurrentHeader and CurrentBody snapshot what was read. For an invalid body, CurrentBody
    // copies a BodySource that the else branch left unset.
    pkg->CurrentHeader = pkg->HeaderKey();
    pkg->CurrentBody = pkg->BodySource;
    // The pointer and the name are taken before the move, because pkg is empty once OfferObj owns
    // it.
    TPkgData* p = pkg.get();
    const std::string name = pkg->ObjName();
    if (OfferObj(std::move(pkg), name)) read.push_back(p);
    q->Next();
  }
  q->Close();
  // With no package read, the grant links, routines and dependencies below have nothing to attach
  // to, so they are skipped.
  if (read.empty()) return;
  // The grants on packages and to them, read before the packages.
  for (TGntData* g : Objs().Gnt) {
    if (g->GntObjType == dboPackage)
      if (TPkgData* p = Objs().Pkg.ObjectOf(g->GntObjName)) Objs().LinkDepend(g, p);
    if (g->GntUserType == dboPackage)
      if (TPkgData* p = Objs().Pkg.ObjectOf(g->User)) Objs().LinkDepend(g, p);
  }

  // The routines in declaration order, procedures first, then their
  // parameters' comments.
  SetLines(*q, {"select 0 KIND, RDB$PACKAGE_NAME PKG, RDB$PROCEDURE_NAME NAME, RDB$DESCRIPTION,",
                "RDB$PROCEDURE_ID POS from RDB$PROCEDURES where RDB$PACKAGE_NAME is not null",
                "union all",
                "select 1, RDB$PACKAGE_NAME, RDB$FUNCTION_NAME, RDB$DESCRIPTION, RDB$FUNCTION_ID",
                "from RDB$FUNCTIONS where RDB$PACKAGE_NAME is not null", "order by 2, 1, 5"});
  // A second query is needed because the parameter SQL is prepared while q still holds the routine
  // SQL.
  std::unique_ptr<TDBCQuery> qp = NewQuery();
  SetLines(*qp,
           {"select 0 KIND, RDB$PACKAGE_NAME PKG, RDB$PROCEDURE_NAME NAME, RDB$PARAMETER_NAME PRM,",
            "RDB$DESCRIPTION, RDB$PARAMETER_TYPE T, RDB$PARAMETER_NUMBER N",
            "from RDB$PROCEDURE_PARAMETERS where RDB$PACKAGE_NAME is not null", "union all",
            "select 1, RDB$PACKAGE_NAME, RDB$FUNCTION_NAME, RDB$ARGUMENT_NAME, RDB$DESCRIPTION, 0,",
            "RDB$ARGUMENT_POSITION from RDB$FUNCTION_ARGUMENTS",
            "where RDB$PACKAGE_NAME is not null and RDB$ARGUMENT_NAME is not null",
            "order by 2, 1, 3, 6, 7"});
  // Returns null for a name that is not in Pkg or whose object is not a TPkgData. Rows for
  // packages that were not read are therefore skipped.
  auto find = [this](const std::string& aName) {
    return dynamic_cast<TPkgData*>(Objs().Pkg.ObjectOf(aName));
  };
  q->Open();
  while (!q->Eof()) {
    if (TPkgData* p = find(Text(q->FieldByName("PKG")))) {
      TPkgData::TRoutine r;
      // KIND 0 is a procedure and 1 a function. "order by 2, 1, 5" sorts by package, then kind,
      // then id, so each package lists its procedures before its functions, in id order.
      r.Func = Int(q->FieldByName("KIND")) == 1;
      r.Name = Text(q->FieldByName("NAME"));
      r.Description = StoredText(q->FieldByName("RDB$DESCRIPTION")->AsString());
      p->Routines.push_back(std::move(r));
    }
    q->Next();
  }
  q->Close();
  qp->Open();
  while (!qp->Eof()) {
    if (TPkgData* p = find(Text(qp->FieldByName("PKG")))) {
      const bool func = Int(qp->FieldByName("KIND")) == 1;
      const std::string routine = Text(qp->FieldByName("NAME"));
      // Parameters arrive sorted by package, kind, routine, parameter type, then position. Each
      // one is added to every routine of the same kind and name. Function arguments without a name
      // were excluded in the SQL.
      for (TPkgData::TRoutine& r : p->Routines)
        if (r.Func == func && r.Name == routine)
          r.Params.emplace_back(Text(qp->FieldByName("PRM")),
                                StoredText(qp->FieldByName("RDB$DESCRIPTION")->AsString()));
    }
    qp->Next();
  }
  qp->Close();

  // What the header and the body use (dependent types 18 and 19).
  SetLines(*q,
           {"select D.RDB$DEPENDENT_NAME, D.RDB$DEPENDED_ON_NAME, D.RDB$FIELD_NAME,",
            "D.RDB$DEPENDED_ON_TYPE, D.RDB$PACKAGE_NAME",
            "from RDB$DEPENDENCIES D where D.RDB$DEPENDENT_TYPE in (18, 19)", "order by 1, 2, 3"});
  q->Open();
  while (!q->Eof()) {
    // Rows come for every package header or body dependency. p is null for a package that was not
    // read, and such rows link nothing.
    TPkgData* p = find(Text(q->FieldByName("RDB$DEPENDENT_NAME")));
    const std::string on = Text(q->FieldByName("RDB$DEPENDED_ON_NAME"));
    const std::string fld = Text(q->FieldByName("RDB$FIELD_NAME"));
    const std::string onPkg = Text(q->FieldByName("RDB$PACKAGE_NAME"));
    TDbObj* used = nullptr;
    // Objects whose names start with RDB$ are skipped. When the used object belongs to a package,
    // the dependency points to that package as a whole.
    if (p && !upz::StartsText(on, "RDB$")) {
      if (!onPkg.empty()) {
        used = find(onPkg);
      } else {
        // Depended-on type 0 is looked up as a table and then as a view; 1, 5, 7, 9, 14 and 15 go
        // to view, procedure, exception, domain, generator and function. Any other type links
        // nothing.
        switch (Int(q->FieldByName("RDB$DEPENDED_ON_TYPE"))) {
          case 0:
            used = Objs().GetTable(on);
            if (!used) used = Objs().GetView(on);
            break;
          case 1:
            used = Objs().GetView(on);
            break;
          case 5:
            used = Objs().GetProcedure(on);
            break;
          case 7:
            used = Objs().GetException(on);
            break;
          case 9:
            used = Objs().GetDomain(on);
            break;
          case 14:
            used = Objs().GetGenerator(on);
            break;
          case 15:
            used = Objs().GetFunction(on);
            break;
          default:
            break;
        }
      }
    }
    // A package's use of its own routines adds no link. The field name is kept only when the used
    // object is a table. For example, a use of column C of table T links with "C", while the same
    // use of a view links with an empty name.
    if (used && used != p) {
      const bool column = !fld.empty() && dynamic_cast<TTblData*>(used);
      Objs().LinkDepend(p, used, column ? fld : std::string());
    }
    q->Next();
  }
  q->Close();
}
