#include "engine/script/dbcIBSQLExec.h"

#include "engine/model/dbcCompObj.h"
#include "engine/script/dbcIBExParser.h"

TIBSQLExec::TIBSQLExec(TComponent* AOwner) : TSQLExec(AOwner) {
  fDatabaseType = dbInterBase;
}

void TIBSQLExec::LoadScript(const TStringList& aScript) {
  fStatement = nullptr;
  StatSeq.clear();
  Line = 0;
  fIsUpdate = false;
  fMsgMngr->Clear();
  TObjs objs;
  objs.SetDatabaseType(dbInterBase);
  TIbExParser parser;
  parser.IBServerOptions().SetSQLServerVersion(IBServerOptions().SQLServerVersion());
  parser.IBServerOptions().SetSQLDialect(1);
  parser.SetOnErrorMessage([this](TObject*, const std::string& t) { DoErrorMessage(t); });
  parser.SetOnLogNextLine([this](TObject*, const std::string& t) { DoLogNextLine(t); });
  parser.SetOnProgressUpdate(
      [this](TObject*, std::int32_t v, std::int32_t m) { DoProgressUpdate(v, m); });
  parser.SetScriptFileName(fScriptFileName);
  parser.SetOnAddStatement([this](TObject*, const std::string& aText, TStatType aTyp,
                                  const std::string& aObjName, TDbObject aObjType,
                                  TDbOperation aOperation, const std::string& aOwnName,
                                  TStatement*& st) {
    st = Add(aText, aTyp, aObjName, aObjType, aOperation, aOwnName, "");
  });
  DoLogNextLine("Loading script...");
  parser.ParseScript(aScript, &objs);
  // Only what the script itself declared replaces the executor's settings: a
  // script without CONNECT keeps the executor's database and credentials.
  if (!parser.ConnectionOptions().DatabaseName().empty())
    SetConnectionOptions(parser.ConnectionOptions());
  if (parser.SQLDialectSet) IBServerOptions().SetSQLDialect(parser.IBServerOptions().SQLDialect());
  if (parser.CharSetSet) IBServerOptions().SetDBCharSet(parser.IBServerOptions().DBCharSet());
  fMsgMngr->CopyFrom(parser.MsgManager());
  DoLogNextLine("Script loaded.");
}
