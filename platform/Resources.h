// The program's own resources: named blocks of bytes carried inside the
// executable, found at run time by type and name.
//
// The build links a table of {type, name, data, size} entries into the section
// "upz_resources" of the executable (see upz_embed_resource in
// tools/refimage.cmake). A program built without that table (the tests, the
// tools) simply finds nothing there; such a program may add resources of its
// own at run time with AddResource.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One entry of the linked table; the layout is shared with the generated
// assembly.
struct TResourceEntry {
  const char* Type;
  const char* Name;
  const uint8_t* Data;
  uint64_t Size;
};

// The bytes of the resource of this type and name, or nothing when there is
// none. Names and types compare exactly. Resources added at run time are
// looked at first.
std::optional<std::span<const uint8_t>> FindProgramResource(std::string_view type,
                                                            std::string_view name);

// Adds a resource to this process's table (it replaces an earlier one of the
// same type and name added this way).
void AddResource(const std::string& type, const std::string& name, std::vector<uint8_t> data);

// Removes a resource added with AddResource (the linked table stays as it is).
void RemoveResource(const std::string& type, const std::string& name);
