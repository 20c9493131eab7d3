/*
 * Runs one Firebird extractor's ExtractDatabase on a worker thread while the caller goes on
 * working on the calling thread. The constructor saves the extractor's and its connection's
 * handlers, replaces each with a wrapper that appends a call to fHeld, and then starts the thread.
 * Finish joins the thread, puts the saved handlers back through Restore and replays fHeld in
 * order. CanRun decides beforehand whether two extractors are apart enough for this.
 */
#include "engine/extract/dbcExtractPair.h"

#include <exception>
#include <string>
#include <utility>

#include "engine/access/dbcConnection_FIB.h"
#include "engine/extract/dbcIBDatabaseExtract.h"

namespace {

// The attachment an extractor's connection stands on; nullptr when it is not
// a Firebird connection.
const TFbDatabase* DatabaseOf(const TIBDBExtract* e) {
  auto* c = e ? dynamic_cast<const TDBCFbConnection*>(e->DBCConnection()) : nullptr;
  return c ? c->Database() : nullptr;
}

}  // namespace

bool TBackgroundExtract::CanRun(const TCustomExtract* aExtract, const TCustomExtract* aOther) {
  // Each condition keeps the two runs apart: distinct extractors, distinct structures, and
  // distinct connections over distinct attachments. An extractor without a structure, or with
  // either accept event, is refused.
  auto* e = dynamic_cast<const TIBDBExtract*>(aExtract);
  auto* o = dynamic_cast<const TIBDBExtract*>(aOther);
  if (!e || !o || e == o || !e->DBStructure() || e->DBStructure() == o->DBStructure()) return false;
  if (e->OnAcceptObj() || e->OnAccept_Obj()) return false;
  const TFbDatabase* a = DatabaseOf(e);
  const TFbDatabase* b = DatabaseOf(o);
  return a && b && a != b && e->DBCConnection() != o->DBCConnection();
}

TBackgroundExtract::TBackgroundExtract(TCustomExtract* aExtract) {
  auto* e = dynamic_cast<TIBDBExtract*>(aExtract);
  if (!e) return;
  fExtract = e;
  TDBCCustomConnection* cn = e->DBCConnection();
  auto* fb = dynamic_cast<TDBCFbConnection*>(cn);
  // Without a Firebird connection nothing is replaced or started, and Finish returns false.
  if (!fb) {
    fExtract = nullptr;
    return;
  }
  // Every event is held with the handler it would have gone to; an error
  // nobody handles is shown as the extractor shows it.
  fOnProgressUpdate = e->OnProgressUpdate();
  fOnProgressUpdateEx = e->OnProgressUpdateEx();
  fOnLogNextLine = e->OnLogNextLine();
  fOnErrorMessage = e->OnErrorMessage();
  fOnDebugMessage = e->OnDebugMessage();
  fOnConnectionError = fb->OnErrorMessage;
  if (fOnProgressUpdate)
    e->SetOnProgressUpdate([this](TObject* s, std::int32_t v, std::int32_t m) {
      // The wrapper copies the saved handler and the arguments into the held call, so reassigning
      // the handlers in Restore later does not change what is replayed.
      fHeld.push_back([h = fOnProgressUpdate, s, v, m] { h(s, v, m); });
    });
  if (fOnProgressUpdateEx)
    e->SetOnProgressUpdateEx(
        [this](TObject* s, bool d, const std::string& t, std::int32_t v, std::int32_t m) {
          fHeld.push_back([h = fOnProgressUpdateEx, s, d, t, v, m] { h(s, d, t, v, m); });
        });
  if (fOnLogNextLine)
    e->SetOnLogNextLine([this](TObject* s, const std::string& t) {
      fHeld.push_back([h = fOnLogNextLine, s, t] { h(s, t); });
    });
  // This wrapper is set even when no handler was saved, so an unhandled error reaches
  // ShowEngineMessage on the calling thread at Finish rather than from the worker.
  e->SetOnErrorMessage([this](TObject* s, const std::string& t) {
    fHeld.push_back([h = fOnErrorMessage, s, t] {
      if (h)
        h(s, t);
      else
        ShowEngineMessage(t);
    });
  });
  if (fOnDebugMessage)
    e->SetOnDebugMessage([this](TObject* s, const std::string& t) {
      fHeld.push_back([h = fOnDebugMessage, s, t] { h(s, t); });
    });
  fb->OnErrorMessage = [this](TObject* s, const std::string& t) {
    fHeld.push_back([h = fOnConnectionError, s, t] {
      if (h)
        h(s, t);
      else
        ShowEngineMessage(t);
    });
  };
  // The thread starts only after every wrapper is in place, so no event of the worker reaches a
  // caller's handler directly.
  fWorker = std::thread([this] {
    try {
      fResult = fExtract->ExtractDatabase();
    } catch (const std::exception& x) {
      // ExtractDatabase reports its failures itself; anything else that
      // escapes it is reported the same way.
      fExtract->DoErrorMessage(x.what());
      fResult = false;
    }
  });
}

TBackgroundExtract::~TBackgroundExtract() {
  if (fWorker.joinable()) fWorker.join();
  // Restores the handlers without replaying them; the held calls are destroyed with fHeld.
  if (fExtract && !fJoined) Restore();
}

void TBackgroundExtract::Restore() {
  fExtract->SetOnProgressUpdate(fOnProgressUpdate);
  fExtract->SetOnProgressUpdateEx(fOnProgressUpdateEx);
  fExtract->SetOnLogNextLine(fOnLogNextLine);
  fExtract->SetOnErrorMessage(fOnErrorMessage);
  fExtract->SetOnDebugMessage(fOnDebugMessage);
  if (auto* fb = dynamic_cast<TDBCFbConnection*>(fExtract->DBCConnection()))
    fb->OnErrorMessage = fOnConnectionError;
}

bool TBackgroundExtract::Finish(bool aReport) {
  // A second call, or a call when nothing was started, returns the stored result without replaying
  // anything again.
  if (!fExtract || fJoined) return fResult;
  if (fWorker.joinable()) fWorker.join();
  fJoined = true;
  Restore();
  // fHeld is read only after the join, when the worker no longer writes to it; moving it out
  // leaves fHeld empty.
  std::vector<std::function<void()>> held = std::move(fHeld);
  if (aReport)
    for (const std::function<void()>& f : held) f();
  return fResult;
}
