// SynLZ: the small LZ77-style format of the embedded reference database.
//
// A stream is a head (the declared decoded length: one 16-bit little-endian
// word, or two when the first has its top bit set) followed by groups of one
// 32-bit control word and up to 32 items, one per control bit from the lowest
// bit up: a clear bit is one literal byte, a set bit a match (16-bit word M:
// length (M & 15) + 2, or one extra byte B giving B + 18 when the low nibble is
// 0; slot M >> 4 of a 4096-entry table of earlier output positions).
//
// The decoder here checks everything it reads: it never reads past its input,
// never writes past its output, never copies from a position not yet written
// and never reads an output byte it has not written. A damaged stream raises
// ESynLZError naming what is wrong and where. Near either end it checks item
// by item; elsewhere it checks once per group that the input and the output
// have room for 32 of the longest items and more, and then copies in wide
// chunks: it may write up to 48 bytes ahead of the item it decodes (never
// past the declared length), bytes that the items after it overwrite.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

class ESynLZError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Largest length a SynLZ head can declare (31 bits).
constexpr uint32_t SynLZMaxLength = 0x7FFFFFFF;

// The length declared by the head of the stream at src (size bytes available),
// without reading the body. Raises when the head itself is cut short.
uint32_t SynLZDestLength(const void* src, size_t size);

// The number of head bytes (2 or 4) of the stream at src. Raises when cut short.
size_t SynLZHeadSize(const void* src, size_t size);

// The declared length, after checking that the body of the stream could
// possibly expand to it (an item yields at most 91 output bytes per input byte
// it takes). Raises when it could not. Meant for sizing the output before it
// is allocated.
uint32_t SynLZCheckedLength(const void* src, size_t size);

// Decodes the whole stream (size bytes at src) into dst, which holds room for
// dstCapacity bytes, and returns the declared length (0 for an empty stream).
// Raises when the stream is damaged, when it does not produce exactly the
// declared length, or when dstCapacity is smaller than the declared length.
uint32_t SynLZDecompress(const void* src, size_t size, void* dst, size_t dstCapacity);

// The same decoding, a piece at a time, so that a caller can let go of the
// input it has passed (for example the pages of a mapped file) on the way:
//
//     TSynLZDecoder decoder(src, size, dst, dstCapacity);  // checks as above
//     while (!decoder.Run(decoder.Consumed() + step)) { ... }
//
// The source and the output must stay in place until the end; all of the
// output written so far stays in use (matches copy from anywhere in it).
class TSynLZDecoder {
 public:
  // The 4096 slots, and one more that takes the entries to be dropped.
  using TSlotTable = std::array<uint32_t, 4096 + 1>;

  // Checks the head and the capacity as SynLZDecompress does.
  TSynLZDecoder(const void* src, size_t size, void* dst, size_t dstCapacity);
  // The declared length.
  uint32_t Length() const { return fDeclared; }
  // Input bytes used so far.
  size_t Consumed() const { return fIn; }
  // Decodes whole groups until at least inputLimit input bytes have been used
  // or the stream ends. Returns true at the end of the stream, after checking
  // that it produced exactly the declared length. Raises when it is damaged.
  bool Run(size_t inputLimit);

 private:
  void FastGroup(uint32_t control);
  void CheckedGroup(uint32_t control);
  [[noreturn]] static void FailEmptySlot(size_t itemAt, uint32_t slot);

  const uint8_t* fSrc;
  size_t fSize;
  uint8_t* fDst;
  uint32_t fDeclared;
  size_t fIn = 0;
  size_t fOut = 0;
  int64_t fLastHashed = -1;  // last position entered into the table
  TSlotTable fTable;
};

// Encodes size bytes at src as a SynLZ stream that SynLZDecompress reads back.
// Raises when size exceeds SynLZMaxLength.
std::vector<uint8_t> SynLZCompress(const void* src, size_t size);
