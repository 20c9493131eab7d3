/*
 * Reads and writes whole files as byte vectors and finds the build folder, taking UPZ_BINARY_DIR
 * when it is set and otherwise the folder of the running executable.
 */
#include "support/bytes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace upztest {

std::string BinaryDir() {
  if (const char* dir = std::getenv("UPZ_BINARY_DIR")) return dir;
  // Reading /proc/self/exe works only on Linux, and canonical throws when the link cannot be
  // resolved.
  return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

TBytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const TBytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

}  // namespace upztest
