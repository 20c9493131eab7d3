// libFuzzer target: SynLZ decoding of arbitrary bytes must end in a result of
// the declared length or an ESynLZError, never in a fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/upSynLZ.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const uint32_t n = SynLZCheckedLength(data, size);
    // Exactly the declared size: a write past it is caught by the sanitizer.
    std::vector<uint8_t> out(n);
    if (SynLZDecompress(data, size, out.data(), out.size()) != n) __builtin_trap();
    // What decodes must encode and decode back to itself.
    const std::vector<uint8_t> again = SynLZCompress(out.data(), out.size());
    std::vector<uint8_t> back(n);
    SynLZDecompress(again.data(), again.size(), back.data(), back.size());
    if (back != out) __builtin_trap();
  } catch (const ESynLZError&) {
  }
  return 0;
}
