#include "platform/FbExclusive.h"

#include <ibase.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "platform/FbAccessInterrupt.h"

namespace {

using Clock = std::chrono::steady_clock;

int SecondsSince(Clock::time_point t) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - t).count());
}

// A second's sleep that a stop (SIGINT, SIGTERM) ends at its next check.
void Pause() {
  for (int i = 0; i < 10; ++i) {
    FbCheckInterrupt();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  FbCheckInterrupt();
}

std::mutex gHeldLock;
std::map<std::string, int> gHeld;  // database name: holders in this process
Clock::time_point gFirstRefusal;
bool gRefused = false;

void Hold(const std::string& name, int delta) {
  std::lock_guard lock(gHeldLock);
  if ((gHeld[name] += delta) <= 0) gHeld.erase(name);
  gRefused = false;
}

}  // namespace

bool FbWaitForHeldDatabase(const std::string& databaseName) {
  {
    std::lock_guard lock(gHeldLock);
    if (!gHeld.count(databaseName)) return false;
    if (!gRefused) {
      gRefused = true;
      gFirstRefusal = Clock::now();
    } else if (SecondsSince(gFirstRefusal) >= 60) {
      gRefused = false;
      return false;
    }
  }
  FbCheckInterrupt();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return true;
}

TFbExclusive::TFbExclusive(const TFbDatabase& db) : fDb(std::make_shared<TFbDatabase>()) {
  fDb->SetDBName(db.DBName());
  fDb->SetLibraryName(db.LibraryName());
  fDb->DBParams().Assign(&db.DBParams());
  fDb->SetSQLDialect(db.SQLDialect());
  fDb->SetConnectTimeout(db.ConnectTimeout());
}

TFbExclusive::~TFbExclusive() {
  Release();
}

TFbShutdownMode TFbExclusive::RecoverLeftShutdown() {
  const TFbDatabaseUse use = FbDatabaseUse(*fDb);
  if (use.Mode == TFbShutdownMode::Online) return use.Mode;
  if (!use.Others.empty()) {
    std::string who;
    for (const TFbAttachmentInfo& a : use.Others) who += "\n  " + DescribeAttachment(a);
    throw EFbError("The database \"" + fDb->DBName() + "\" is shut down (" +
                   ShutdownModeName(use.Mode) + ") and in use by:" + who);
  }
  FbBringOnline(*fDb);
  return use.Mode;
}

TFbDatabaseUse TFbExclusive::Look() const {
  return FbDatabaseUse(*fDb);
}

TFbExclusive::TResult TFbExclusive::Acquire(
    const TFbExclusiveSettings& settings,
    const std::function<void(const std::vector<TFbAttachmentInfo>&, int)>& waiting,
    std::vector<TFbAttachmentInfo>* stayed, std::string* reason) {
  const Clock::time_point start = Clock::now();
  int lastReport = -1;
  for (;;) {
    FbCheckInterrupt();
    const TFbDatabaseUse use = FbDatabaseUse(*fDb);
    const int elapsed = SecondsSince(start);
    const bool waited = elapsed >= settings.WaitSeconds;
    if (use.Others.empty() && !FbIsRemoteName(fDb->DBName())) {
      // A local database: the embedded engine of this process locks the file
      // against every other program while the run has it open; no shutdown.
      fLocal = true;
      if (stayed) stayed->clear();
      return Held;
    }
    if (use.Others.empty() || (waited && settings.ForceGraceSeconds >= 0)) {
      try {
        // Registered before the shutdown: a stop while it is asked brings
        // the database online as well (online twice does no harm).
        const std::shared_ptr<TFbDatabase> db = fDb;
        fStopWork = FbAddStopWork([db] { FbBringOnline(*db); });
        FbShutdownSingle(*fDb, use.Others.empty() ? -1 : settings.ForceGraceSeconds);
        fHeld = true;
        Hold(fDb->DBName(), 1);
        if (stayed) *stayed = use.Others;
        return Held;
      } catch (const EFbError& e) {
        FbRemoveStopWork(fStopWork);
        fStopWork = 0;
        if (FbIsShutdownRefused(e)) {
          if (reason) *reason = e.what();
          return Refused;
        }
        // Someone attached between the look and the shutdown: wait on.
        if (!e.HasGdsCode(isc_shutfail)) throw;
      }
      continue;
    }
    if (waited) {
      if (stayed) *stayed = use.Others;
      return OthersStayed;
    }
    if (waiting && (lastReport < 0 || elapsed - lastReport >= settings.ProgressSeconds)) {
      lastReport = elapsed;
      waiting(use.Others, settings.WaitSeconds - elapsed);
    }
    Pause();
  }
}

std::string TFbExclusive::Release() noexcept {
  if (!fHeld) return "";
  std::string reason;
  // Someone else may hold the one place for a moment: tried for half a minute.
  for (int attempt = 0; attempt < 600; ++attempt) {
    try {
      FbBringOnline(*fDb);
      fHeld = false;
      Hold(fDb->DBName(), -1);
      FbRemoveStopWork(fStopWork);
      fStopWork = 0;
      return "";
    } catch (const std::exception& e) {
      reason = e.what();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  fHeld = false;
  Hold(fDb->DBName(), -1);
  return reason;
}
