// Parsing the bodies of the extracted objects and linking what they use.
#include "engine/extract/dbcIBDatabaseExtract.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/model/dbcCompObj.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/model/dbcMsgMngr.h"
#include "engine/script/dbcIBExParser.h"

// ---------------------------------------------------------------------------
// Parsing bodies and linking dependencies. The step's first log line
// comes from the driver; "Linking dependencies..." goes between parsing and
// linking.

void TIBDBExtract::ParseBodies() {
  TCustomObjs* objs = fStructure ? fStructure->Objs() : nullptr;
  if (!objs) return;
  TIbExParser parser(this);
  parser.SetObjs(objs);
  parser.IBServerOptions().Assign(&objs->IBServerOptions());
  parser.SetUpdateProgress(false);
  // A body the parser cannot read is no error of the extraction: the object
  // is compared by its text, and what it uses is what the server recorded.
  // Its first error is said once, as a warning; an error about no object
  // reaches the error event.
  parser.SetOnErrorMessage([](TObject*, const std::string&) {});
  parser.SetOnLogNextLine([this](TObject*, const std::string& t) { DoLogNextLine(t); });
  // Packages before the bodies that call their routines.
  if (ExtractObjects().Contains(coPackage) &&
      objs->IBServerOptions().IBDatabaseOptions().ODSMajorVersion >= 12)
    ExtractPackages();
  if (fParsesBodies) parser.ParseBodiesOf(objs);
  std::vector<TDbObj*> unread;
  TMsgManager others;
  for (const auto& m : parser.MsgManager()->Messages()) {
    auto* obj = dynamic_cast<TDbObj*>(m->Obj);
    if (m->MsgType != mt_Err || !obj) {
      others.AddMsg(m->Msg, m->MsgType, m->Obj);
      if (m->MsgType == mt_Err) {
        if (fOnErrorMessage)
          fOnErrorMessage(this, m->Msg);
        else
          ShowEngineMessage(m->Msg);
      }
      continue;
    }
    if (std::find(unread.begin(), unread.end(), obj) != unread.end()) continue;
    unread.push_back(obj);
    const std::string text = m->Msg +
                             " (compared by its text; what it uses is taken from the "
                             "server's dependencies)";
    DoLogNextLine("Warning: " + text);
    others.AddMsg(text, mt_Wrn, obj);
  }
  LinkServerDependencies(unread);
  DoLogNextLine("Linking dependencies...");
  parser.Link_Depend();
  fMsgMngr->CopyFrom(&others);
}
