// SynLZ stream decoding and encoding.
#include "app/upSynLZ.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace {

using upztest::TBytes;

// Slot of a position as the format defines it: from the 32-bit little-endian
// value of its four bytes. The fourth byte is given on purpose and must not
// matter.
uint32_t Slot(const char* s, uint8_t fourth = 0xEE) {
  const uint32_t v = uint8_t(s[0]) | (uint32_t(uint8_t(s[1])) << 8) |
                     (uint32_t(uint8_t(s[2])) << 16) | (uint32_t(fourth) << 24);
  return ((v >> 12) ^ v) & 0xFFF;
}

// Writes a stream item by item: a head, then control words and items.
class TStreamWriter {
 public:
  explicit TStreamWriter(uint32_t declared) {
    if (declared <= 0x7FFF) {
      Word(uint16_t(declared));
    } else {
      Word(uint16_t(0x8000 | (declared & 0x7FFF)));
      Word(uint16_t(declared >> 15));
    }
  }
  TStreamWriter& Literals(const std::string& s) {
    for (char c : s) {
      Bit(false);
      fOut.push_back(uint8_t(c));
    }
    return *this;
  }
  // A match word M with the given slot and low nibble, and the extra byte when
  // the nibble is 0.
  TStreamWriter& Match(uint32_t slot, unsigned nibble, int extra = -1) {
    Bit(true);
    Word(uint16_t((slot << 4) | nibble));
    if (extra >= 0) fOut.push_back(uint8_t(extra));
    return *this;
  }
  // A match of which only the first byte is there.
  TStreamWriter& CutMatch(uint8_t first) {
    Bit(true);
    fOut.push_back(first);
    return *this;
  }
  TStreamWriter& Raw(const TBytes& b) {
    fOut.insert(fOut.end(), b.begin(), b.end());
    return *this;
  }
  TBytes Bytes() const { return fOut; }

 private:
  void Word(uint16_t w) {
    fOut.push_back(uint8_t(w));
    fOut.push_back(uint8_t(w >> 8));
  }
  void Bit(bool set) {
    if (fBit == 32) {
      fControlAt = fOut.size();
      fOut.insert(fOut.end(), 4, 0);
      fBit = 0;
    }
    if (set) fOut[fControlAt + fBit / 8] |= uint8_t(1u << (fBit % 8));
    ++fBit;
  }
  TBytes fOut;
  size_t fControlAt = 0;
  int fBit = 32;
};

TBytes Decode(const TBytes& stream) {
  TBytes out(SynLZCheckedLength(stream.data(), stream.size()));
  EXPECT_EQ(SynLZDecompress(stream.data(), stream.size(), out.data(), out.size()), out.size());
  return out;
}

std::string AsString(const TBytes& b) {
  return std::string(b.begin(), b.end());
}

std::string Repeat(const std::string& s, size_t total) {
  std::string r;
  while (r.size() < total) r += s;
  r.resize(total);
  return r;
}

TEST(SynLZHead, DeclaredLengthAndHeadSize) {
  struct {
    TBytes head;
    uint32_t length;
    size_t headSize;
  } cases[] = {
      {{0x05, 0x00}, 5, 2},
      {{0x00, 0xA0, 0x1F, 0x04}, 34578432, 4},
      {{0x00, 0x00}, 0, 2},
      {{0xFF, 0x7F}, 0x7FFF, 2},
      {{0x00, 0x80, 0x01, 0x00}, 0x8000, 4},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0x7FFFFFFF, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SynLZDestLength(c.head.data(), c.head.size()), c.length);
    EXPECT_EQ(SynLZHeadSize(c.head.data(), c.head.size()), c.headSize);
  }
}

TEST(SynLZHead, CutShortHeadIsRefused) {
  const TBytes one = {0x05};
  const TBytes three = {0x00, 0xA0, 0x1F};
  EXPECT_THROW(SynLZDestLength(one.data(), one.size()), ESynLZError);
  EXPECT_THROW(SynLZDestLength(three.data(), three.size()), ESynLZError);
}

TEST(SynLZDecompress, DeclaredLengthZeroGivesNothing) {
  const TBytes stream = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 'x'};
  uint8_t guard = 0x5A;
  EXPECT_EQ(SynLZDecompress(stream.data(), stream.size(), &guard, 0), 0u);
  EXPECT_EQ(guard, 0x5A);
}

TEST(SynLZDecompress, SlotDependsOnThreeBytesOnly) {
  // The two entries of the same three bytes with different fourth bytes land in
  // one slot: the decoder must not need the fourth byte.
  EXPECT_EQ(Slot("abc", 0x00), Slot("abc", 0xFF));
}

TEST(SynLZDecompress, HandMadeStreams) {
  struct {
    const char* what;
    TBytes stream;
    std::string expected;
  } cases[] = {
      // "abcd": positions 0 and 1 are entered; nibble 3 copies 5 bytes from 0,
      // overlapping its own output.
      {"match length 5", TStreamWriter(9).Literals("abcd").Match(Slot("abc"), 3).Bytes(),
       "abcdabcda"},
      {"match length 18", TStreamWriter(21).Literals("abc").Match(Slot("abc"), 0, 0x00).Bytes(),
       Repeat("abc", 21)},
      {"match length 273", TStreamWriter(276).Literals("abc").Match(Slot("abc"), 0, 0xFF).Bytes(),
       Repeat("abc", 276)},
      // A run of one byte value: the copy repeats what it has just written.
      // (Positions enter the table at least three bytes behind the output, so
      // a source one byte behind cannot be named by any stream.)
      {"one-byte run", TStreamWriter(13).Literals("xxx").Match(Slot("xxx"), 8).Bytes(),
       std::string(13, 'x')},
      {"literals then match then literals",
       TStreamWriter(12).Literals("hello").Match(Slot("hel"), 1).Literals("abcd").Bytes(),
       "hellohelabcd"},
      // A position entered after a match: "abc" at 0, match at 3 enters 1..3,
      // so the slot of "abc" now holds 3.
      {"slot updated by a match",
       TStreamWriter(12)
           .Literals("abc")
           .Match(Slot("abc"), 1)
           .Literals("zz")
           .Match(Slot("abc"), 2)
           .Bytes(),
       "abcabczzabcz"},
      {"trailing empty control word",
       TStreamWriter(32).Literals(Repeat("q", 32)).Raw({0, 0, 0, 0}).Bytes(), Repeat("q", 32)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AsString(Decode(c.stream)), c.expected);
  }
}

TEST(SynLZDecompress, DamagedStreamsAreRefused) {
  struct {
    const char* what;
    TBytes stream;
    size_t capacity;
    const char* message;
  } cases[] = {
      {"control word cut short", TStreamWriter(3).Raw({0, 0, 0}).Bytes(), 3, "control word"},
      {"ends early", TStreamWriter(5).Literals("abc").Bytes(), 5, "ends after 3 of the declared 5"},
      {"no body", TStreamWriter(5).Bytes(), 5, "more than its 0 body bytes"},
      {"match cut short", TStreamWriter(9).Literals("abcd").CutMatch(0x03).Bytes(), 9, "cut short"},
      {"match without length byte", TStreamWriter(21).Literals("abc").Match(Slot("abc"), 0).Bytes(),
       21, "lacks its length byte"},
      {"match from an empty slot", TStreamWriter(9).Literals("abcd").Match(Slot("xyz"), 3).Bytes(),
       9, "holds no position"},
      {"match from a slot not entered yet",
       TStreamWriter(8).Literals("ab").Match(Slot("ab\0"), 3).Bytes(), 8, "holds no position"},
      {"match past the declared length",
       TStreamWriter(6).Literals("abcd").Match(Slot("abc"), 3).Bytes(), 6,
       "past the declared length"},
      {"literal past the declared length", TStreamWriter(2).Literals("abc").Bytes(), 2,
       "beyond the declared length"},
      {"output too small", TStreamWriter(4).Literals("abcd").Bytes(), 3, "the output holds only 3"},
      {"length no body can reach", {0xFF, 0x7F, 0, 0, 0, 0}, 0x7FFF, "more than its 4 body bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TBytes out(c.capacity);
    try {
      SynLZDecompress(c.stream.data(), c.stream.size(), out.data(), out.size());
      ADD_FAILURE() << "no error";
    } catch (const ESynLZError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TBytes RandomBytes(size_t n, unsigned alphabet, uint32_t seed) {
  std::mt19937 rng(seed);
  TBytes b(n);
  for (auto& x : b) x = uint8_t('a' + rng() % alphabet);
  return b;
}

// Text-like data: random words from a small vocabulary.
TBytes Words(size_t n, uint32_t seed) {
  static const char* kWords[] = {"CREATE ",    "TABLE ", "INDEX ",       "VARCHAR(100) ",
                                 "NOT NULL, ", "RDB$",   "PRIMARY KEY ", "\r\n",
                                 "ID ",        "MA ",    "TEN "};
  std::mt19937 rng(seed);
  TBytes b;
  while (b.size() < n) {
    const char* w = kWords[rng() % std::size(kWords)];
    b.insert(b.end(), w, w + std::char_traits<char>::length(w));
  }
  b.resize(n);
  return b;
}

// The reference database that the build made for the image.
TBytes RealDatabase() {
  return upztest::ReadBytes(upztest::BinaryDir() + "/refdb/CHUANMETA.FDB");
}

TEST(SynLZCompress, RoundTrips) {
  struct {
    const char* what;
    TBytes data;
  } cases[] = {
      {"empty", {}},
      {"one byte", {'z'}},
      {"three bytes", {'a', 'b', 'c'}},
      {"32 literals, a full group", RandomBytes(32, 255, 1)},
      {"largest 2-byte head", RandomBytes(0x7FFF, 4, 2)},
      {"smallest 4-byte head", RandomBytes(0x8000, 4, 3)},
      {"random bytes", RandomBytes(300000, 255, 4)},
      {"one value", TBytes(100000, 0)},
      {"text-like", Words(500000, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TBytes stream = SynLZCompress(c.data.data(), c.data.size());
    EXPECT_EQ(SynLZDestLength(stream.data(), stream.size()), c.data.size());
    EXPECT_EQ(Decode(stream), c.data);
  }
  // The encoder does find matches.
  const TBytes text = Words(500000, 6);
  EXPECT_LT(SynLZCompress(text.data(), text.size()).size(), text.size() / 3);
}

TEST(SynLZCompress, RoundTripOfARealDatabase) {
  const TBytes db = RealDatabase();
  ASSERT_GT(db.size(), 8192u) << "the build's reference database is missing";
  const TBytes stream = SynLZCompress(db.data(), db.size());
  EXPECT_LT(stream.size(), db.size() / 2);
  EXPECT_EQ(Decode(stream), db);
}

// Cuts of a stream and many single flipped bytes: a clear error, or (where the
// damage cannot be seen, a changed literal) a result of the declared length;
// never a fault (the sanitizers watch this). A short stream, decoded item by
// item with every check, and a long one, whose groups away from the ends are
// decoded a whole group at a time.
TEST(SynLZDecompress, TruncatedAndFlippedStreams) {
  struct {
    const char* what;
    size_t size;
    size_t cutStep;
  } cases[] = {{"short", 3000, 1}, {"long", 60000, 37}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TBytes data = Words(c.size, 7);
    const TBytes stream = SynLZCompress(data.data(), data.size());
    for (size_t cut = 0; cut < stream.size(); cut += c.cutStep) {
      TBytes out(data.size());
      EXPECT_THROW(SynLZDecompress(stream.data(), cut, out.data(), out.size()), ESynLZError)
          << "cut at " << cut;
    }
    std::mt19937 rng(8);
    int refused = 0;
    for (int i = 0; i < 3000; ++i) {
      TBytes damaged = stream;
      damaged[rng() % damaged.size()] ^= uint8_t(1 + rng() % 255);
      try {
        const uint32_t n = SynLZCheckedLength(damaged.data(), damaged.size());
        TBytes out(n);
        EXPECT_EQ(SynLZDecompress(damaged.data(), damaged.size(), out.data(), out.size()), n);
      } catch (const ESynLZError&) {
        ++refused;
      }
    }
    EXPECT_GT(refused, 100);
  }
}

// Damage far from both ends, where a whole group is decoded at a time, is
// reported as it is near them, at the offset of the item.
TEST(SynLZDecompress, DamageInsideALongStream) {
  // 10,000 literals fill 312 groups and a half; the match is item 16 of the
  // group after them: offset = 2-byte head + 313 control words + the literals.
  const size_t offset = 2 + 313 * 4 + 10000;
  struct {
    const char* what;
    TBytes stream;
    std::string message;
  } cases[] = {
      {"match from an empty slot",
       TStreamWriter(20000)
           .Literals(Repeat("x", 10000))
           .Match(Slot("xyz"), 3)
           .Literals(Repeat("y", 500))
           .Bytes(),
       "match at offset " + std::to_string(offset) + " uses slot " + std::to_string(Slot("xyz")) +
           ", which holds no position yet"},
      {"match past the declared length near the end",
       TStreamWriter(10010).Literals(Repeat("x", 10000)).Match(Slot("xxx"), 0, 0x00).Bytes(),
       "match at offset " + std::to_string(offset) + " copies 18 bytes at output position 10000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TBytes out(SynLZDestLength(c.stream.data(), c.stream.size()));
    try {
      SynLZDecompress(c.stream.data(), c.stream.size(), out.data(), out.size());
      ADD_FAILURE() << "no error";
    } catch (const ESynLZError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Decoding a piece at a time gives what decoding at once gives, and stops
// where it is told to (at the end of a group).
TEST(SynLZDecompress, DecoderInSteps) {
  struct {
    const char* what;
    TBytes data;
  } cases[] = {
      {"text-like", Words(400000, 9)},
      {"random bytes", RandomBytes(200000, 255, 10)},
      {"one value", TBytes(300000, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TBytes stream = SynLZCompress(c.data.data(), c.data.size());
    TBytes out(c.data.size());
    TSynLZDecoder decoder(stream.data(), stream.size(), out.data(), out.size());
    EXPECT_EQ(decoder.Length(), c.data.size());
    int steps = 0;
    for (;;) {
      const size_t limit = decoder.Consumed() + 1000;
      const bool done = decoder.Run(limit);
      ++steps;
      if (done) break;
      // A group takes at most 4 + 32 * 3 bytes.
      EXPECT_GE(decoder.Consumed(), limit);
      EXPECT_LT(decoder.Consumed(), limit + 100);
    }
    EXPECT_EQ(decoder.Consumed(), stream.size());
    EXPECT_GT(steps, 2);
    EXPECT_EQ(out, c.data);
  }
}

}  // namespace
