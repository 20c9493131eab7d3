/*
 * Keeps an owned list of typed messages, plus the process-wide hooks for showing an unhandled
 * error and for pumping the user interface. Every Add method goes through Append, which creates
 * the record, sets its text and type, and returns the stored element so the caller fills the
 * remaining fields in place. Has and Count scan the whole list. Count tests each message's type as
 * a bit of a mask. The hooks live in function-local statics, and the pump also records the thread
 * that installed it.
 */
#include "engine/model/dbcMsgMngr.h"

#include <cstdio>
#include <thread>

void TMsgData::Assign(const TMsgData& Source) {
  *this = Source;
}

TMsgData& TMsgManager::Append(const std::string& aMsg, TMsgType aMsgType) {
  auto m = std::make_unique<TMsgData>();
  m->Msg = aMsg;
  m->MsgType = aMsgType;
  fMessages.push_back(std::move(m));
  // The reference stays valid across later appends because the vector holds unique_ptrs: growth
  // moves the pointers, not the records.
  return *fMessages.back();
}

void TMsgManager::AddMsg(const std::string& aMsg, TMsgType aMsgType, TObject* aObj) {
  Append(aMsg, aMsgType).Obj = aObj;
}

void TMsgManager::AddScriptMsg(const std::string& aMsg, const std::string& aFileName,
                               std::int32_t aPosX, std::int32_t aPosY, TMsgType aMsgType) {
  auto& m = Append(aMsg, aMsgType);
  m.FileName = aFileName;
  m.PosX = aPosX;
  m.PosY = aPosY;
}

void TMsgManager::AddObjMsg(const std::string& aMsg, TObject* aObj, std::int32_t aPosX,
                            std::int32_t aPosY, TMsgType aMsgType) {
  auto& m = Append(aMsg, aMsgType);
  m.Obj = aObj;
  m.PosX = aPosX;
  m.PosY = aPosY;
}

void TMsgManager::CopyFrom(const TMsgManager* aMsgMngr) {
  if (!aMsgMngr) return;
  // Copy by index: copying a manager into itself doubles it and must not loop.
  size_t n = aMsgMngr->fMessages.size();
  for (size_t i = 0; i < n; ++i) {
    auto m = std::make_unique<TMsgData>();
    m->Assign(*aMsgMngr->fMessages[i]);
    fMessages.push_back(std::move(m));
  }
}

bool TMsgManager::Has(TMsgType t) const {
  for (const auto& m : fMessages)
    if (m->MsgType == t) return true;
  return false;
}

int TMsgManager::Count(unsigned mask) const {
  int n = 0;
  for (const auto& m : fMessages)
    if (mask & (1u << m->MsgType)) ++n;
  return n;
}

namespace {
std::function<void(const std::string&)>& MessageHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}
std::function<void()>& PumpHook() {
  static std::function<void()> hook;
  return hook;
}
// The thread that installed the pump: the only one whose user interface it
// may run (an extraction on a worker thread pumps nothing).
std::thread::id& PumpThread() {
  static std::thread::id id;
  return id;
}
}  // namespace

void ShowEngineMessage(const std::string& text) {
  if (auto& hook = MessageHook()) {
    hook(text);
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

void SetShowEngineMessageHook(std::function<void(const std::string&)> hook) {
  MessageHook() = std::move(hook);
}

void ProcessPendingMessages() {
  if (auto& hook = PumpHook(); hook && std::this_thread::get_id() == PumpThread()) hook();
}

void SetProcessPendingMessagesHook(std::function<void()> hook) {
  PumpHook() = std::move(hook);
  PumpThread() = std::this_thread::get_id();
}
