// Views and their fields.
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/access/dbcDBEngine.h"
#include "engine/extract/dbcPackedRows.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Dmn.h"
#include "engine/objects/dbcComp_Tbl.h"
#include "engine/objects/dbcComp_Viw.h"
#include "platform/StrUtils.h"

namespace {

// A view's select text: the source text, its final "WITH CHECK" (any case)
// completed to "WITH CHECK OPTION".
std::string ViewSourceText(const std::string& aSource) {
  // Only a text whose last ten characters are WITH CHECK, in any case, is completed. For example,
  // "... where A > 0 with check" ends as WITH CHECK OPTION, while a text already ending in OPTION
  // is left as it is.
  std::string body = TIBDBExtract::SourceText(aSource);
  if (body.size() >= 10 &&
      upz::UpperCase(std::string_view(body).substr(body.size() - 10)) == "WITH CHECK")
    body.replace(body.size() - 10, 10, "WITH CHECK OPTION");
  return body;
}

}  // namespace

// ---------------------------------------------------------------------------
// Views.

void TIBDBExtract::ExtractViews() {
  std::unique_ptr<TDBCQuery> packed;
  TDBCQuery& q = ManyRowsQuery(packed);
  const bool ibe = IgnoreIBEObjects();
  std::vector<std::string> lines = {
      "select R.Rdb$Relation_Name, " + TextColumns("R.Rdb$View_Source", "RDB$VIEW_SOURCE", 8000) +
          ", " + TextColumns("R.Rdb$Description", "RDB$DESCRIPTION", 1000) + " ",
      "from Rdb$Relations R ", "where (R.Rdb$System_Flag <> 1 or R.Rdb$System_Flag is Null) ",
      "and not R.Rdb$View_BLR is null and R.Rdb$Flags = 1 "};
  if (ibe) lines.push_back(" and R.Rdb$relation_name not like 'IBE$%' ");
  lines.push_back("Order by R.Rdb$Relation_Name ");
  SetSQL(q, lines);

  // The columns of every view in one query, each with the table column its
  // source stands for (the first column of that source, as the catalogue
  // gives it) when the source is a system-named one.
  struct TViewColumn {
    std::string Name, Description, Source, SourceRelation, SourceField;
  };
  // Columns are grouped by view name and filled before the view rows are read, so each view takes
  // its fields without a query of its own.
  std::unordered_map<std::string, std::vector<TViewColumn>> columns;
  {
    std::unique_ptr<TDBCQuery> qf = ManyRows(NewQuery(), fConnection, Objs());
    std::vector<std::string> fl = {
        "Select R.Rdb$Relation_Name, R.Rdb$Field_Name, R.Rdb$Field_Position, R.Rdb$Field_Source, " +
            TextColumns("R.Rdb$Description", "RDB$DESCRIPTION", 1000) + ",",
        "case when position('RDB$' in R.Rdb$Field_Source) > 0 then (Select first 1 "
        "S.Rdb$Relation_Name from Rdb$Relation_Fields S where S.Rdb$Field_Source = "
        "R.Rdb$Field_Source) end SRC_RELATION_NAME,",
        "case when position('RDB$' in R.Rdb$Field_Source) > 0 then (Select first 1 "
        "S.Rdb$Field_Name from Rdb$Relation_Fields S where S.Rdb$Field_Source = "
        "R.Rdb$Field_Source) end SRC_FIELD_NAME",
        "from Rdb$Relation_Fields R join Rdb$Relations V on V.Rdb$Relation_Name = "
        "R.Rdb$Relation_Name",
        "where (V.Rdb$System_Flag <> 1 or V.Rdb$System_Flag is Null) ",
        "and not V.Rdb$View_BLR is null and V.Rdb$Flags = 1 "};
    if (ibe) fl.push_back(" and V.Rdb$relation_name not like 'IBE$%' ");
    fl.push_back("order by R.Rdb$Relation_Name, R.Rdb$Field_Position, R.Rdb$Field_Name");
    SetSQL(*qf, fl);
    std::vector<TViewColumn>* current = nullptr;
    std::string currentName;
    ReadRows(*qf, fInlineTexts, [&](TNamedRow& r) {
      // Rows arrive ordered by view name, so the map is looked up only when the name changes. The
      // pointer stays valid because unordered_map does not move its elements on rehash.
      if (std::string view = Text(r["RDB$RELATION_NAME"]); !current || view != currentName) {
        currentName = std::move(view);
        current = &columns[currentName];
      }
      current->push_back({Text(r["RDB$FIELD_NAME"]), r.TextOf("RDB$DESCRIPTION"),
                          Text(r["RDB$FIELD_SOURCE"]), Text(r["SRC_RELATION_NAME"]),
                          Text(r["SRC_FIELD_NAME"])});
    });
  }

  ReadRows(q, fInlineTexts, [&](TNamedRow& r) {
    auto viw = std::make_unique<TViwData>(&Objs());
    const std::string name = Text(r["RDB$RELATION_NAME"]);
    viw->SetObjName(name);
    viw->SetDescription(r.TextOf("RDB$DESCRIPTION"));
    viw->SetBody(ViewSourceText(r.TextOf("RDB$VIEW_SOURCE")));
    if (auto it = columns.find(name); it != columns.end()) {
      for (TViewColumn& c : it->second) {
        auto f = std::make_unique<TFldData>(&Objs());
        f->SetObjName(c.Name);
        f->SetDescription(c.Description);
        viw->AddField(std::move(f));
        // A system-named source links the view to the table and column it came from, when the
        // Tables step read that table. Any other source is a domain and links the view to it, when
        // that domain is present.
        if (c.Source.find("RDB$") != std::string::npos) {
          if (TTblData* t = Objs().GetTable(c.SourceRelation))
            Objs().LinkDepend(viw.get(), t, c.SourceField, -1, -1);
        } else if (TDmnData* d = Objs().GetDomain(c.Source)) {
          Objs().LinkDepend(viw.get(), d, "", -1, -1);
        }
      }
      // Each view's column list is dropped once it has been used, so the map shrinks as the views
      // are read.
      columns.erase(it);
    }
    OfferObj(std::move(viw), name);
  });
}
