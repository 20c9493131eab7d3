// The engine's message manager: a list of typed messages (errors, warnings,
// information) that components collect and callers inspect afterwards, and the
// two module functions for errors nobody handles and for letting pending window
// messages through during long work.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/dbcTypes.h"

enum TMsgType : std::uint8_t { mt_Inf = 0, mt_Wrn = 1, mt_Err = 2 };
UPZ_ENUM_NAMES(TMsgType, "mt_Inf", "mt_Wrn", "mt_Err");

// One message.
class TMsgData : public TObject {
 public:
  std::string Msg;
  TMsgType MsgType = mt_Inf;
  std::string FileName;    // script the message is about, empty when none
  std::int32_t PosX = 0;   // column in that script (0-based)
  std::int32_t PosY = 0;   // line in that script
  TObject* Obj = nullptr;  // the object the message is about; not owned

  // Copies all six fields (the object reference, not the object).
  void Assign(const TMsgData& Source);
};

class TMsgManager : public TObject {
 public:
  using TMsgList = std::vector<std::unique_ptr<TMsgData>>;

  const TMsgList& Messages() const { return fMessages; }

  void Clear() { fMessages.clear(); }
  void AddMsg(const std::string& aMsg, TMsgType aMsgType, TObject* aObj = nullptr);
  void AddScriptMsg(const std::string& aMsg, const std::string& aFileName, std::int32_t aPosX,
                    std::int32_t aPosY, TMsgType aMsgType);
  void AddObjMsg(const std::string& aMsg, TObject* aObj, std::int32_t aPosX, std::int32_t aPosY,
                 TMsgType aMsgType);
  // Appends a copy of every message of aMsgMngr, in its order; nothing when null.
  void CopyFrom(const TMsgManager* aMsgMngr);

  bool IsErr() const { return Has(mt_Err); }
  bool IsWrn() const { return Has(mt_Wrn); }
  bool IsInf() const { return Has(mt_Inf); }
  bool IsMsg() const { return !fMessages.empty(); }
  int ErrCount() const { return Count(1u << mt_Err); }
  int WrnCount() const { return Count(1u << mt_Wrn); }
  int InfCount() const { return Count(1u << mt_Inf); }
  int MsgCount() const { return Count((1u << mt_Inf) | (1u << mt_Wrn) | (1u << mt_Err)); }

 private:
  TMsgData& Append(const std::string& aMsg, TMsgType aMsgType);
  bool Has(TMsgType t) const;
  int Count(unsigned mask) const;

  TMsgList fMessages;
};

// Shows an error text that no handler took. Without a window it is written to
// standard error and does not wait; a window may install its own presenter.
void ShowEngineMessage(const std::string& text);
void SetShowEngineMessageHook(std::function<void(const std::string&)> hook);

// Lets the user interface handle whatever is waiting, then returns. A no-op
// until a window installs its pump, and on any thread but the one that
// installed it.
void ProcessPendingMessages();
void SetProcessPendingMessagesHook(std::function<void()> hook);
