// What the journal of an in-place save costs: its size against the bytes the save overwrites
// (and against a journal of old bytes only), the time of a save with many scattered edits
// against the same writes made bare (pwrite + fdatasync, no journal), and the speed of
// recording a long run. Files go to $NIMBREL_BENCH_DIR (default /tmp).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/core/bench_files.h"
#include "core/file.h"
#include "core/save_journal.h"
#include "core/text_convert.h"

using namespace wqz_nimbrel;

using namespace nimbrel_bench;

namespace {

constexpr uint64_t kFileSize = 256ull << 20;

// count edits of length bytes each, spread evenly over the file with a little jitter.
std::vector<uint64_t> scatteredOffsets(int64_t count, int64_t length) {
    std::mt19937_64 rng(7);
    std::vector<uint64_t> offsets;
    const uint64_t stride = kFileSize / static_cast<uint64_t>(count);
    for (int64_t i = 0; i < count; ++i)
        offsets.push_back(static_cast<uint64_t>(i) * stride + rng() % (stride - static_cast<uint64_t>(length)));
    return offsets;
}

// Save in place of count scattered edits of length bytes; counters give the journal's size.
void BM_SaveScatteredEdits(benchmark::State& state) {
    const int64_t count = state.range(0), length = state.range(1);
    const std::string path = randomFile("nimbrel_bench_journal.bin", kFileSize);
    const std::vector<uint64_t> offsets = scatteredOffsets(count, length);
    File f;
    if (f.fileOpen(s2ws(path), 10 << 20) != FileOpenReadWrite || !f.isMapped()) state.SkipWithError("open failed");
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    uint8_t value = 1;
    SaveJournal journal;
    for (auto _ : state) {
        state.PauseTiming();
        ++value;
        std::memset(bytes.data(), value, bytes.size());
        journal = SaveJournal{};
        for (uint64_t offset : offsets) {
            f.modifyRange(offset, bytes.data(), bytes.size());
            std::vector<uint8_t> old(bytes.size());
            f.readBytes(offset, old.data(), old.size());  // edited: the overlay's value; fine for sizes
            journal.add(offset, old.data(), bytes.data(), bytes.size());
        }
        state.ResumeTiming();
        if (!f.saveChanges()) state.SkipWithError("save failed");
    }
    const double overwritten = static_cast<double>(count * length);
    const double journalBytes = static_cast<double>(journal.encode().size());
    // The journal of old bytes only: a header, and per run its offset, length and old bytes.
    const double oldBytesOnly = 8 + 5 * 8 + 8 + static_cast<double>(count) * (16 + static_cast<double>(length));
    state.counters["overwritten_B"] = overwritten;
    state.counters["journal_B"] = journalBytes;
    state.counters["journal_per_overwritten"] = journalBytes / overwritten;
    state.counters["vs_old_bytes_only"] = journalBytes / oldBytesOnly;
    f.fileClose();
    unlink(path.c_str());
}
BENCHMARK(BM_SaveScatteredEdits)
    ->Args({1000, 1})
    ->Args({100000, 1})
    ->Args({100000, 16})
    ->Args({1000, 4096})
    ->Unit(benchmark::kMillisecond);

// The same writes as BM_SaveScatteredEdits, made bare: what a save without a journal costs.
void BM_BareScatteredWrites(benchmark::State& state) {
    const int64_t count = state.range(0), length = state.range(1);
    const std::string path = randomFile("nimbrel_bench_journal_bare.bin", kFileSize);
    const std::vector<uint64_t> offsets = scatteredOffsets(count, length);
    const int fd = open(path.c_str(), O_RDWR);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    uint8_t value = 1;
    for (auto _ : state) {
        ++value;
        std::memset(bytes.data(), value, bytes.size());
        for (uint64_t offset : offsets)
            if (pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) != length) state.SkipWithError("write");
        fdatasync(fd);
    }
    close(fd);
    unlink(path.c_str());
}
BENCHMARK(BM_BareScatteredWrites)
    ->Args({1000, 1})
    ->Args({100000, 1})
    ->Args({100000, 16})
    ->Args({1000, 4096})
    ->Unit(benchmark::kMillisecond);

// Recording one long run (a large paste): old bytes copied, new bytes hashed per piece.
void BM_RecordLongRun(benchmark::State& state) {
    const size_t size = 64u << 20;
    std::vector<uint8_t> oldBytes(size, 1), newBytes(size, 2);
    for (auto _ : state) {
        SaveJournal journal;
        journal.add(0, oldBytes.data(), newBytes.data(), size);
        benchmark::DoNotOptimize(journal.encode().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_RecordLongRun)->Unit(benchmark::kMillisecond);

}  // namespace
