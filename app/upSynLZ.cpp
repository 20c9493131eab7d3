#include "app/upSynLZ.h"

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

uint32_t SynLZDecompress(const void* srcv, size_t size, void* dstv, size_t dstCapacity) {
  const auto* src = static_cast<const uint8_t*>(srcv);
  auto* dst = static_cast<uint8_t*>(dstv);
  const uint32_t declared = SynLZCheckedLength(src, size);
  if (declared == 0) return 0;
  if (dstCapacity < declared)
    Fail("declares " + std::to_string(declared) + " bytes, the output holds only " +
         std::to_string(dstCapacity));

  TSlotTable table;
  table.fill(kEmptySlot);
  size_t in = SynLZHeadSize(src, size);
  size_t out = 0;           // next output position
  int64_t lastHashed = -1;  // last position entered into the table
  auto enter = [&](int64_t pos) { table[SlotOf(dst + pos)] = uint32_t(pos); };

  while (in < size) {
    if (size - in < 4) Fail("control word at offset " + std::to_string(in) + " is cut short");
    const uint32_t control = src[in] | (uint32_t(src[in + 1]) << 8) |
                             (uint32_t(src[in + 2]) << 16) | (uint32_t(src[in + 3]) << 24);
    in += 4;
    for (int bit = 0; bit < 32 && in < size; ++bit) {
      if ((control & (1u << bit)) == 0) {
        // Literal.
        if (out >= declared)
          Fail("literal at offset " + std::to_string(in) + " lies beyond the declared length " +
               std::to_string(declared));
        dst[out] = src[in++];
        // Enter the position two behind: its three bytes are all written now.
        if (lastHashed < int64_t(out) - 2) enter(++lastHashed);
        ++out;
        continue;
      }
      // Match.
      const size_t itemAt = in;
      if (size - in < 2) Fail("match at offset " + std::to_string(itemAt) + " is cut short");
      const uint16_t m = ReadWord(src + in);
      in += 2;
      size_t length = (m & 15) + 2;
      if (length == 2) {
        if (in >= size)
          Fail("match at offset " + std::to_string(itemAt) + " lacks its length byte");
        length = size_t(src[in++]) + kMaxShortMatch + 1;
      }
      const uint32_t from = table[m >> 4];
      if (from == kEmptySlot)
        Fail("match at offset " + std::to_string(itemAt) + " uses slot " + std::to_string(m >> 4) +
             ", which holds no position yet");
      if (length > declared - out)
        Fail("match at offset " + std::to_string(itemAt) + " copies " + std::to_string(length) +
             " bytes at output position " + std::to_string(out) + ", past the declared length " +
             std::to_string(declared));
      // Every position in the table lies at least three bytes behind the output.
      if (out - from < length) {
        for (size_t i = 0; i < length; ++i) dst[out + i] = dst[from + i];
      } else {
        std::memcpy(dst + out, dst + from, length);
      }
      // Enter every position up to and including the copy's first byte; those
      // inside the copied run are not entered.
      while (lastHashed < int64_t(out)) enter(++lastHashed);
      out += length;
      lastHashed = int64_t(out) - 1;
    }
  }
  if (out != declared)
    Fail("ends after " + std::to_string(out) + " of the declared " + std::to_string(declared) +
         " bytes");
  return declared;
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
