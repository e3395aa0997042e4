// Keystroke to first highlighted match in the search bar on a large page-cached file: the time
// from the change of the query (the last letter of a word typed) until the live search's results
// reach the highlight callback, with the UI thread waiting for the engine's completion callback
// as the editor's loop does. With all threads and with one.
//
// The file is $NIMBREL_BENCH_PANEL_FILE (default /tmp/nimbrel_bench_panel.bin), 1 GiB of random
// bytes with the word planted once per MiB, created when missing or of another size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/text_convert.h"
#include "search/panel/search_panel.h"
#include "ui/framework/control.h"
#include "ui/controls/edit.h"

using namespace wqz_nimbrel;

namespace {

constexpr uint64_t kSize = 1ull << 30;
constexpr uint64_t kPlantEvery = 1 << 20;
const char kWord[] = "Quokka";

std::string filePath() {
    const char* path = std::getenv("NIMBREL_BENCH_PANEL_FILE");
    return path ? path : "/tmp/nimbrel_bench_panel.bin";
}

void ensureFile(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) == kSize) return;
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0) std::abort();
    std::mt19937_64 rng(7);
    std::vector<uint8_t> block(kPlantEvery);
    for (uint64_t done = 0; done < kSize; done += block.size()) {
        for (size_t i = 0; i < block.size(); i += 8) {
            uint64_t v = rng();
            std::memcpy(block.data() + i, &v, 8);
        }
        std::memcpy(block.data() + rng() % (block.size() - 16), kWord, std::strlen(kWord));
        if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) std::abort();
    }
    if (close(fd) != 0) std::abort();
}

// Reads the file once so that it sits in the page cache.
void warmCache(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    std::vector<uint8_t> buffer(1 << 24);
    while (read(fd, buffer.data(), buffer.size()) > 0) {
    }
    close(fd);
}

void BM_KeystrokeToFirstHighlight(benchmark::State& state) {
    const std::string path = filePath();
    ensureFile(path);
    warmCache(path);
    File file;
    if (file.fileOpen(s2ws(path), 1) == FileOpenFailed) {
        state.SkipWithError("cannot open the file");
        return;
    }
    Control root(nullptr);
    Control area(&root, 0, 0, 800, 40);
    SearchPanel panel(&area);
    panel.maxSearchThreads = static_cast<uint8_t>(state.range(0));
    panel.SetFile(&file);
    panel.SetSearchType(SearchType::Text);

    // The loop's wake-up: the engine's completion callback.
    std::mutex mutex;
    std::condition_variable woken;
    bool wake = false;
    panel.liveWorker.onComplete = [&] {
        std::lock_guard lock(mutex);
        wake = true;
        woken.notify_one();
    };
    size_t highlighted = 0;
    panel.onLiveResults = [&](const std::vector<SearchResult>& list) { highlighted = list.size(); };
    panel.Open();

    const std::wstring prefix = s2ws(std::string(kWord, std::strlen(kWord) - 1));
    const wchar_t last = static_cast<wchar_t>(kWord[std::strlen(kWord) - 1]);
    Edit& field = *panel.GetQueryEdit();
    for (auto _ : state) {
        field.SetText(prefix);
        field.MoveCursorToEnd();
        {
            std::lock_guard lock(mutex);
            wake = false;
        }
        highlighted = 0;
        const auto start = std::chrono::steady_clock::now();
        field.SetFocus(true);
        field.OnInputChar(last);  // the keystroke: the field's change starts the live search
        while (highlighted == 0) {
            std::unique_lock lock(mutex);
            woken.wait(lock, [&] { return wake; });
            wake = false;
            lock.unlock();
            panel.CheckLiveSearchResults();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["matches"] = static_cast<double>(highlighted);
}

}  // namespace

// 0 = one thread per processor.
BENCHMARK(BM_KeystrokeToFirstHighlight)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
