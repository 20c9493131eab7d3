// libFuzzer target: LZ4 frame decoding of arbitrary bytes must end in the
// decoded content or an ELZ4FrameError, never in a fault.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/upLZ4Frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const std::vector<uint8_t> out = LZ4FrameDecodeBuffer(data, size);
    // Content that decoded must survive the encoder of the image.
    const std::vector<uint8_t> frame =
        LZ4FrameEncode(out.data(), out.size(), {.BlockSizeId = 4, .Level = 1});
    if (LZ4FrameDecodeBuffer(frame.data(), frame.size()) != out) __builtin_trap();
  } catch (const ELZ4FrameError&) {
  }
  return 0;
}
