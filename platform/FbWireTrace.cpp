/*
 * Writes, for diagnosis, one line each time a thread starts working for a different statement. A
 * function-local TTrace opens the file named by UPZ_WIRE_TRACE once, in append mode. WireTraceOn
 * caches whether that worked. WireTraceMark keeps each thread's current label and number, and
 * writes and flushes under the shared mutex.
 */
#include "platform/FbWireTrace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace fbclient {
namespace {

struct TTrace {
  std::mutex lock;
  std::FILE* file = nullptr;
  int threads = 0;

  TTrace() {
    const char* path = std::getenv("UPZ_WIRE_TRACE");
    // The file is not opened when the variable is unset or empty, so tracing stays off.
    if (path && *path) file = std::fopen(path, "a");
  }
  ~TTrace() {
    if (file) std::fclose(file);
  }
};

TTrace& Trace() {
  static TTrace trace;
  return trace;
}

}  // namespace

bool WireTraceOn() {
  // Read once: the environment is not looked at again for the rest of the process.
  static const bool on = Trace().file != nullptr;
  return on;
}

std::string WireTraceLabel(std::string_view aSql) {
  // A block that packs the rows of a select is labelled by its select.
  if (aSql.starts_with("EXECUTE BLOCK"))
    if (const size_t at = aSql.find("\n  FOR "); at != std::string_view::npos)
      return "(packed) " + WireTraceLabel(aSql.substr(at + 7));
  std::string label;
  bool space = false;
  for (char ch : aSql) {
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') {
      // Runs of blanks become a single space, and leading or trailing blanks are dropped, because
      // a space is written only before a following character.
      space = !label.empty();
      continue;
    }
    if (space) label += ' ';
    space = false;
    label += ch;
    if (label.size() >= 120) break;
  }
  return label;
}

void WireTraceMark(std::string_view aLabel) {
  if (!WireTraceOn()) return;
  // Each thread talks over its own attachment.
  thread_local std::string current;
  thread_local int thread = 0;
  // A repeated label writes nothing, so only changes of statement cost a lock and a write.
  if (current == aLabel) return;
  current = aLabel;
  TTrace& t = Trace();
  std::lock_guard<std::mutex> guard(t.lock);
  // Threads are numbered 1, 2, ... in the order of their first mark, under the lock.
  if (thread == 0) thread = ++t.threads;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(t.file, "%lld %d %.*s\n",
               static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, thread,
               static_cast<int>(aLabel.size()), aLabel.data());
  // Flushed on every line, so a tool reading the file alongside sees the line before the round
  // trips that follow it.
  std::fflush(t.file);
}

}  // namespace fbclient
