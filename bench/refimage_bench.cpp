// Decoding speed of the reference database image, stage by stage, beside
// liblz4's own block decoder on the same database.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/upLZ4Frame.h"
#include "app/upSynLZ.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Uses UPZ_BINARY_DIR when it is set, else the folder of the running program, found through
// /proc/self/exe.
std::string BuildDir() {
  if (const char* dir = std::getenv("UPZ_BINARY_DIR")) return dir;
  return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

TBytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Read once on first use and kept for the process, so file reading stays out of every timing loop.
const TBytes& Image() {
  static const TBytes image = ReadFile(BuildDir() + "/refdb/CHUANMETA.img");
  return image;
}

// The LZ4 frame layer decoded once. Every SynLZ call below skips its first 4 bytes.
const TBytes& Content() {
  static const TBytes content = LZ4FrameDecodeBuffer(Image().data(), Image().size());
  return content;
}

void BM_LZ4FrameDecode(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(LZ4FrameDecodeBuffer(Image().data(), Image().size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Content().size()));
}
BENCHMARK(BM_LZ4FrameDecode)->Unit(benchmark::kMillisecond);

void BM_SynLZDecompress(benchmark::State& state) {
  const TBytes& c = Content();
  // The output is sized once outside the loop, so only decompression is timed. Throughput counts
  // decompressed bytes.
  const uint32_t n = SynLZDestLength(c.data() + 4, c.size() - 4);
  TBytes out(n);
  for (auto _ : state) {
    SynLZDecompress(c.data() + 4, c.size() - 4, out.data(), out.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_SynLZDecompress)->Unit(benchmark::kMillisecond);

void BM_WholeImage(benchmark::State& state) {
  for (auto _ : state) {
    const TBytes c = LZ4FrameDecodeBuffer(Image().data(), Image().size());
    // Here both stages and both buffer allocations are timed in each iteration, with the length
    // taken from the checked call.
    TBytes out(SynLZCheckedLength(c.data() + 4, c.size() - 4));
    SynLZDecompress(c.data() + 4, c.size() - 4, out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_WholeImage)->Unit(benchmark::kMillisecond);

// liblz4's block decoder on the decoded database, compressed as one block.
void BM_LZ4BlockOfTheDatabase(benchmark::State& state) {
  const TBytes& c = Content();
  TBytes db(SynLZDestLength(c.data() + 4, c.size() - 4));
  SynLZDecompress(c.data() + 4, c.size() - 4, db.data(), db.size());
  // Setup outside the loop recompresses the database with LZ4 HC at level 9. The buffer is sized
  // by the bound, then shrunk to the compressed size.
  std::vector<char> packed(size_t(LZ4_compressBound(int(db.size()))));
  packed.resize(size_t(LZ4_compress_HC(reinterpret_cast<const char*>(db.data()), packed.data(),
                                       int(db.size()), int(packed.size()), 9)));
  std::vector<char> out(db.size());
  for (auto _ : state) {
    // Only the block decoder is timed, and throughput counts decoded bytes as in the SynLZ stage.
    benchmark::DoNotOptimize(
        LZ4_decompress_safe(packed.data(), out.data(), int(packed.size()), int(out.size())));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(db.size()));
}
BENCHMARK(BM_LZ4BlockOfTheDatabase)->Unit(benchmark::kMillisecond);

}  // namespace
