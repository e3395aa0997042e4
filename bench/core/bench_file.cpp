// Document model figures: opening a huge mapped file, bulk reads with and without edits
// (against memcpy), one 64 MiB edit with its undo and redo, and saving a large mapped file
// with a few edits. Files go to $NIMBREL_BENCH_DIR (default /tmp).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/core/bench_files.h"
#include "core/file.h"
#include "core/text_convert.h"

using namespace wqz_nimbrel;

using namespace nimbrel_bench;

namespace {

// Adds glibc's bytes in ordinary allocated chunks (uordblks) and in mmap-backed blocks (hblkhd) to
// largeBlockBytesInUse(); mallinfo2 is called twice, so the two fields come from separate
// snapshots.
size_t heapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd + largeBlockBytesInUse(); }

// The sparse file is made once outside the loop, so only opening, getBuffer and closing are timed.
void BM_OpenSparse4GiBMapped(benchmark::State& state) {
    std::string path = sparseFile("nimbrel_bench_4g.bin", 4ull << 30);
    for (auto _ : state) {
        File f;
        // SkipWithError does not leave the iteration: getBuffer and fileClose still run on the
        // failed File.
        if (f.fileOpen(s2ws(path), 10 << 20) != FileOpenReadWrite || !f.isMapped()) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(f.getBuffer());
        f.fileClose();
    }
    unlink(path.c_str());
}
BENCHMARK(BM_OpenSparse4GiBMapped)->Unit(benchmark::kMicrosecond);

constexpr uint64_t kReadFileSize = 256ull << 20;
constexpr size_t kReadChunk = 1 << 20;

// Bulk reads of a mapped document in 1 MiB chunks; args: edits, file size in MiB.
void BM_ReadBytes(benchmark::State& state) {
    // range(1) is in MiB: 1536 << 20 gives a 1.5 GiB file.
    const uint64_t size = static_cast<uint64_t>(state.range(1)) << 20;
    std::string path = randomFile("nimbrel_bench_read.bin", size);
    File f;
    if (f.fileOpen(s2ws(path), 0) != FileOpenReadWrite) state.SkipWithError("open failed");
    // The fixed seed makes the edit offsets and values the same on every run.
    std::mt19937_64 rng(2);
    for (int i = 0; i < state.range(0); ++i) f.modifyByte(rng() % size, static_cast<uint8_t>(rng()));
    std::vector<uint8_t> buf(kReadChunk);
    for (auto _ : state) {
        // The sizes are whole MiB, so every read is a full kReadChunk with no short tail.
        for (uint64_t off = 0; off < size; off += kReadChunk) f.readBytes(off, buf.data(), buf.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["edits"] = static_cast<double>(state.range(0));
    f.fileClose();
    unlink(path.c_str());
}
BENCHMARK(BM_ReadBytes)->Args({0, 256})->Args({10000, 256})->Args({0, 1536})->Unit(benchmark::kMillisecond);

// Copies the same 256 MiB in the same 1 MiB chunks from memory, as the floor to compare
// BM_ReadBytes against.
void BM_MemcpyBaseline(benchmark::State& state) {
    std::vector<uint8_t> src(kReadFileSize, 1), buf(kReadChunk);
    for (auto _ : state) {
        for (uint64_t off = 0; off < kReadFileSize; off += kReadChunk) std::memcpy(buf.data(), src.data() + off, kReadChunk);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kReadFileSize));
}
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);

void BM_Modify64MiBUndoRedo(benchmark::State& state) {
    constexpr uint64_t kEdit = 64ull << 20;
    // The edit covers 1000 up to 1000 + 64 MiB, well inside the 128 MiB file.
    std::string path = sparseFile("nimbrel_bench_edit.bin", 128ull << 20);
    std::vector<uint8_t> bytes(kEdit, 0x5A);
    double perByte = 0;
    for (auto _ : state) {
        File f;
        if (f.fileOpen(s2ws(path), 0) != FileOpenReadWrite) state.SkipWithError("open failed");
        size_t before = heapInUse();
        f.modifyRange(1000, bytes.data(), kEdit);
        // Heap growth caused by the one edit, divided by its 64 MiB: an extra 67,108,864 bytes
        // gives 1.0. Only the last iteration's figure is reported.
        perByte = static_cast<double>(heapInUse() - before) / kEdit;
        f.undo();
        f.redo();
        // Closing is left out of the timing; opening, the edit, its undo and redo are timed.
        state.PauseTiming();
        f.fileClose();
        state.ResumeTiming();
    }
    state.counters["heap_bytes_per_edited_byte"] = perByte;
    unlink(path.c_str());
}
BENCHMARK(BM_Modify64MiBUndoRedo)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Save1GiBMappedWith100Edits(benchmark::State& state) {
    std::string path = sparseFile("nimbrel_bench_save.bin", 1ull << 30);
    // One File is kept across iterations, so each save writes only the edits added since the last
    // one.
    File f;
    if (f.fileOpen(s2ws(path), 10 << 20) != FileOpenReadWrite || !f.isMapped()) state.SkipWithError("open failed");
    std::mt19937_64 rng(3);
    for (auto _ : state) {
        state.PauseTiming();
        // Values run from 1 to 255 and are never zero, so each differs from the sparse file's zero
        // bytes.
        for (int i = 0; i < 100; ++i) f.modifyByte(rng() % (1ull << 30), static_cast<uint8_t>(1 + rng() % 255));
        state.ResumeTiming();
        if (!f.saveChanges()) state.SkipWithError("save failed");
    }
    f.fileClose();
    unlink(path.c_str());
}
BENCHMARK(BM_Save1GiBMappedWith100Edits)->Unit(benchmark::kMillisecond);

}  // namespace
