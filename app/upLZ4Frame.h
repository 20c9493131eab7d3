// LZ4 frames as the embedded reference database image uses them.
//
// The decoder reads the frame itself and decodes each block with liblz4's
// block decoder, always with the output of the blocks before it as history
// (the 64 KB window of linked blocks), also when the frame's flag byte says
// the blocks are independent: the shipped image sets that bit although its
// second block refers back into the first. It checks the header (length, magic
// number, version and reserved bits, block descriptor, header checksum), every
// block size against the largest block size and the data available, the block
// checksums when present, and at the end the content size and the content
// checksum (XXH32, seed 0) when present. Any failure raises ELZ4FrameError
// naming what is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

class ELZ4FrameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr uint32_t LZ4FrameMagic = 0x184D2204;

// Reads up to n bytes into buf and returns how many it read; fewer than n only
// at the end of the data.
using TLZ4ReadFn = std::function<size_t(void* buf, size_t n)>;
// Takes n decoded bytes.
using TLZ4WriteFn = std::function<void(const void* buf, size_t n)>;

// Decodes one frame from read into write, block by block, and returns the
// number of decoded bytes. Data after the frame's end is an error.
uint64_t LZ4FrameDecode(const TLZ4ReadFn& read, const TLZ4WriteFn& write);

// The same over a frame in memory (size bytes at frame), whose blocks are
// decoded where they lie.
uint64_t LZ4FrameDecode(const void* frame, size_t size, const TLZ4WriteFn& write);

// The same into a buffer.
std::vector<uint8_t> LZ4FrameDecodeBuffer(const void* frame, size_t size);

struct TLZ4FrameOptions {
  // Largest block size code of the block descriptor: 4 = 64 KB, 5 = 256 KB,
  // 6 = 1 MB, 7 = 4 MB.
  int BlockSizeId = 7;
  // Compress each block with the blocks before it as history.
  bool LinkedBlocks = true;
  // Set the block-independence bit of the flag byte (the image sets it even
  // though its blocks are linked).
  bool IndependentFlag = true;
  bool ContentChecksum = true;
  // LZ4 HC compression level (1 to 12).
  int Level = 12;
};

// Encodes size bytes at data as one LZ4 frame. The defaults give the image's
// layout: flag byte 0x64, block descriptor 0x70, blocks linked.
std::vector<uint8_t> LZ4FrameEncode(const void* data, size_t size,
                                    const TLZ4FrameOptions& options = {});
