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
// ESynLZError naming what is wrong and where.
#pragma once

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

// Encodes size bytes at src as a SynLZ stream that SynLZDecompress reads back.
// Raises when size exceeds SynLZMaxLength.
std::vector<uint8_t> SynLZCompress(const void* src, size_t size);
