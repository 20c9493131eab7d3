// Extracting two databases at the same time: one extractor runs on a worker
// thread over its own attachment while the caller runs the other. Whatever
// the worker's extractor reports (log lines, errors, progress, debug text,
// its connection's errors) is held and raised on the calling thread when the
// caller finishes it, in the order it was raised, so that a window and a log
// fed from the calling thread read as if the two extractions ran one after
// the other.
#pragma once

#include <functional>
#include <thread>
#include <vector>

#include "engine/extract/dbcCustomExtract.h"

class TIBDBExtract;

class TBackgroundExtract {
 public:
  // Starts aExtract's ExtractDatabase on a worker thread when CanRun allows
  // it; otherwise nothing starts and Started is false.
  explicit TBackgroundExtract(TCustomExtract* aExtract);
  // Waits for the worker; its held events are dropped when Finish was not
  // called.
  ~TBackgroundExtract();
  TBackgroundExtract(const TBackgroundExtract&) = delete;
  TBackgroundExtract& operator=(const TBackgroundExtract&) = delete;

  // True when the extraction runs on the worker thread.
  bool Started() const { return fWorker.joinable() || fJoined; }
  // Waits for the worker and gives the extractor its handlers back; then,
  // when aReport, raises the held events on this thread in their order.
  // Returns the result of ExtractDatabase (false when nothing was started).
  bool Finish(bool aReport = true);

  // The extractor may run on a worker thread beside aOther: both are
  // Firebird extractors, each with an engine connection of its own over an
  // attachment of its own, and it has no accept event, which would have to
  // answer at once on the calling thread.
  static bool CanRun(const TCustomExtract* aExtract, const TCustomExtract* aOther);

 private:
  void Restore();

  TIBDBExtract* fExtract = nullptr;
  std::thread fWorker;
  bool fJoined = false;
  bool fResult = false;
  std::vector<std::function<void()>> fHeld;  // written by the worker only
  // The handlers the extractor and its connection had before the start.
  TProgressUpdateEvent fOnProgressUpdate;
  TProgressUpdateExEvent fOnProgressUpdateEx;
  TLogNextLineEvent fOnLogNextLine;
  TErrorMessageEvent fOnErrorMessage;
  TLogNextLineEvent fOnDebugMessage;
  TErrorMessageEvent fOnConnectionError;
};
