/*
 * Keeps one program-wide pointer to the installed kind rules, stored with release and read with
 * acquire; until it is set, a function-local default TKindRules answers.
 */
#include "engine/model/dbcKindRules.h"

#include <atomic>

namespace {

std::atomic<const TKindRules*> gInstalledKindRules{nullptr};

}  // namespace

const TKindRules& KindRules() {
  if (const TKindRules* r = gInstalledKindRules.load(std::memory_order_acquire)) return *r;
  static const TKindRules defaults;
  return defaults;
}

void InstallKindRules(const TKindRules& aRules) {
  gInstalledKindRules.store(&aRules, std::memory_order_release);
}
