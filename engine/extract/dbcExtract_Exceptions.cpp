// Exceptions.
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <string>
#include <utility>

#include "engine/access/dbcDBEngine.h"
#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Exc.h"
#include "platform/AnsiText.h"
#include "platform/FbCharsets.h"
#include "platform/StrUtils.h"

// ---------------------------------------------------------------------------
// Exceptions.

void TIBDBExtract::ExtractExceptions() {
  TIBServerOptions& o = Objs().IBServerOptions();
  const std::string charSet = o.DBCharSet();
  const bool reconnect =
      o.SQLServerVersion() < st_Firebird_21 && !charSet.empty() && !upz::SameText(charSet, "NONE");
  // Back to the set the connection attached in, which for a catalogue read is
  // UTF8 whatever the database's set: a reconnect in the database's set would
  // leave the next steps unable to read a check or body holding a letter that
  // set lacks.
  const std::string before = fConnection->AttachmentCharSet();
  if (reconnect) fConnection->ReConnect("NONE");
  // Over a connection without character set the description is a blob.
  const bool inlineTexts = fInlineTexts && !reconnect;
  TDBCQuery& q = *fQ;
  SetLines(q,
           {"select E.RDB$EXCEPTION_NAME, E.RDB$MESSAGE, " +
                TextColumns("E.RDB$DESCRIPTION", "RDB$DESCRIPTION", 1000, inlineTexts),
            "from rdb$exceptions E", "where (E.rdb$system_flag = 0 or E.rdb$system_flag is null)",
            "order by E.rdb$exception_name"});
  ReadRows(q, inlineTexts, [&](TNamedRow& r) {
    auto e = std::make_unique<TExcData>(&Objs());
    e->SetObjName(Text(r["RDB$EXCEPTION_NAME"]));
    // RDB$MESSAGE has no set of its own: it holds the bytes of the attachment
    // that wrote it, UTF-8 from a UTF8 one, the database's set from one in
    // that set (a WIN1258 program's message).
    e->Msg = StoredText(r["RDB$MESSAGE"]->AsString());
    if (!IsValidUtf8(e->Msg)) e->Msg = fbclient::TTextCodec(charSet).ToUtf8(e->Msg);
    e->SetDescription(r.TextOf("RDB$DESCRIPTION"));
    const std::string name = e->ObjName();
    OfferObj(std::move(e), name);
  });
  q.SQL()->Clear();
  if (reconnect) fConnection->ReConnect(before);
}
