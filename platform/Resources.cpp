/*
 * Looks resources up first in a run-time map guarded by a mutex, then in the linked table bounded
 * by the section's start and stop symbols. Adding and removing touch only the map.
 */
#include "platform/Resources.h"

#include <map>
#include <mutex>
#include <utility>

// Bounds of the linked table; the linker defines them when an object of the
// program holds the section, and they stay null otherwise.
extern "C" {
extern const TResourceEntry __start_upz_resources[] __attribute__((weak));
extern const TResourceEntry __stop_upz_resources[] __attribute__((weak));
}

namespace {

struct TAdded {
  std::mutex Lock;
  std::map<std::pair<std::string, std::string>, std::vector<uint8_t>> Items;
};

TAdded& Added() {
  // Never deleted, so the map stays usable during the destruction of static objects.
  static TAdded* added = new TAdded;
  return *added;
}

}  // namespace

std::optional<std::span<const uint8_t>> FindProgramResource(std::string_view type,
                                                            std::string_view name) {
  {
    auto& a = Added();
    std::lock_guard lock(a.Lock);
    auto it = a.Items.find({std::string(type), std::string(name)});
    // The span points into the map's vector: a later AddResource or RemoveResource of the same
    // type and name leaves it dangling.
    if (it != a.Items.end()) return std::span<const uint8_t>(it->second);
  }
  const TResourceEntry* begin = __start_upz_resources;
  const TResourceEntry* end = __stop_upz_resources;
  if (!begin || !end) return std::nullopt;
  // A linear scan; with duplicate entries, the first in link order wins.
  for (const TResourceEntry* e = begin; e < end; ++e)
    if (type == e->Type && name == e->Name) return std::span<const uint8_t>(e->Data, e->Size);
  return std::nullopt;
}

void AddResource(const std::string& type, const std::string& name, std::vector<uint8_t> data) {
  auto& a = Added();
  std::lock_guard lock(a.Lock);
  a.Items[{type, name}] = std::move(data);
}

void RemoveResource(const std::string& type, const std::string& name) {
  auto& a = Added();
  std::lock_guard lock(a.Lock);
  a.Items.erase({type, name});
}
