// LZ4 frame decoding over linked blocks, and the frame encoder of the image.
#include "app/upLZ4Frame.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <lz4frame.h>
#include <xxhash.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

TBytes RandomBytes(size_t n, uint32_t seed, unsigned alphabet = 256) {
  std::mt19937 rng(seed);
  TBytes b(n);
  for (auto& x : b) x = uint8_t(rng() % alphabet);
  return b;
}

uint32_t Le32(const TBytes& b, size_t at) {
  return b[at] | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
         (uint32_t(b[at + 3]) << 24);
}

void PutLe32(TBytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Sets flag and block descriptor of a 7-byte header and its correct checksum.
void SetHeader(TBytes& frame, uint8_t flag, uint8_t bd) {
  frame[4] = flag;
  frame[5] = bd;
  frame[6] = uint8_t(XXH32(frame.data() + 4, 2, 0) >> 8);
}

// Decodes through a read function that hands out at most 3 and 4099 bytes a
// call in turn, so that pieces of the frame arrive split.
TBytes DecodeByReads(const TBytes& frame) {
  size_t at = 0, calls = 0;
  TBytes out;
  LZ4FrameDecode(
      [&](void* buf, size_t n) {
        const size_t most = calls++ % 2 ? 3 : 4099;
        const size_t k = std::min({n, most, frame.size() - at});
        std::copy_n(frame.data() + at, k, static_cast<uint8_t*>(buf));
        at += k;
        return k;
      },
      [&](const void* buf, size_t n) {
        const auto* b = static_cast<const uint8_t*>(buf);
        out.insert(out.end(), b, b + n);
      });
  return out;
}

std::string MessageOf(const std::function<TBytes()>& decode) {
  try {
    decode();
  } catch (const ELZ4FrameError& e) {
    return e.what();
  }
  return "no error";
}

// The error of a frame decoded in memory; decoded through reads, it must give
// the same.
std::string ErrorOf(const TBytes& frame) {
  const std::string inMemory =
      MessageOf([&] { return LZ4FrameDecodeBuffer(frame.data(), frame.size()); });
  EXPECT_EQ(MessageOf([&] { return DecodeByReads(frame); }), inMemory);
  return inMemory;
}

TEST(LZ4Frame, EncoderWritesTheImageLayout) {
  const TBytes data = RandomBytes(5'000'000, 1, 16);  // two 4 MB blocks
  const TBytes frame = LZ4FrameEncode(data.data(), data.size());
  ASSERT_GE(frame.size(), 7u);
  EXPECT_EQ(Le32(frame, 0), 0x184D2204u);
  EXPECT_EQ(frame[4], 0x64);
  EXPECT_EQ(frame[5], 0x70);
  EXPECT_EQ(frame[6], uint8_t(XXH32(frame.data() + 4, 2, 0) >> 8));
  EXPECT_EQ(Le32(frame, frame.size() - 4), XXH32(data.data(), data.size(), 0));
  EXPECT_EQ(LZ4FrameDecodeBuffer(frame.data(), frame.size()), data);
}

TEST(LZ4Frame, RoundTrips) {
  struct {
    const char* what;
    TBytes data;
    TLZ4FrameOptions options;
  } cases[] = {
      {"empty", {}, {}},
      {"one byte", {7}, {}},
      {"incompressible, stored blocks", RandomBytes(200'000, 2), {.BlockSizeId = 4}},
      {"independent blocks", RandomBytes(300'000, 3, 8), {.BlockSizeId = 4, .LinkedBlocks = false}},
      {"no content checksum", RandomBytes(100'000, 4, 8), {.ContentChecksum = false}},
      {"fast level", RandomBytes(100'000, 5, 8), {.BlockSizeId = 5, .Level = 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TBytes frame = LZ4FrameEncode(c.data.data(), c.data.size(), c.options);
    EXPECT_EQ(LZ4FrameDecodeBuffer(frame.data(), frame.size()), c.data);
  }
}

// The image's case: the flag byte says the blocks are independent, yet the
// second block refers back into the first.
TEST(LZ4Frame, LinkedSecondBlockBehindAnIndependentFlag) {
  // 40000 random bytes three times over, in 64 KB blocks: block 2 repeats what
  // lies 40000 bytes back, inside block 1.
  const TBytes part = RandomBytes(40000, 6);
  TBytes data;
  for (int i = 0; i < 3; ++i) data.insert(data.end(), part.begin(), part.end());
  const TBytes frame =
      LZ4FrameEncode(data.data(), data.size(), {.BlockSizeId = 4, .IndependentFlag = true});
  ASSERT_EQ(frame[4] & 0x20, 0x20);
  const size_t size1 = Le32(frame, 7) & 0x7FFFFFFF;
  const size_t at2 = 7 + 4 + size1;
  const size_t size2 = Le32(frame, at2);
  ASSERT_EQ(size2 & 0x80000000u, 0u) << "block 2 must be compressed";
  ASSERT_LT(size2, 1000u) << "block 2 must consist of references into block 1";

  // Decoded on its own, as the flag would allow, block 2 is broken.
  std::vector<char> alone(65536);  // block 2 decoded on its own
  EXPECT_LT(LZ4_decompress_safe(reinterpret_cast<const char*>(frame.data() + at2 + 4), alone.data(),
                                int(size2), int(alone.size())),
            0);
  EXPECT_EQ(LZ4FrameDecodeBuffer(frame.data(), frame.size()), data);
}

// Frames written by liblz4's own frame encoder, with the optional fields the
// image does not use.
TEST(LZ4Frame, FramesOfTheReferenceLibrary) {
  const TBytes data = RandomBytes(700'000, 7, 12);
  struct {
    const char* what;
    LZ4F_blockMode_t mode;
    LZ4F_blockChecksum_t blockChecksum;
    unsigned long long contentSize;
    LZ4F_contentChecksum_t contentChecksum;
  } cases[] = {
      {"linked", LZ4F_blockLinked, LZ4F_noBlockChecksum, 0, LZ4F_contentChecksumEnabled},
      {"independent", LZ4F_blockIndependent, LZ4F_noBlockChecksum, 0, LZ4F_noContentChecksum},
      {"block checksums", LZ4F_blockLinked, LZ4F_blockChecksumEnabled, 0,
       LZ4F_contentChecksumEnabled},
      {"content size", LZ4F_blockIndependent, LZ4F_blockChecksumEnabled, data.size(),
       LZ4F_contentChecksumEnabled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LZ4F_preferences_t prefs{};
    prefs.frameInfo.blockSizeID = LZ4F_max64KB;
    prefs.frameInfo.blockMode = c.mode;
    prefs.frameInfo.blockChecksumFlag = c.blockChecksum;
    prefs.frameInfo.contentSize = c.contentSize;
    prefs.frameInfo.contentChecksumFlag = c.contentChecksum;
    TBytes frame(LZ4F_compressFrameBound(data.size(), &prefs));
    const size_t n =
        LZ4F_compressFrame(frame.data(), frame.size(), data.data(), data.size(), &prefs);
    ASSERT_FALSE(LZ4F_isError(n)) << LZ4F_getErrorName(n);
    frame.resize(n);
    EXPECT_EQ(LZ4FrameDecodeBuffer(frame.data(), frame.size()), data);
  }
}

TEST(LZ4Frame, EachCheckFailsWithItsOwnMessage) {
  const TBytes data = RandomBytes(150'000, 8, 8);
  const TBytes good = LZ4FrameEncode(data.data(), data.size(), {.BlockSizeId = 4});
  const size_t size1 = Le32(good, 7) & 0x7FFFFFFF;
  auto with = [&](auto change) {
    TBytes f = good;
    change(f);
    return f;
  };
  // A block that liblz4 cannot decode: a token that promises more literals
  // than the block holds.
  TBytes badBlock(good.begin(), good.begin() + 7);
  badBlock.insert(badBlock.end(), {3, 0, 0, 0, 0xF0, 0xFF, 0x01, 0, 0, 0, 0});
  struct {
    const char* what;
    TBytes frame;
    const char* message;
  } cases[] = {
      {"no bytes", {}, "header is cut short (0 of at least 7 bytes)"},
      {"six bytes", TBytes(good.begin(), good.begin() + 6), "header is cut short (6 of"},
      {"magic", with([](TBytes& f) { f[0] = 0x05; }), "bad magic number 0x184D2205"},
      {"header checksum", with([](TBytes& f) { f[6] ^= 1; }), "header checksum"},
      {"version", with([](TBytes& f) { SetHeader(f, 0xA4, 0x40); }), "unsupported version 2"},
      {"reserved flag bit", with([](TBytes& f) { SetHeader(f, 0x66, 0x40); }),
       "reserved bit set in flag byte 0x66"},
      {"dictionary", with([](TBytes& f) { SetHeader(f, 0x65, 0x40); }), "external dictionary"},
      {"block size code", with([](TBytes& f) { SetHeader(f, 0x64, 0x30); }),
       "names an unknown largest block size"},
      {"reserved descriptor bits", with([](TBytes& f) { SetHeader(f, 0x64, 0x41); }),
       "reserved bits set in block descriptor 0x41"},
      {"content size cut short", with([](TBytes& f) {
         f.resize(9);
         SetHeader(f, 0x6C, 0x40);
       }),
       "header is cut short (9 of 15 bytes)"},
      {"block larger than allowed", with([](TBytes& f) { PutLe32(f, 7, 65537); }),
       "block 1 declares 65537 bytes, more than the largest block size 65536"},
      {"block cut short", TBytes(good.begin(), good.begin() + 11 + size1 / 2),
       "block 1 is cut short"},
      {"no end mark", TBytes(good.begin(), good.begin() + 11 + size1), "ends before its end mark"},
      {"damaged block", badBlock, "block 1 is damaged"},
      {"content checksum", with([](TBytes& f) { f.back() ^= 0x80; }), "content checksum 0x"},
      {"content checksum missing", TBytes(good.begin(), good.end() - 4),
       "content checksum is missing"},
      {"data after the frame", with([](TBytes& f) { f.push_back(0); }),
       "data follows the end of the frame"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string error = ErrorOf(c.frame);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(LZ4Frame, BlockChecksumMismatch) {
  const TBytes data = RandomBytes(10'000, 9, 8);
  LZ4F_preferences_t prefs{};
  prefs.frameInfo.blockChecksumFlag = LZ4F_blockChecksumEnabled;
  TBytes frame(LZ4F_compressFrameBound(data.size(), &prefs));
  frame.resize(LZ4F_compressFrame(frame.data(), frame.size(), data.data(), data.size(), &prefs));
  const size_t size1 = Le32(frame, 7) & 0x7FFFFFFF;
  frame[11 + size1] ^= 1;  // first byte of block 1's checksum
  EXPECT_NE(ErrorOf(frame).find("checksum of block 1 does not match"), std::string::npos);
}

// Every cut of a frame fails; a flipped byte fails or (never seen, but not
// excluded) decodes to the original; nothing faults.
TEST(LZ4Frame, TruncatedAndFlippedFrames) {
  // Two blocks, the second one short.
  const TBytes data = RandomBytes(70'000, 10, 2);
  const TBytes frame = LZ4FrameEncode(data.data(), data.size(), {.BlockSizeId = 4});
  for (size_t cut = 0; cut < frame.size(); ++cut)
    EXPECT_NE(ErrorOf(TBytes(frame.begin(), frame.begin() + ptrdiff_t(cut))), "no error")
        << "cut at " << cut;
  EXPECT_EQ(DecodeByReads(frame), data);
  std::mt19937 rng(11);
  for (int i = 0; i < 2000; ++i) {
    TBytes damaged = frame;
    damaged[rng() % damaged.size()] ^= uint8_t(1 + rng() % 255);
    try {
      EXPECT_EQ(LZ4FrameDecodeBuffer(damaged.data(), damaged.size()), data);
    } catch (const ELZ4FrameError&) {
    }
  }
}

}  // namespace
