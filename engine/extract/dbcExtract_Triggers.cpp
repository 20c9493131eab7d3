// Triggers.
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/access/dbcDBEngine.h"
#include "engine/extract/dbcPackedRows.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Trg.h"

namespace {

// The event of a database trigger, and the time and event of the six
// single-event trigger types.
void DecodeTriggerType(TTrgData& t) {
  // DDL triggers belong to the database rather than to a relation, so the owner name is
  // overwritten and the event text comes from TTrgData::DdlEvents over the whole type code.
  if (t.IsDdlTrigger()) {
    t.SetOwnName("DATABASE");
    t.EventType = TTrgData::DdlEvents(t.Typ);
    return;
  }
  if (t.IsDatabaseTrigger()) {
    t.SetOwnName("DATABASE");
    static const char* const kEvents[] = {"CONNECT", "DISCONNECT", "TRANSACTION START",
                                          "TRANSACTION COMMIT", "TRANSACTION ROLLBACK"};
    // The type indexes the event list from 8192: 8192 gives CONNECT, 8194 gives TRANSACTION START
    // and 8196 gives TRANSACTION ROLLBACK, while a code above 8196 leaves EventType as it was.
    if (t.Typ <= 8196) t.EventType = kEvents[t.Typ - 8192];
    return;
  }
  // Codes 1 to 6 pair a time with an event: odd codes are BEFORE and even codes AFTER, and (Typ -
  // 1) / 2 picks the event. For example, 4 gives AFTER and (4 - 1) / 2 = 1, which is UPDATE; other
  // codes keep their defaults.
  if (t.Typ >= 1 && t.Typ <= 6) {
    t.BefAft = (t.Typ % 2 == 1) ? baBefore : baAfter;
    static const TInsUpdDelType kEvents[] = {iudInsert, iudUpdate, iudDelete};
    t.InsUpdDel = TInsUpdDelSet{kEvents[(t.Typ - 1) / 2]};
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Triggers.

std::string TIBDBExtract::ExternalTriggerBody(const std::string& aEngine,
                                              const std::string& aEntryPoint,
                                              const std::string& aSource) {
  // With entry point e, engine X and source s this gives EXTERNAL NAME 'e' ENGINE X AS 's'. The
  // engine is quoted as an identifier only where needed, and the other two are quoted as literals.
  std::string r = "EXTERNAL NAME " + QuoteSqlLiteral(aEntryPoint, dbInterBase) + " ENGINE " +
                  ::QuoteIdent(aEngine, dbInterBase, st_Firebird_30, 3, iqAutoQuote);
  if (!aSource.empty()) r += " AS " + QuoteSqlLiteral(aSource, dbInterBase);
  return r;
}

void TIBDBExtract::ExtractTriggers() {
  // The WHERE clause shared by the count query and the row query leaves out triggers of system
  // relations, triggers that implement CHECK constraints, and the source-less CHECK_ triggers of
  // views.
  std::vector<std::string> filter = {
      " where (R.rdb$system_flag <> 1 or R.rdb$system_flag is Null) ",
      " and NOT EXISTS (SELECT * FROM RDB$CHECK_CONSTRAINTS CHK WHERE ",
      " T.RDB$TRIGGER_NAME = CHK.RDB$TRIGGER_NAME) ",
      " and not (R.rdb$view_blr is not null",
      " and T.rdb$trigger_name like 'CHECK_%' ",
      " and T.rdb$trigger_source is null)"};
  if (IgnoreIBEObjects()) filter.push_back(" and T.rdb$trigger_name not like 'IBE$%' ");
  std::unique_ptr<TDBCQuery> packed;
  TDBCQuery& q = ManyRowsQuery(packed);
  TKindProgress progress{"Triggers"};
  // Firebird 3: a trigger of an external engine names it and its entry point.
  const bool ods12 = Objs().IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 12;
  // The count query runs only when someone listens for detailed progress, and it uses the same
  // filter so that its count matches the rows read.
  if (fOnProgressUpdateEx) {
    std::vector<std::string> lines = {" select Count(*)", " from rdb$triggers T ",
                                      " join rdb$relations R on R.rdb$relation_name = "
                                      "T.rdb$relation_name"};
    lines.insert(lines.end(), filter.begin(), filter.end());
    StartProgress(progress, q, lines);
  }
  std::vector<std::string> lines = {
      " select T.RDB$TRIGGER_NAME, T.RDB$RELATION_NAME, " +
          TextColumns("T.RDB$TRIGGER_SOURCE", "RDB$TRIGGER_SOURCE", 8000) + ", " +
          TextColumns("T.RDB$DESCRIPTION", "RDB$DESCRIPTION", 1000) + ",",
      " T.RDB$TRIGGER_TYPE, T.RDB$TRIGGER_SEQUENCE, T.RDB$TRIGGER_INACTIVE,",
      " T.RDB$SYSTEM_FLAG ",
      ods12 ? " , T.RDB$ENGINE_NAME, T.RDB$ENTRYPOINT " : "",
      Objs().IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 13
          ? " , " + SqlSecurityColumn("T.")
          : "",
      " from rdb$triggers T ",
      " left join rdb$relations R on R.rdb$relation_name = T.rdb$relation_name"};
  lines.insert(lines.end(), filter.begin(), filter.end());
  lines.push_back(" order by T.rdb$trigger_name ");
  SetSQL(q, lines);
  ReadRows(q, fInlineTexts, [&](TNamedRow& r) {
    auto trg = std::make_unique<TTrgData>(&Objs());
    trg->SetObjName(Text(r["RDB$TRIGGER_NAME"]));
    trg->SetOwnName(Text(r["RDB$RELATION_NAME"]));
    trg->Position = r["RDB$TRIGGER_SEQUENCE"]->AsInteger();
    trg->SetBody(SourceText(r.TextOf("RDB$TRIGGER_SOURCE")));
    // An external trigger's stored source, if any, becomes the AS part of its EXTERNAL NAME body,
    // and on databases before ODS 12 the engine name is never read.
    if (const std::string engine = ods12 ? TrimStr(q, "RDB$ENGINE_NAME") : ""; !engine.empty())
      trg->SetBody(ExternalTriggerBody(engine, TrimStr(q, "RDB$ENTRYPOINT"), trg->Body()));
    trg->SourceBody = trg->Body();
    trg->SqlSecurity = SqlSecurity(q, OdsGE13());
    trg->Active = r["RDB$TRIGGER_INACTIVE"]->AsInteger() == 0;
    trg->SetDescription(r.TextOf("RDB$DESCRIPTION"));
    // Typ must be set before DecodeTriggerType is called, because that function reads it.
    trg->Typ = r["RDB$TRIGGER_TYPE"]->AsInt64();
    DecodeTriggerType(*trg);
    // The name is copied before the object is moved into OfferObj, since trg is empty after the
    // move.
    const std::string name = trg->ObjName();
    OfferObj(std::move(trg), name);
    Advance(progress, name);
  });
}
