// Find-all figures on a large page-cached file: an 8-byte hex pattern and the case-insensitive
// UTF-8 words "needle", "strasse", "Straße" and "kilo", with one thread and with all threads,
// memchr over the same mapping as the ceiling of any scan, and the scan of the hex query with the
// document only copied out against the scanner's own choice between copying and filtering in
// place. Each run opens the document
// afresh (mapped, as the editor opens a file this large), so the mapping's page faults count
// as they do for another program that maps the file. scripts/bench_search.sh runs this beside
// ripgrep on a file written in large blocks and on one written in small ones.
//
// The file is $NIMBREL_BENCH_SEARCH_FILE (default /tmp/nimbrel_bench_search.bin), created when
// missing or of another size; its size in MiB is $NIMBREL_BENCH_SEARCH_MIB (default 1536).
// Random bytes without 0xFF (so that memchr for 0xFF reads every byte); every MiB holds the hex
// pattern and each word in a random case, every fourth MiB the words with the long s, the
// Kelvin sign and the capital sharp s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/file.h"
#include "core/text_convert.h"
#include "core/thread_start.h"
#include "search/matching/pattern_matcher.h"
#include "search/matching/search_request.h"
#include "search/engine/search_worker.h"
#include "search/engine/slice_scanner.h"

using namespace wqz_nimbrel;

namespace {

// Printable bytes, so that the same pattern can be given to other tools on a command line.
const char kHexPattern[] = "51 7A 3B 68 2C 5F 4A 76";
const uint8_t kHexBytes[] = {0x51, 0x7A, 0x3B, 0x68, 0x2C, 0x5F, 0x4A, 0x76};
// The words as searched, and the forms planted every fourth MiB (UTF-8).
const wchar_t* const kWords[] = {L"needle", L"strasse", L"Stra\u00dfe", L"kilo"};
const char* const kUnicodeForms[] = {"NEEDLE", "\xc5\xbftra\xc5\xbf\xc5\xbf" "e", "STRA\xe1\xba\x9e" "E",
                                     "\xe2\x84\xaa" "ilo"};
constexpr uint64_t kPlantEvery = 1 << 20;

std::string filePath() {
    const char* path = std::getenv("NIMBREL_BENCH_SEARCH_FILE");
    return path ? path : "/tmp/nimbrel_bench_search.bin";
}

uint64_t fileSize() {
    const char* mib = std::getenv("NIMBREL_BENCH_SEARCH_MIB");
    return (mib ? std::strtoull(mib, nullptr, 10) : 1536) << 20;
}

void plant(std::vector<uint8_t>& block, size_t at, const std::string& bytes, std::mt19937_64& rng, bool recase) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (recase && static_cast<unsigned char>(c) < 0x80) {
            c = static_cast<char>((rng() & 1) ? std::toupper(c) : std::tolower(c));
        }
        block[at + i] = static_cast<uint8_t>(c);
    }
}

void ensureFile(const std::string& path, uint64_t size) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) == size) return;
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0) std::abort();
    std::mt19937_64 rng(42);
    std::vector<uint8_t> block(kPlantEvery);
    uint64_t mib = 0;
    for (uint64_t done = 0; done < size; done += block.size(), ++mib) {
        for (size_t i = 0; i < block.size(); i += 8) {
            uint64_t v = rng();
            std::memcpy(block.data() + i, &v, 8);
        }
        for (auto& b : block) b = b == 0xFF ? 0x00 : b;
        const size_t slot = block.size() / 8;  // one slot per planted text, none crossing another
        std::memcpy(block.data() + rng() % (slot - 64), kHexBytes, sizeof kHexBytes);
        for (size_t w = 0; w < std::size(kWords); ++w) {
            const std::string word = mib % 4 == 3 ? kUnicodeForms[w] : ws2s(kWords[w]);
            plant(block, (w + 1) * slot + rng() % (slot - 64), word, rng, mib % 4 != 3);
        }
        size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), size - done));
        if (write(fd, block.data(), n) != static_cast<ssize_t>(n)) std::abort();
    }
    close(fd);
}

std::unique_ptr<File> openDocument() {
    static bool ready = false;
    if (!ready) {
        ensureFile(filePath(), fileSize());
        ready = true;
    }
    auto file = std::make_unique<File>();
    if (file->fileOpen(s2ws(filePath()), 10 << 20) == FileOpenFailed) std::abort();
    return file;
}

void runSearch(benchmark::State& state, const SearchQuery& query) {
    SearchRequest request = BuildSearchRequest(query);
    SearchWorker worker;
    worker.maxThreads = static_cast<uint8_t>(state.range(0));
    size_t matches = 0;
    uint64_t size = 0;
    for (auto _ : state) {
        auto file = openDocument();
        size = file->getSize();
        worker.StartFindAll(file.get(), request);
        while (worker.IsSearching()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        matches = worker.GetResults().size();
        worker.ResetCompleted();
        file->fileClose();
    }
    state.counters["matches"] = static_cast<double>(matches);
    state.counters["threads"] = static_cast<double>(worker.ResolveThreadCount(size));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_Hex(benchmark::State& state) {
    SearchQuery q;
    q.type = SearchType::Hex;
    q.text = s2ws(kHexPattern);
    runSearch(state, q);
}

void BM_Word(benchmark::State& state) {
    SearchQuery q;
    q.type = SearchType::Text;
    q.encoding = "UTF-8";
    q.normForm = NormForm::Exact;
    q.caseInsensitive = true;
    q.text = kWords[state.range(1)];
    runSearch(state, q);
}

// Runs slice(i, from, to) over the document's bytes split in `threads` parts, one thread each.
void splitOver(uint32_t threads, uint64_t size, const std::function<void(uint64_t, uint64_t)>& slice) {
    auto part = [&](uint32_t i) {
        const uint64_t from = size / threads * i;
        slice(from, i + 1 == threads ? size : from + size / threads);
    };
    std::vector<std::thread> pool(threads);
    for (uint32_t i = 1; i < threads; ++i) {
        if (!StartThread(pool[i], [&part, i] { part(i); }, "bench")) part(i);
    }
    part(0);
    for (auto& t : pool) {
        if (t.joinable()) t.join();
    }
}

uint32_t threadsOf(const benchmark::State& state) {
    return state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency()) : 1;
}

// memchr for a byte the file does not hold, over the mapping, split over the threads as a
// search splits the document.
void BM_MemchrCeiling(benchmark::State& state) {
    const uint32_t threads = threadsOf(state);
    uint64_t size = 0;
    std::atomic<uint64_t> hits{0};
    for (auto _ : state) {
        auto file = openDocument();
        size = file->getBufferSize();
        const uint8_t* data = file->getBuffer();
        splitOver(threads, size, [&](uint64_t from, uint64_t to) {
            if (std::memchr(data + from, 0xFF, to - from) != nullptr) hits.fetch_add(1);
        });
        file->fileClose();
    }
    state.counters["matches"] = static_cast<double>(hits.load());
    state.counters["threads"] = threads;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Reading a mapped document with the hex query's filter: only copied out through
// File::readBytes (pread of the page cache), or with File::visitBytes as well, where the
// scanner times both and keeps the cheaper. Arguments: the thread limit; 1 to allow visits.
void BM_ReadPath(benchmark::State& state) {
    const uint32_t threads = threadsOf(state);
    SearchQuery q;
    q.type = SearchType::Hex;
    q.text = s2ws(kHexPattern);
    const SearchRequest r = BuildSearchRequest(q);
    const PatternMatcher matcher(MatchSpec{r.patterns, false, {}, {}, false, NormForm::Exact, ""}, true);
    uint64_t size = 0;
    std::atomic<uint64_t> matches{0};
    for (auto _ : state) {
        auto file = openDocument();
        size = file->getSize();
        ByteSource source;
        source.read = [&file](uint64_t offset, uint8_t* out, size_t count) { return file->readBytes(offset, out, count); };
        if (state.range(1) != 0) {
            source.visit = [&file](uint64_t offset, uint64_t count, const StretchFn& fn) {
                file->visitBytes(offset, count, fn);
            };
        }
        matches = 0;
        splitOver(threads, size, [&](uint64_t from, uint64_t to) {
            SliceScanner scanner(matcher, source, size, nullptr, nullptr);
            scanner.findAll(from, to, [&](uint64_t, uint32_t, ByteWindow&) {
                matches.fetch_add(1);
                return true;
            });
        });
        file->fileClose();
    }
    state.counters["matches"] = static_cast<double>(matches.load());
    state.counters["threads"] = threads;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// How long an edit on the owner's thread waits for the reader lock while all threads search
// the mapped document for "strasse": one edit every millisecond, the longest and the 99th
// percentile wait reported as counters (milliseconds).
void BM_EditWaitDuringSearch(benchmark::State& state) {
    SearchQuery q;
    q.type = SearchType::Text;
    q.encoding = "UTF-8";
    q.caseInsensitive = true;
    q.text = kWords[1];
    const SearchRequest request = BuildSearchRequest(q);
    SearchWorker worker;
    std::vector<double> waits;
    for (auto _ : state) {
        auto file = openDocument();
        worker.StartFindAll(file.get(), request);
        uint64_t at = 0;
        while (worker.IsSearching()) {
            const auto start = std::chrono::steady_clock::now();
            file->modifyByte(at, static_cast<uint8_t>(at));
            waits.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            at += 4093;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        worker.ResetCompleted();
        file->fileClose();
    }
    std::sort(waits.begin(), waits.end());
    state.counters["edits"] = static_cast<double>(waits.size());
    state.counters["max_wait_ms"] = waits.empty() ? 0 : waits.back();
    state.counters["p99_wait_ms"] = waits.empty() ? 0 : waits[waits.size() * 99 / 100];
}

// Arguments: the thread limit (1, or 0 for one thread per processor); the word. One pass over
// the file per run: --benchmark_repetitions gives the runs whose median is reported.
BENCHMARK(BM_Hex)->ArgNames({"threads"})->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Word)
    ->ArgNames({"threads", "word"})
    ->ArgsProduct({{1, 0}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadPath)
    ->ArgNames({"threads", "visits"})
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_EditWaitDuringSearch)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemchrCeiling)
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
