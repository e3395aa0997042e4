// The way back of the "-" document: 64 MiB written to standard output through a pipe whose
// reader takes 64 KiB or 4 KiB a read, the pipe left blocking or made non-blocking by the parent
// (where the writer waits in poll between writes), against cat writing the same bytes from the
// page cache into the same pipe; and the copy of the document that a closing tab hands over.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/stdout_writer.h"

extern char** environ;

using namespace wqz_nimbrel;

namespace {

constexpr size_t kDocumentSize = 64u << 20;

const std::vector<uint8_t>& Document() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(kDocumentSize);
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
        return b;
    }();
    return bytes;
}

// The document as a file for cat, read once so that it is in the page cache.
const std::string& DocumentFile() {
    static const std::string path = [] {
        const char* dir = std::getenv("NIMBREL_BENCH_DIR");
        std::string p = std::string(dir ? dir : "/tmp") + "/nimbrel_bench_stdout.bin";
        FILE* f = std::fopen(p.c_str(), "wb");
        if (!f || std::fwrite(Document().data(), 1, Document().size(), f) != Document().size() || std::fclose(f) != 0)
            std::perror("writing the benchmark's file");
        return p;
    }();
    return path;
}

// A pipe whose reading end a thread drains in pieces of readSize bytes until size bytes came.
struct DrainedPipe {
    int readEnd = -1, writeEnd = -1;
    std::thread reader;
    DrainedPipe(size_t size, size_t readSize, bool nonBlocking) {
        int ends[2];
        if (pipe(ends) != 0) return;
        readEnd = ends[0];
        writeEnd = ends[1];
        if (nonBlocking) fcntl(writeEnd, F_SETFL, fcntl(writeEnd, F_GETFL) | O_NONBLOCK);
        reader = std::thread([this, size, readSize] {
            std::vector<uint8_t> piece(readSize);
            for (size_t got = 0; got < size;) {
                const ssize_t n = read(readEnd, piece.data(), piece.size());
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
        });
    }
    ~DrainedPipe() {
        if (writeEnd >= 0) close(writeEnd);
        if (reader.joinable()) reader.join();
        if (readEnd >= 0) close(readEnd);
    }
};

// The copy a closing tab hands to the writer, made on the window's thread.
void BM_CopyForTheWriter(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<uint8_t> copy(Document().size());
        std::memcpy(copy.data(), Document().data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDocumentSize));
}
BENCHMARK(BM_CopyForTheWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

// The writer's thread from its start to the last byte read, the copy made beforehand.
// range(0): the reader's piece size; range(1): 1 when the pipe is non-blocking.
void BM_StdoutWriter(benchmark::State& state) {
    const size_t readSize = static_cast<size_t>(state.range(0));
    const bool nonBlocking = state.range(1) != 0;
    const int savedOutput = dup(STDOUT_FILENO);
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<uint8_t> copy = Document();
        state.ResumeTiming();
        DrainedPipe pipe(kDocumentSize, readSize, nonBlocking);
        dup2(pipe.writeEnd, STDOUT_FILENO);
        StdoutWriter writer;
        writer.Start(std::move(copy));
        ok = ok && writer.Wait() == StdoutWriter::State::Written;
        dup2(savedOutput, STDOUT_FILENO);  // the pipe's reader sees its end once this is gone too
    }
    close(savedOutput);
    if (!ok) state.SkipWithError("the write failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDocumentSize));
}
BENCHMARK(BM_StdoutWriter)
    ->ArgNames({"readSize", "nonBlocking"})
    ->Args({64 << 10, 0})
    ->Args({64 << 10, 1})
    ->Args({4 << 10, 0})
    ->Args({4 << 10, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// cat of the same bytes into the same pipe. On a non-blocking pipe cat stops at the first full
// pipe: that run reports an error.
void BM_Cat(benchmark::State& state) {
    const size_t readSize = static_cast<size_t>(state.range(0));
    const bool nonBlocking = state.range(1) != 0;
    const std::string& file = DocumentFile();
    bool ok = true;
    for (auto _ : state) {
        DrainedPipe pipe(kDocumentSize, readSize, nonBlocking);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe.writeEnd, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>("cat"), const_cast<char*>(file.c_str()), nullptr};
        pid_t pid = -1;
        ok = ok && posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        ok = ok && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (!ok) state.SkipWithError("cat failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDocumentSize));
}
BENCHMARK(BM_Cat)
    ->ArgNames({"readSize", "nonBlocking"})
    ->Args({64 << 10, 0})
    ->Args({64 << 10, 1})
    ->Args({4 << 10, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
