// The extraction framework: TCustomExtract holds the structure it fills, the
// kinds to extract, the include and exclude name masks, the events through
// which it reports, and the name filter that decides whether an object may
// enter the structure. Dialect extractors derive from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/model/dbcClasses.h"
#include "engine/model/dbcDBStructure.h"
#include "engine/model/dbcMsgMngr.h"
#include "engine/model/dbcTypes.h"
#include "platform/Classes.h"

class TCustomExtract : public TComponent, public TStructureFiller {
 public:
  explicit TCustomExtract(TComponent* AOwner = nullptr);
  ~TCustomExtract() override;

  // Fills the structure. The base clears the message manager and returns false.
  virtual bool ExtractDatabase();
  // Reports an error to OnErrorMessage, or in a message box when nobody
  // handles it; records it in the message manager as an error either way.
  void DoErrorMessage(const std::string& ErrMsg) override;
  virtual void DoProgressUpdate(std::int32_t Value, std::int32_t MaxValue);
  virtual void DoProgressUpdateEx(bool Detailed, const std::string& aText, std::int32_t Value,
                                  std::int32_t MaxValue);
  virtual void DoDebugMessage(const std::string& aText);
  virtual void DoLogNextLine(const std::string& aText);

  // Offers a finished object to the structure: filed into its collection when
  // the name filter accepts its name and kind, freed otherwise (and freed by
  // the collection when it refuses it). Returns the filed object or nullptr.
  TDbObj* AddObj(std::unique_ptr<TDbObj> aObj);

  // True when the name matches the mask: "*" (or "%") once, at the end (the
  // name begins with the rest) or at the start (the name ends with the rest),
  // case-sensitive. Any other mask matches no name.
  static bool MatchMask(std::string_view aName, std::string_view aMask);
  // The name filter: not excluded, included, carries the structure's prefix
  // where the kind needs one, then OnAcceptObj's answer.
  bool AcceptObjName(const std::string& aObjName, TDbObject aObjType) override;
  // The handler the collection of the structure calls for each object filed:
  // OnAccept_Obj's answer, or else the name filter by the object's class.
  void DoAccept_Obj(TObject* Sender, TDbObj* aObj, bool& Accept);

  TDatabaseType DatabaseType() const { return fDatabaseType; }
  bool ShowFullLog() const { return fShowFullLog; }
  void SetShowFullLog(bool Value) { fShowFullLog = Value; }
  TCustomDBStructure* DBStructure() const { return fStructure; }
  // Attaches the extractor to the structure (detaching it from the previous).
  void SetDBStructure(TCustomDBStructure* Value);
  void ReleaseStructure() override { SetDBStructure(nullptr); }
  TCmpObjSetType ExtractObjects() const { return fExtractObjects; }
  void SetExtractObjects(TCmpObjSetType Value) { fExtractObjects = Value; }
  TMsgManager* MsgManager() const { return fMsgMngr.get(); }
  const TStringList& IncludeObjsNames() const { return fInclObjsNames; }
  // The list's whole text, trimmed, replaces the masks (one mask per line).
  void SetIncludeObjsNames(const TStringList& Value);
  const TStringList& ExcludeObjsNames() const { return fExclObjsNames; }
  void SetExcludeObjsNames(const TStringList& Value);
  std::int32_t ProgressMaxValue() const { return fProgressMaxValue; }
  std::int32_t ProgressValue() const { return fProgressValue; }

  const TProgressUpdateEvent& OnProgressUpdate() const { return fOnProgressUpdate; }
  void SetOnProgressUpdate(TProgressUpdateEvent e) { fOnProgressUpdate = std::move(e); }
  const TProgressUpdateExEvent& OnProgressUpdateEx() const { return fOnProgressUpdateEx; }
  void SetOnProgressUpdateEx(TProgressUpdateExEvent e) { fOnProgressUpdateEx = std::move(e); }
  const TLogNextLineEvent& OnLogNextLine() const override { return fOnLogNextLine; }
  void SetOnLogNextLine(TLogNextLineEvent e) { fOnLogNextLine = std::move(e); }
  const TErrorMessageEvent& OnErrorMessage() const { return fOnErrorMessage; }
  void SetOnErrorMessage(TErrorMessageEvent e) { fOnErrorMessage = std::move(e); }
  const TLogNextLineEvent& OnDebugMessage() const { return fOnDebugMessage; }
  void SetOnDebugMessage(TLogNextLineEvent e) { fOnDebugMessage = std::move(e); }
  const TAcceptObjEvent& OnAcceptObj() const { return fOnAcceptObj; }
  void SetOnAcceptObj(TAcceptObjEvent e) { fOnAcceptObj = std::move(e); }
  const TAccept_ObjEvent& OnAccept_Obj() const { return fOnAccept_Obj; }
  void SetOnAccept_Obj(TAccept_ObjEvent e) { fOnAccept_Obj = std::move(e); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void SetDatabaseType(TDatabaseType Value) { fDatabaseType = Value; }

  TProgressUpdateEvent fOnProgressUpdate;
  TProgressUpdateExEvent fOnProgressUpdateEx;
  TLogNextLineEvent fOnLogNextLine;
  TErrorMessageEvent fOnErrorMessage;
  TLogNextLineEvent fOnDebugMessage;
  std::int32_t fProgressMaxValue = 0;
  std::int32_t fProgressValue = 0;
  bool fShowFullLog = true;
  TCustomDBStructure* fStructure = nullptr;  // not owned
  TDatabaseType fDatabaseType = dbAbstract;
  TCmpObjSetType fExtractObjects = AllCmpObjs;
  std::unique_ptr<TMsgManager> fMsgMngr;
  TStringList fInclObjsNames;
  TStringList fExclObjsNames;
  TAcceptObjEvent fOnAcceptObj;
  TAccept_ObjEvent fOnAccept_Obj;

 private:
  // True when some mask of the list matches the name.
  static bool AnyMaskMatches(const TStringList& aMasks, std::string_view aName);
  void Detach();
};
