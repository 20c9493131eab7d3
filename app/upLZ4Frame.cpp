/*
 * Reads and writes LZ4 frames. The template Decode walks one frame from either a read callback
 * (TReadSource, which copies each piece into a scratch buffer) or a block of memory
 * (TMemorySource, which hands out pointers into the frame itself). After checking the header, it
 * loops over size-prefixed blocks until a zero end mark. Each block is decoded into a window
 * buffer whose front holds the previous output as dictionary, and every decoded block goes to the
 * write callback and to a running XXH32 content hash. LZ4FrameEncode builds a frame with liblz4's
 * HC compressor that this decoder accepts. Every failure raises ELZ4FrameError with the "LZ4
 * frame: " prefix.
 */
#include "app/upLZ4Frame.h"

#include <lz4.h>
#include <lz4hc.h>
#include <xxhash.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace {

// 64 KB is the largest match distance LZ4 blocks can use, so keeping this much earlier output
// covers any back-reference.
constexpr size_t kWindow = 64 * 1024;  // history of linked blocks
constexpr uint8_t kFlagVersionMask = 0xC0;
constexpr uint8_t kFlagVersion01 = 0x40;
constexpr uint8_t kFlagIndependent = 0x20;
constexpr uint8_t kFlagBlockChecksum = 0x10;
constexpr uint8_t kFlagContentSize = 0x08;
constexpr uint8_t kFlagContentChecksum = 0x04;
constexpr uint8_t kFlagReserved = 0x02;
constexpr uint8_t kFlagDictId = 0x01;
// The high bit of a block size word marks a block stored without compression; the remaining 31
// bits are its length.
constexpr uint32_t kUncompressedBit = 0x80000000u;

[[noreturn]] void Fail(const std::string& what) {
  throw ELZ4FrameError("LZ4 frame: " + what);
}

uint32_t Le32(const uint8_t* p) {
  return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Fixed-width uppercase hex, for example Hex(0x40, 2) gives "0x40".
std::string Hex(uint32_t v, int digits) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string s = "0x";
  for (int i = digits - 1; i >= 0; --i) s += kDigits[(v >> (4 * i)) & 15];
  return s;
}

size_t BlockMaxSize(int id) {
  // Id 4 gives 1 << 16 = 65536 bytes and 7 gives 1 << 22 = 4 MB. Callers reject ids below 4 before
  // calling.
  return size_t(1) << (8 + 2 * id);
}

struct TXXH32StateFree {
  void operator()(XXH32_state_t* s) const { XXH32_freeState(s); }
};
using TXXH32State = std::unique_ptr<XXH32_state_t, TXXH32StateFree>;

// Reads exactly n bytes or reports how many there were.
size_t ReadFull(const TLZ4ReadFn& read, void* buf, size_t n) {
  size_t got = 0;
  // Loops because read may return fewer bytes than asked. It stops at the first 0, so a short
  // count means the data ended.
  while (got < n) {
    const size_t r = read(static_cast<uint8_t*>(buf) + got, n - got);
    if (r == 0) break;
    got += r;
  }
  return got;
}

// The frame's bytes through a read function: each piece is read into a
// buffer of the caller.
class TReadSource {
 public:
  explicit TReadSource(const TLZ4ReadFn& read) : fRead(read) {}
  // Up to n bytes (fewer only at the end of the data) at p: read into buf.
  size_t Take(const uint8_t*& p, uint8_t* buf, size_t n) {
    // p always points into buf, so TakeInto never needs to copy.
    p = buf;
    return ReadFull(fRead, buf, n);
  }
  bool AtEnd() {
    uint8_t extra;
    // Consumes one byte to find out; it is called once, after the frame's last field.
    return fRead(&extra, 1) == 0;
  }

 private:
  // A reference to the caller's function, which lives for the whole Decode call made by
  // LZ4FrameDecode.
  const TLZ4ReadFn& fRead;
};

// The frame's bytes in memory: each piece is used where it lies.
class TMemorySource {
 public:
  TMemorySource(const void* data, size_t size)
      : fData(static_cast<const uint8_t*>(data)), fSize(size) {}
  size_t Take(const uint8_t*& p, uint8_t*, size_t n) {
    // Clamped to what remains, so fAt never passes fSize; a short count is the caller's sign that
    // data ran out.
    const size_t k = std::min(n, fSize - fAt);
    p = fData + fAt;
    fAt += k;
    return k;
  }
  bool AtEnd() const { return fAt == fSize; }

 private:
  const uint8_t* fData;
  size_t fSize;
  size_t fAt = 0;
};

// Reads up to n bytes into buf (where the source keeps them elsewhere, copied).
template <class TSource>
size_t TakeInto(TSource& source, uint8_t* buf, size_t n) {
  const uint8_t* p;
  const size_t got = source.Take(p, buf, n);
  // The memory source points into the frame instead, so the bytes are copied where a caller needs
  // them in its own array, such as the header and the 4-byte words.
  if (p != buf && got) std::memcpy(buf, p, got);
  return got;
}

template <class TSource>
uint64_t Decode(TSource& source, const TLZ4WriteFn& write) {
  // Header: magic (4), flag, block descriptor, [content size (8)], header checksum.
  uint8_t header[15];
  // 7 bytes are the smallest header: magic (4), flag, block descriptor and checksum.
  size_t got = TakeInto(source, header, 7);
  if (got < 7) Fail("header is cut short (" + std::to_string(got) + " of at least 7 bytes)");
  const uint32_t magic = Le32(header);
  if (magic != LZ4FrameMagic)
    Fail("bad magic number " + Hex(magic, 8) + " (expected " + Hex(LZ4FrameMagic, 8) + ")");
  const uint8_t flag = header[4];
  const uint8_t bd = header[5];
  if ((flag & kFlagVersionMask) != kFlagVersion01)
    Fail("unsupported version " + std::to_string(flag >> 6) + " in flag byte " + Hex(flag, 2));
  if (flag & kFlagReserved) Fail("reserved bit set in flag byte " + Hex(flag, 2));
  if (flag & kFlagDictId)
    Fail("flag byte " + Hex(flag, 2) + " asks for an external dictionary, which is not supported");
  // Bit 7 and the low four bits are reserved; only bits 4 to 6 carry the block size id.
  if ((bd & 0x8F) != 0) Fail("reserved bits set in block descriptor " + Hex(bd, 2));
  const int blockSizeId = (bd >> 4) & 7;
  if (blockSizeId < 4)
    Fail("block descriptor " + Hex(bd, 2) + " names an unknown largest block size");
  size_t headerSize = 7;
  if (flag & kFlagContentSize) {
    headerSize = 15;
    // The 8-byte content size pushes the header checksum from byte 6 to byte 14.
    got += TakeInto(source, header + 7, 8);
    if (got < headerSize)
      Fail("header is cut short (" + std::to_string(got) + " of " + std::to_string(headerSize) +
           " bytes)");
  }
  const uint8_t headerChecksum = header[headerSize - 1];
  // The checksum is the second byte of XXH32 over the bytes after the magic and before the
  // checksum: 2 bytes (flag, descriptor) in a 7-byte header, 10 bytes in a 15-byte one.
  const uint8_t expectedChecksum = uint8_t(XXH32(header + 4, headerSize - 5, 0) >> 8);
  if (headerChecksum != expectedChecksum)
    Fail("header checksum " + Hex(headerChecksum, 2) + " does not match " +
         Hex(expectedChecksum, 2));
  uint64_t contentSize = 0;
  // A 64-bit little-endian value at header bytes 6 to 13.
  if (flag & kFlagContentSize) contentSize = Le32(header + 6) | (uint64_t(Le32(header + 10)) << 32);

  const size_t blockMax = BlockMaxSize(blockSizeId);
  // Made at the first block; always written before they are read.
  std::unique_ptr<uint8_t[]> windowBuf, blockBuf;
  uint8_t* window = nullptr;
  uint8_t* blockSpace = nullptr;
  size_t history = 0;
  TXXH32State content(XXH32_createState());
  if (!content) throw std::bad_alloc();
  XXH32_reset(content.get(), 0);
  uint64_t total = 0;

  for (uint64_t index = 1;; ++index) {
    uint8_t word[4];
    got = TakeInto(source, word, 4);
    if (got < 4) Fail("ends before its end mark (block " + std::to_string(index) + ")");
    const uint32_t sizeWord = Le32(word);
    // A zero size word is the end mark.
    if (sizeWord == 0) break;
    const bool stored = (sizeWord & kUncompressedBit) != 0;
    const size_t size = sizeWord & ~kUncompressedBit;
    if (size > blockMax)
      Fail("block " + std::to_string(index) + " declares " + std::to_string(size) +
           " bytes, more than the largest block size " + std::to_string(blockMax));
    // Allocated at the first block, so a frame without blocks allocates nothing. The window holds
    // up to 64 KB of history plus one full block, because output starts at window + history with
    // history never above kWindow. The memory source needs no block buffer.
    if (!window) {
      windowBuf = std::make_unique_for_overwrite<uint8_t[]>(kWindow + blockMax);
      window = windowBuf.get();
      if constexpr (!std::is_same_v<TSource, TMemorySource>) {
        blockBuf = std::make_unique_for_overwrite<uint8_t[]>(blockMax);
        blockSpace = blockBuf.get();
      }
    }
    const uint8_t* block;
    // For the memory source, block points into the frame; for the read source, into blockSpace.
    // Either stays valid until the next Take.
    got = source.Take(block, blockSpace, size);
    if (got < size)
      Fail("block " + std::to_string(index) + " is cut short (" + std::to_string(got) + " of " +
           std::to_string(size) + " bytes)");
    if (flag & kFlagBlockChecksum) {
      if (TakeInto(source, word, 4) < 4)
        Fail("block " + std::to_string(index) + " lacks its checksum");
      if (Le32(word) != XXH32(block, size, 0))
        Fail("checksum of block " + std::to_string(index) + " does not match");
    }
    uint8_t* out = window + history;
    size_t produced;
    if (stored) {
      std::memcpy(out, block, size);
      produced = size;
    } else {
      // The dictionary is the history right in front of out, used even when the flag byte marks
      // blocks independent. Capacity is blockMax, which always fits, since at least blockMax bytes
      // follow out.
      const int r = LZ4_decompress_safe_usingDict(
          reinterpret_cast<const char*>(block), reinterpret_cast<char*>(out), int(size),
          int(blockMax), reinterpret_cast<const char*>(window), int(history));
      if (r < 0) Fail("block " + std::to_string(index) + " is damaged (LZ4 decoding failed)");
      produced = size_t(r);
    }
    write(out, produced);
    XXH32_update(content.get(), out, produced);
    total += produced;
    // Keep the last 64 KB of output as the history of the next block.
    const size_t keep = std::min(kWindow, history + produced);
    // With history 65536 and a produced 4 MB block, keep is 65536, moved from offset 4 MB to the
    // front. With history 1000 and 500 produced, keep is 1500 and the move starts at offset 0.
    // memmove handles the overlap.
    std::memmove(window, window + history + produced - keep, keep);
    history = keep;
  }

  // Checked only after the end mark, once all blocks have been counted.
  if (flag & kFlagContentSize && total != contentSize)
    Fail("decoded " + std::to_string(total) + " bytes, the header declares " +
         std::to_string(contentSize));
  if (flag & kFlagContentChecksum) {
    uint8_t word[4];
    if (TakeInto(source, word, 4) < 4) Fail("content checksum is missing after the end mark");
    const uint32_t stored = Le32(word);
    const uint32_t actual = XXH32_digest(content.get());
    if (stored != actual)
      Fail("content checksum " + Hex(stored, 8) + " does not match the decoded data (" +
           Hex(actual, 8) + ")");
  }
  // Trailing bytes after the frame are rejected; for a read source this consumes one byte.
  if (!source.AtEnd()) Fail("data follows the end of the frame");
  return total;
}

}  // namespace

uint64_t LZ4FrameDecode(const TLZ4ReadFn& read, const TLZ4WriteFn& write) {
  TReadSource source(read);
  return Decode(source, write);
}

uint64_t LZ4FrameDecode(const void* frame, size_t size, const TLZ4WriteFn& write) {
  TMemorySource source(frame, size);
  return Decode(source, write);
}

std::vector<uint8_t> LZ4FrameDecodeBuffer(const void* frame, size_t size) {
  std::vector<uint8_t> out;
  LZ4FrameDecode(frame, size, [&](const void* buf, size_t n) {
    const auto* b = static_cast<const uint8_t*>(buf);
    out.insert(out.end(), b, b + n);
  });
  return out;
}

std::vector<uint8_t> LZ4FrameEncode(const void* data, size_t size,
                                    const TLZ4FrameOptions& options) {
  // Only ids with a defined block size are accepted, so BlockMaxSize below stays between 64 KB and
  // 4 MB.
  if (options.BlockSizeId < 4 || options.BlockSizeId > 7)
    throw ELZ4FrameError("LZ4 frame: block size code " + std::to_string(options.BlockSizeId) +
                         " is not one of 4 to 7");
  const auto* src = static_cast<const uint8_t*>(data);
  const size_t blockMax = BlockMaxSize(options.BlockSizeId);
  std::vector<uint8_t> out;
  out.reserve(size / 2 + 64);
  PutLe32(out, LZ4FrameMagic);
  uint8_t flag = kFlagVersion01;
  if (options.IndependentFlag) flag |= kFlagIndependent;
  if (options.ContentChecksum) flag |= kFlagContentChecksum;
  // Neither block checksums nor the content size flag are ever set, so the header is 7 bytes and
  // its checksum covers only flag and descriptor.
  const uint8_t bd = uint8_t(options.BlockSizeId << 4);
  out.push_back(flag);
  out.push_back(bd);
  out.push_back(uint8_t(XXH32(out.data() + 4, 2, 0) >> 8));

  std::unique_ptr<LZ4_streamHC_t, int (*)(LZ4_streamHC_t*)> stream(LZ4_createStreamHC(),
                                                                   LZ4_freeStreamHC);
  if (!stream) throw std::bad_alloc();
  LZ4_resetStreamHC_fast(stream.get(), options.Level);
  // Sized for the worst-case compressed size of a full block, so compressing never runs out of
  // room.
  std::vector<char> packed(static_cast<size_t>(LZ4_compressBound(int(blockMax))));
  for (size_t at = 0; at < size; at += blockMax) {
    const size_t n = std::min(blockMax, size - at);
    // The whole input stays in place, so the stream finds the previous block
    // where it was and uses it as history.
    if (!options.LinkedBlocks) LZ4_resetStreamHC_fast(stream.get(), options.Level);
    const int r = LZ4_compress_HC_continue(stream.get(), reinterpret_cast<const char*>(src + at),
                                           packed.data(), int(n), int(packed.size()));
    // Compressed output is kept only when strictly smaller than the input. A failure (0) or an
    // incompressible block is stored raw with the high bit set, which the decoder copies as is.
    if (r > 0 && size_t(r) < n) {
      PutLe32(out, uint32_t(r));
      out.insert(out.end(), packed.begin(), packed.begin() + r);
    } else {
      PutLe32(out, uint32_t(n) | kUncompressedBit);
      out.insert(out.end(), src + at, src + at + n);
    }
  }
  // Empty input writes no blocks, only this end mark and the checksum of zero bytes.
  PutLe32(out, 0);
  // Seed 0 over the whole input, the same hash the decoder computes on its output.
  if (options.ContentChecksum) PutLe32(out, XXH32(src, size, 0));
  return out;
}
