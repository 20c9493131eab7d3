// Bodies the body parser could not read: what they use is taken from the
// server's own record of it (RDB$DEPENDENCIES), and the body is compared by
// its text alone.
#include <string>
#include <vector>

#include "engine/access/dbcDBEngine.h"
#include "engine/extract/dbcIBDatabaseExtract.h"
#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcTypes.h"
#include "engine/objects/dbcComp_Ctr.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Exc.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Gnr.h"
#include "engine/objects/dbcComp_Idx.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Trg.h"
#include "engine/objects/dbcComp_Viw.h"
#include "platform/StrUtils.h"

namespace {

// Quotes aText as an InterBase SQL string literal, so that DependentOf can splice object names
// straight into the condition text it builds.
std::string Lit(const std::string& aText) {
  return QuoteSqlLiteral(aText, dbInterBase);
}

// The condition on RDB$DEPENDENCIES D that selects what aObj's body uses:
// its name as a dependent of the kinds it is recorded as. Empty for an
// object the server records no uses of.
std::string DependentOf(const TDbObj* aObj) {
  // The quoted name is built once and reused by every branch below.
  const std::string name = Lit(aObj->ObjName());
  // A field and a check are handled before the kind list and each returns a subquery. A field's
  // uses are looked up under the domain that its column in table OwnName is based on. A check's
  // uses are looked up under the triggers that RDB$CHECK_CONSTRAINTS lists for it.
  if (auto* f = dynamic_cast<const TFldData*>(aObj))  // a computed field: through its domain
    return "D.RDB$DEPENDENT_TYPE = 3 and D.RDB$DEPENDENT_NAME in (select RDB$FIELD_SOURCE from "
           "RDB$RELATION_FIELDS where RDB$RELATION_NAME = " +
           Lit(f->OwnName) + " and RDB$FIELD_NAME = " + name + ")";
  if (dynamic_cast<const TCtrData*>(aObj))  // a check: through its triggers
    return "D.RDB$DEPENDENT_TYPE = 2 and D.RDB$DEPENDENT_NAME in (select RDB$TRIGGER_NAME from "
           "RDB$CHECK_CONSTRAINTS where RDB$CONSTRAINT_NAME = " +
           name + ")";
  // The first matching class picks the list of dependent types. Functions and packages are matched
  // by ObjType rather than by class, and a domain and a package each take two codes.
  std::string types;
  if (dynamic_cast<const TViwData*>(aObj))
    types = "1";
  else if (dynamic_cast<const TTrgData*>(aObj))
    types = "2";
  else if (dynamic_cast<const TPrcData*>(aObj))
    types = "5";
  else if (dynamic_cast<const TIdxData*>(aObj))
    types = "6";
  else if (dynamic_cast<const TDmnData*>(aObj))
    types = "3, 4";
  else if (aObj->ObjType() == dboFunction)
    types = "15";
  else if (aObj->ObjType() == dboPackage)
    types = "18, 19";
  // For any other kind the result is empty, and LinkServerDependencies then skips the object
  // without running a query.
  if (types.empty()) return {};
  // Example: for a procedure named P the result is D.RDB$DEPENDENT_NAME = 'P' and
  // D.RDB$DEPENDENT_TYPE in (5).
  return "D.RDB$DEPENDENT_NAME = " + name + " and D.RDB$DEPENDENT_TYPE in (" + types + ")";
}

}  // namespace

// Runs one query per object on a single reused query, and links the object to each used object
// that is found in the collections.
void TIBDBExtract::LinkServerDependencies(const std::vector<TDbObj*>& aObjs) {
  // When there is nothing to link, no query object is created.
  if (aObjs.empty()) return;
  std::unique_ptr<TDBCQuery> q = NewQuery();
  TCustomObjs& o = Objs();
  for (TDbObj* obj : aObjs) {
    const std::string where = DependentOf(obj);
    if (where.empty()) continue;
    // The SQL text is rebuilt for each object, so the previous text is cleared first.
    TStringList& sql = *q->SQL();
    sql.Clear();
    sql.Add("select D.RDB$DEPENDED_ON_NAME, D.RDB$FIELD_NAME, D.RDB$DEPENDED_ON_TYPE");
    sql.Add("from RDB$DEPENDENCIES D where " + where);
    q->Open();
    while (!q->Eof()) {
      // Catalogue names come padded, so they are trimmed before the name lookups below.
      const std::string on = upz::Trim(q->FieldByName("RDB$DEPENDED_ON_NAME")->AsString());
      const std::string fld = upz::Trim(q->FieldByName("RDB$FIELD_NAME")->AsString());
      TDBCField* t = q->FieldByName("RDB$DEPENDED_ON_TYPE");
      TDbObj* used = nullptr;
      // Names starting with RDB$ are never looked up, so for those rows used stays null.
      if (!upz::StartsText(on, "RDB$")) {
        // A null type becomes -1 and falls to the default case. Codes 0 and 1 try tables and then
        // views. Code 15 tries PSQL functions before legacy ones. Codes 18 and 19 ask the package
        // collection.
        switch (t->IsNull() ? -1 : t->AsInteger()) {
          case 0:
          case 1:
            used = o.GetTable(on);
            if (!used) used = o.GetView(on);
            break;
          case 5:
            used = o.GetProcedure(on);
            break;
          case 7:
            used = o.GetException(on);
            break;
          case 9:
            used = o.GetDomain(on);
            break;
          case 10:
            used = o.GetIndex(on);
            break;
          case 14:
            used = o.GetGenerator(on);
            break;
          case 15:
            used = o.GetPsqlFunction(on);
            if (!used) used = o.GetFunction(on);
            break;
          case 18:
          case 19:
            used = o.Pkg.ObjectOf(on);
            break;
          default:
            break;
        }
      }
      // A use of the object itself, or of a name that is not in the collections, adds no link.
      if (used && used != obj) {
        // The column is kept only when the used object is a table or view. Example: a view reading
        // column X of table T is linked as (view, T, "X"), while a link to a procedure carries an
        // empty column.
        const bool column =
            !fld.empty() && (dynamic_cast<TTblData*>(used) || dynamic_cast<TViwData*>(used));
        o.LinkDepend(obj, used, column ? fld : std::string());
      }
      q->Next();
    }
    // The query is closed before the next object's SQL is set.
    q->Close();
  }
}
