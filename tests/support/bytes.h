// Whole files as bytes, and the build folder, for tests that look at binary
// files (images, databases, programs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace upztest {

using TBytes = std::vector<uint8_t>;

// The build folder: from the test environment (UPZ_BINARY_DIR), else the folder
// of this program (programs are built into the build folder).
std::string BinaryDir();

// The whole file, or empty when it cannot be read.
TBytes ReadBytes(const std::string& path);
// Writes the file anew with exactly these bytes.
void WriteBytes(const std::string& path, const TBytes& data);

}  // namespace upztest
