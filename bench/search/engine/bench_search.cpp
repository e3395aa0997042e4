// Find-all figures on a large page-cached file of random bytes with planted matches: an 8-byte
// hex pattern, and a text in UTF-8 (form Exact) case-sensitive and case-insensitive, each with
// one thread and with all threads. scripts/bench_search.sh runs this beside ripgrep.
//
// The file is $NIMBREL_BENCH_SEARCH_FILE (default /tmp/nimbrel_bench_search.bin), created when
// missing or of another size; its size in MiB is $NIMBREL_BENCH_SEARCH_MIB (default 1536).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/file.h"
#include "core/text_convert.h"
#include "search/matching/search_request.h"
#include "search/engine/search_worker.h"

using namespace wqz_nimbrel;

namespace {

// Printable bytes, so that the same pattern can be given to other tools on a command line.
const char kHexPattern[] = "51 7A 3B 68 2C 5F 4A 76";
const uint8_t kHexBytes[] = {0x51, 0x7A, 0x3B, 0x68, 0x2C, 0x5F, 0x4A, 0x76};
const char kText[] = "Bright Fuzzy Needle";
constexpr uint64_t kPlantEvery = 1 << 20;

std::string filePath() {
    const char* path = std::getenv("NIMBREL_BENCH_SEARCH_FILE");
    return path ? path : "/tmp/nimbrel_bench_search.bin";
}

uint64_t fileSize() {
    const char* mib = std::getenv("NIMBREL_BENCH_SEARCH_MIB");
    return (mib ? std::strtoull(mib, nullptr, 10) : 1536) << 20;
}

// Random bytes; every MiB the hex pattern, and the text in a case of its own.
void ensureFile(const std::string& path, uint64_t size) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) == size) return;
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0) std::abort();
    std::mt19937_64 rng(42);
    std::vector<uint8_t> block(kPlantEvery);
    const size_t textLength = std::strlen(kText);
    for (uint64_t done = 0; done < size; done += block.size()) {
        for (size_t i = 0; i < block.size(); i += 8) {
            uint64_t v = rng();
            std::memcpy(block.data() + i, &v, 8);
        }
        size_t at = rng() % (block.size() / 2);
        std::memcpy(block.data() + at, kHexBytes, sizeof kHexBytes);
        at = block.size() / 2 + rng() % (block.size() / 2 - 64);
        for (size_t i = 0; i < textLength; ++i) {
            char c = kText[i];
            block[at + i] = static_cast<uint8_t>((rng() & 1) ? std::toupper(c) : std::tolower(c));
        }
        size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), size - done));
        if (write(fd, block.data(), n) != static_cast<ssize_t>(n)) std::abort();
    }
    close(fd);
}

// inMemory: read into memory (a threshold above the size) instead of mapped, as a document
// above 10 MiB is. On a virtual machine whose page tables are shadowed by the host, touching
// a large mapping can cost far more than the search; the in-memory figures show the engine.
File* document(bool inMemory) {
    static std::unique_ptr<File> files[2];
    std::unique_ptr<File>& file = files[inMemory ? 1 : 0];
    if (!file) {
        std::string path = filePath();
        ensureFile(path, fileSize());
        file = std::make_unique<File>();
        uint64_t threshold = inMemory ? fileSize() + 1 : 10 << 20;
        if (file->fileOpen(s2ws(path), threshold) == FileOpenFailed) std::abort();
    }
    return file.get();
}

void runSearch(benchmark::State& state, const SearchQuery& query) {
    File* file = document(state.range(1) != 0);
    SearchRequest request = BuildSearchRequest(query);
    SearchWorker worker;
    worker.maxThreads = static_cast<uint8_t>(state.range(0));
    size_t matches = 0;
    for (auto _ : state) {
        worker.StartFindAll(file, request);
        while (worker.IsSearching()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        matches = worker.GetResults().size();
        worker.ResetCompleted();
    }
    state.counters["matches"] = static_cast<double>(matches);
    state.counters["threads"] = static_cast<double>(worker.ResolveThreadCount(file->getSize()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file->getSize()));
}

void BM_HexFindAll(benchmark::State& state) {
    SearchQuery q;
    q.type = SearchType::Hex;
    q.text = s2ws(kHexPattern);
    runSearch(state, q);
}

void BM_TextExact(benchmark::State& state) {
    SearchQuery q;
    q.type = SearchType::Text;
    q.encoding = "UTF-8";
    q.normForm = NormForm::Exact;
    q.caseInsensitive = false;
    q.text = s2ws(kText);
    runSearch(state, q);
}

void BM_TextCaseInsensitive(benchmark::State& state) {
    SearchQuery q;
    q.type = SearchType::Text;
    q.encoding = "UTF-8";
    q.normForm = NormForm::Exact;
    q.caseInsensitive = true;
    q.text = s2ws(kText);
    runSearch(state, q);
}

// Arguments: the thread limit (1, or 0 for one thread per processor); 1 for the document read
// into memory, 0 for it mapped.
#define SEARCH_BENCH(name)                                                                            \
    BENCHMARK(name)->ArgNames({"threads", "memory"})->ArgsProduct({{1, 0}, {0, 1}})->Unit(benchmark::kMillisecond) \
        ->UseRealTime()
SEARCH_BENCH(BM_HexFindAll);
SEARCH_BENCH(BM_TextExact);
SEARCH_BENCH(BM_TextCaseInsensitive);

}  // namespace
