#include "app/upSynLZ.h"

#include <endian.h>

#include <array>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kEmptySlot = 0xFFFFFFFF;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxShortMatch = 17;
constexpr size_t kMaxMatch = 273;
// The best an item can do: a match of 273 bytes coded in 3 input bytes.
constexpr uint64_t kMaxExpansion = kMaxMatch / 3;

using TSlotTable = std::array<uint32_t, 4096>;

// Table slot of the position whose first three bytes are b[0..2]. The slot is
// computed from the 32-bit little-endian value V at the position as
// ((V >> 12) ^ V) & 0xFFF, which depends on bits 0 to 23 of V only: the fourth
// byte never takes part, so it is not read.
inline uint32_t SlotOf(const uint8_t* b) {
  const uint32_t v = b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16);
  return ((v >> 12) ^ v) & 0xFFF;
}

inline uint16_t ReadWord(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}

[[noreturn]] void Fail(const std::string& what) {
  throw ESynLZError("SynLZ stream: " + what);
}

}  // namespace

size_t SynLZHeadSize(const void* src, size_t size) {
  const auto* s = static_cast<const uint8_t*>(src);
  if (size < 2) Fail("head is cut short (" + std::to_string(size) + " of 2 bytes)");
  if ((ReadWord(s) & 0x8000) == 0) return 2;
  if (size < 4) Fail("head is cut short (" + std::to_string(size) + " of 4 bytes)");
  return 4;
}

uint32_t SynLZDestLength(const void* src, size_t size) {
  const auto* s = static_cast<const uint8_t*>(src);
  const size_t head = SynLZHeadSize(src, size);
  const uint32_t w0 = ReadWord(s);
  if (head == 2) return w0;
  return (w0 & 0x7FFF) | (uint32_t(ReadWord(s + 2)) << 15);
}

uint32_t SynLZCheckedLength(const void* src, size_t size) {
  const uint32_t declared = SynLZDestLength(src, size);
  const uint64_t body = size - SynLZHeadSize(src, size);
  if (declared > body * kMaxExpansion)
    Fail("declares " + std::to_string(declared) + " bytes, more than its " + std::to_string(body) +
         " body bytes can expand to");
  return declared;
}

namespace {

// A group decoded without a check per item needs this much input from its
// control word on (the control word, 32 items of at most 3 bytes, and the
// 48 bytes that a run of literals copies at once) ...
constexpr size_t kFastInput = 4 + 32 * 3 + 48;
// ... and this much room in the output: 32 items of at most 273 bytes, and
// the 48 bytes that a copy may write past its end (bytes that later items
// overwrite; never past the declared length).
constexpr size_t kFastOutput = 32 * kMaxMatch + 48;

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return le32toh(v);
}

constexpr size_t kSpareSlot = 4096;

// The slot of the position whose first three bytes are the low 24 bits of v
// (the higher bits do not take part).
inline uint32_t SlotOfBytes(uint32_t v) {
  return ((v >> 12) ^ v) & 0xFFF;
}

inline void Copy8(uint8_t* d, const uint8_t* s) {
  std::memcpy(d, s, 8);
}

inline void Copy16(uint8_t* d, const uint8_t* s) {
  std::memcpy(d, s, 16);
}

}  // namespace

TSynLZDecoder::TSynLZDecoder(const void* src, size_t size, void* dst, size_t dstCapacity)
    : fSrc(static_cast<const uint8_t*>(src)),
      fSize(size),
      fDst(static_cast<uint8_t*>(dst)),
      fDeclared(SynLZCheckedLength(src, size)) {
  if (dstCapacity < fDeclared)
    Fail("declares " + std::to_string(fDeclared) + " bytes, the output holds only " +
         std::to_string(dstCapacity));
  fIn = fDeclared == 0 ? fSize : SynLZHeadSize(src, size);
  fTable.fill(kEmptySlot);
}

bool TSynLZDecoder::Run(size_t inputLimit) {
  while (fIn < fSize && fIn < inputLimit) {
    if (fSize - fIn < 4) Fail("control word at offset " + std::to_string(fIn) + " is cut short");
    const uint32_t control = Load32(fSrc + fIn);
    fIn += 4;
    if (fSize - fIn >= kFastInput - 4 && fDeclared - fOut >= kFastOutput) {
      FastGroup(control);
    } else {
      CheckedGroup(control);
    }
  }
  if (fIn < fSize) return false;
  if (fOut != fDeclared)
    Fail("ends after " + std::to_string(fOut) + " of the declared " + std::to_string(fDeclared) +
         " bytes");
  return true;
}

void TSynLZDecoder::FailEmptySlot(size_t itemAt, uint32_t slot) {
  Fail("match at offset " + std::to_string(itemAt) + " uses slot " + std::to_string(slot) +
       ", which holds no position yet");
}

// One group whose items all fit, in input and output, with room to spare: no
// item can run past either end, so only the slot of each match is checked.
void TSynLZDecoder::FastGroup(uint32_t control) {
  const uint8_t* s = fSrc + fIn;
  uint8_t* const d = fDst;
  size_t out = fOut;
  int64_t hashed = fLastHashed;
  auto& table = fTable;
  int left = 32;
  for (;;) {
    // A run of literals: copied 48 bytes at once (the input and the output
    // have room for it), then the positions two behind the run's end entered.
    const int run = control ? __builtin_ctz(control) : left;
    if (run > 0) {
      Copy16(d + out, s);
      Copy16(d + out + 16, s + 16);
      Copy16(d + out + 32, s + 32);
      s += run;
      out += size_t(run);
      // Each position's three bytes lie inside the output written so far.
      while (hashed < int64_t(out) - 3) {
        ++hashed;
        table[SlotOf(d + hashed)] = uint32_t(hashed);
      }
      left -= run;
      if (left == 0) break;
      control >>= run;
    }
    // A match.
    const size_t itemAt = size_t(s - fSrc);
    const uint32_t m = uint32_t(s[0]) | (uint32_t(s[1]) << 8);
    s += 2;
    size_t length = (m & 15) + 2;
    if (length == 2) length = size_t(*s++) + kMaxShortMatch + 1;
    const uint32_t from = table[m >> 4];
    if (from == kEmptySlot) FailEmptySlot(itemAt, m >> 4);
    // Enter the positions up to and including the copy's first byte (those
    // inside the copied run before it were not entered, and stay out: they go
    // to the spare slot). Their bytes from out on are the three at from, which
    // lie before out.
    {
      const uint64_t w = uint64_t(d[out - 2]) | (uint64_t(d[out - 1]) << 8) |
                         (uint64_t(d[from]) << 16) | (uint64_t(d[from + 1]) << 24) |
                         (uint64_t(d[from + 2]) << 32);
      const int64_t first = int64_t(out) - 2;
      table[first > hashed ? SlotOfBytes(uint32_t(w)) : kSpareSlot] = uint32_t(first);
      table[first + 1 > hashed ? SlotOfBytes(uint32_t(w >> 8)) : kSpareSlot] = uint32_t(first + 1);
      table[SlotOfBytes(uint32_t(w >> 16))] = uint32_t(out);
    }
    // Every position in the table lies at least three bytes behind the output,
    // so each chunk below reads only bytes already written: earlier output, or
    // the chunks of this copy before it.
    uint8_t* op = d + out;
    const uint8_t* ip = d + from;
    const size_t distance = out - from;
    if (distance >= 16) {
      for (size_t i = 0; i < length; i += 16) Copy16(op + i, ip + i);
    } else if (distance >= 8) {
      for (size_t i = 0; i < length; i += 8) Copy8(op + i, ip + i);
    } else {
      // A short period: byte by byte up to the first multiple of it that is at
      // least 8, then 8 bytes at a time from that far back.
      static constexpr uint8_t kStep[8] = {0, 0, 0, 9, 8, 10, 12, 14};
      const size_t step = kStep[distance];
      size_t i = 0;
      for (; i < step && i < length; ++i) op[i] = ip[i];
      for (; i < length; i += 8) Copy8(op + i, op + i - step);
    }
    out += length;
    hashed = int64_t(out) - 1;
    if (--left == 0) break;
    control >>= 1;
  }
  fIn = size_t(s - fSrc);
  fOut = out;
  fLastHashed = hashed;
}

// One group near either end: every item is checked before it is used.
void TSynLZDecoder::CheckedGroup(uint32_t control) {
  const uint8_t* src = fSrc;
  uint8_t* dst = fDst;
  const size_t size = fSize;
  const size_t declared = fDeclared;
  auto enter = [&](int64_t pos) { fTable[SlotOf(dst + pos)] = uint32_t(pos); };
  for (int bit = 0; bit < 32 && fIn < size; ++bit) {
    if ((control & (1u << bit)) == 0) {
      // Literal.
      if (fOut >= declared)
        Fail("literal at offset " + std::to_string(fIn) + " lies beyond the declared length " +
             std::to_string(declared));
      dst[fOut] = src[fIn++];
      // Enter the position two behind: its three bytes are all written now.
      if (fLastHashed < int64_t(fOut) - 2) enter(++fLastHashed);
      ++fOut;
      continue;
    }
    // Match.
    const size_t itemAt = fIn;
    if (size - fIn < 2) Fail("match at offset " + std::to_string(itemAt) + " is cut short");
    const uint16_t m = ReadWord(src + fIn);
    fIn += 2;
    size_t length = (m & 15) + 2;
    if (length == 2) {
      if (fIn >= size) Fail("match at offset " + std::to_string(itemAt) + " lacks its length byte");
      length = size_t(src[fIn++]) + kMaxShortMatch + 1;
    }
    const uint32_t from = fTable[m >> 4];
    if (from == kEmptySlot) FailEmptySlot(itemAt, m >> 4);
    if (length > declared - fOut)
      Fail("match at offset " + std::to_string(itemAt) + " copies " + std::to_string(length) +
           " bytes at output position " + std::to_string(fOut) + ", past the declared length " +
           std::to_string(declared));
    // Every position in the table lies at least three bytes behind the output.
    if (fOut - from < length) {
      for (size_t i = 0; i < length; ++i) dst[fOut + i] = dst[from + i];
    } else {
      std::memcpy(dst + fOut, dst + from, length);
    }
    // Enter every position up to and including the copy's first byte; those
    // inside the copied run are not entered.
    while (fLastHashed < int64_t(fOut)) enter(++fLastHashed);
    fOut += length;
    fLastHashed = int64_t(fOut) - 1;
  }
}

uint32_t SynLZDecompress(const void* src, size_t size, void* dst, size_t dstCapacity) {
  TSynLZDecoder decoder(src, size, dst, dstCapacity);
  decoder.Run(size);
  return decoder.Length();
}

std::vector<uint8_t> SynLZCompress(const void* srcv, size_t size) {
  const auto* src = static_cast<const uint8_t*>(srcv);
  if (size > SynLZMaxLength)
    throw ESynLZError("SynLZ: " + std::to_string(size) + " bytes are more than a stream can hold");
  std::vector<uint8_t> out;
  out.reserve(size + size / 8 + 16);
  const uint32_t n = uint32_t(size);
  if (n <= 0x7FFF) {
    out.push_back(uint8_t(n));
    out.push_back(uint8_t(n >> 8));
  } else {
    out.push_back(uint8_t(n));
    out.push_back(uint8_t(((n >> 8) & 0x7F) | 0x80));
    out.push_back(uint8_t(n >> 15));
    out.push_back(uint8_t(n >> 23));
  }
  if (n == 0) return out;

  // The encoder keeps the table exactly as the decoder will have it at each
  // item, so a slot it picks holds the same position on both sides.
  TSlotTable table;
  table.fill(kEmptySlot);
  int64_t lastHashed = -1;
  auto enter = [&](int64_t pos) { table[SlotOf(src + pos)] = uint32_t(pos); };

  size_t controlAt = 0;  // never 0 once a group is open: the head comes first
  uint32_t control = 0;
  int bit = 32;
  auto flushControl = [&] {
    for (int i = 0; i < 4; ++i) out[controlAt + i] = uint8_t(control >> (8 * i));
  };
  size_t pos = 0;
  while (pos < size) {
    if (bit == 32) {
      if (controlAt != 0) flushControl();  // the first group has nothing to flush
      controlAt = out.size();
      out.insert(out.end(), 4, 0);
      control = 0;
      bit = 0;
    }
    size_t length = 0;
    uint32_t slot = 0;
    if (size - pos >= kMinMatch) {
      slot = SlotOf(src + pos);
      const uint32_t from = table[slot];
      if (from != kEmptySlot) {
        const size_t limit = std::min(kMaxMatch, size - pos);
        while (length < limit && src[from + length] == src[pos + length]) ++length;
      }
    }
    if (length >= kMinMatch) {
      control |= 1u << bit;
      const uint16_t m = uint16_t((slot << 4) | (length <= kMaxShortMatch ? length - 2 : 0));
      out.push_back(uint8_t(m));
      out.push_back(uint8_t(m >> 8));
      if (length > kMaxShortMatch) out.push_back(uint8_t(length - kMaxShortMatch - 1));
      while (lastHashed < int64_t(pos)) enter(++lastHashed);
      pos += length;
      lastHashed = int64_t(pos) - 1;
    } else {
      out.push_back(src[pos]);
      if (lastHashed < int64_t(pos) - 2) enter(++lastHashed);
      ++pos;
    }
    ++bit;
  }
  flushControl();
  return out;
}
