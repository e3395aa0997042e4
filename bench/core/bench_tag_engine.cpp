// Tag engine timings: a schema of 40,000 tags (arrays of structures) evaluated over a 100 MiB
// mapped file, its load, and how long crafted schemas run before a default limit stops them.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/log.h"
#include "core/tag_engine.h"
#include "core/text_convert.h"

using namespace wqz_nimbrel;

namespace {

// The size is 100 << 20 = 104,857,600 bytes. It is written as 100 chunks of 1 MiB.
constexpr uint64_t kFileSize = 100ull << 20;
constexpr int kGroups = 10000;  // four root tags each: 40,000 tags

// A 100 MiB file and a few schemas in a temporary folder, made once per process.
struct Fixture {
    // This is a folder made by mkdtemp under /tmp. Every file the fixture writes goes here, and
    // the destructor deletes the whole folder.
    std::string folder;
    std::string dataPath;
    std::string bigSchema;
    // The mapped data file. It is reset before the folder is deleted.
    std::unique_ptr<File> file;

    Fixture() {
        // mkdtemp fills in the XXXXXX in place, so the template must be a writable array, not a
        // string literal.
        char tmpl[] = "/tmp/nimbrel_benchXXXXXX";
        folder = mkdtemp(tmpl);
        dataPath = folder + "/data.bin";
        std::vector<uint8_t> chunk(1 << 20);
        // The fixed seed 7 makes the data file byte-for-byte the same in every process.
        std::mt19937 random(7);
        std::ofstream out(dataPath, std::ios::binary);
        for (uint64_t done = 0; done < kFileSize; done += chunk.size()) {
            for (auto& b : chunk) b = static_cast<uint8_t>(random() % 200 + 1);  // no NUL, no match below
            out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        }
        out.close();
        file = std::make_unique<File>();
        // The process aborts unless the open reports read-write and the file is mapped, so the
        // timings always measure the mapped case.
        if (file->fileOpen(s2ws(dataPath), 10ull << 20) != FileOpenReadWrite || !file->isMapped()) std::abort();

        // Each group: a header at a spread-out offset, a count, an array of 8 records of
        // 4 fields and a trailing field.
        nlohmann::json tags = nlohmann::json::array();
        // The division truncates 10485.76 to a stride of 10485. The last header, for i = 9999,
        // then starts at 104,839,515, which is inside the file and fits the uint32_t cast.
        const uint64_t stride = kFileSize / kGroups;
        for (int i = 0; i < kGroups; ++i) {
            std::string n = std::to_string(i);
            tags.push_back({{"name", "hdr" + n}, {"start_offset", static_cast<uint32_t>(i * stride)}, {"length", 4}, {"alias", "h"}, {"color", "40FF8000"}});
            tags.push_back({{"name", "cnt" + n}, {"length", 2}, {"alias", "c"}, {"format", "hex"}});
            tags.push_back({{"name", "recs" + n}, {"type", "array"}, {"count", 8}, {"template", "rec"},
                            {"lookup", {{"name", "recs"}, {"fields", {"id", "len"}}}}});
            tags.push_back({{"name", "tail" + n}, {"length", "c/4096"}, {"condition", "h != 0"}});
        }
        nlohmann::json schema = {
            {"version", 1},
            {"definitions",
             {{"rec", {{{"name", "id"}, {"length", 4}, {"alias", "id"}},
                       {{"name", "kind"}, {"length", 2}, {"endian", "big"}},
                       {{"name", "len"}, {"length", 2}, {"alias", "len"}},
                       {{"name", "label"}, {"type", "string"}, {"length", 8}}}}}},
            {"tags", tags}};
        // The schema is written as JSON into the fixture's folder, and the engine later loads it
        // from that path.
        bigSchema = write("big.json", schema.dump());
        // The installed callback discards every log message, so engine logging doesn't interleave
        // with the benchmark output.
        nimbrel::SetLogCallback([](const std::string&) {});
    }
    ~Fixture() {
        // The file is released first so the mapping is closed before rm -rf removes data.bin.
        file.reset();
        std::string command = "rm -rf '" + folder + "'";
        if (std::system(command.c_str()) != 0) std::perror("cleanup");
    }
    // Each call truncates and rewrites the named file and returns its full path. runCrafted reuses
    // the name crafted.json, so each crafted schema replaces the previous one.
    std::string write(const std::string& name, const std::string& text) {
        std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

Fixture& fixture() {
    // This is a function-local static. The first benchmark to call it writes the 100 MiB file, and
    // later benchmarks reuse it until exit.
    static Fixture f;
    return f;
}

void BM_Evaluate40000TagsOver100MiBMapped(benchmark::State& state) {
    Fixture& f = fixture();
    // The schema is loaded once, outside the timed loop, so only evaluation is measured.
    TagEngine engine;
    if (!engine.LoadSchemaFromFile(f.bigSchema)) std::abort();
    for (auto _ : state) {
        // invalidate runs before every evaluate, so each iteration starts from the same engine
        // state.
        engine.invalidate();
        engine.evaluate(f.file.get());
        benchmark::DoNotOptimize(engine.GetNumTags());
    }
    // A non-empty stop reason means a limit ended evaluation early. The run is then reported as an
    // error rather than as a complete timing.
    if (!engine.GetLastStopReason().empty()) state.SkipWithError(engine.GetLastStopReason().c_str());
    state.counters["regions"] = engine.GetNumTags();
    state.counters["work_units"] = static_cast<double>(engine.GetLastWorkUnits());
    // kIsIterationInvariantRate multiplies the tag count by the iteration count and divides by the
    // elapsed time, which gives regions per second.
    state.counters["regions_per_s"] = benchmark::Counter(static_cast<double>(engine.GetNumTags()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Evaluate40000TagsOver100MiBMapped)->Unit(benchmark::kMillisecond);

void BM_Load40000TagSchema(benchmark::State& state) {
    Fixture& f = fixture();
    // A fresh engine is built each iteration, so parsing the 40,000-tag schema is part of every
    // timed pass.
    for (auto _ : state) {
        TagEngine engine;
        if (!engine.LoadSchemaFromFile(f.bigSchema)) std::abort();
        benchmark::DoNotOptimize(engine.GetNumEntites());
    }
}
BENCHMARK(BM_Load40000TagSchema)->Unit(benchmark::kMillisecond);

// Crafted schemas over the same file with the default limits: the time until the limit hits
// is the longest such a schema can hold up the editor.
void runCrafted(benchmark::State& state, const std::string& schemaText) {
    Fixture& f = fixture();
    TagEngine engine;
    if (!engine.LoadSchemaFromFile(f.write("crafted.json", schemaText))) std::abort();
    for (auto _ : state) {
        engine.invalidate();
        engine.evaluate(f.file.get());
        benchmark::DoNotOptimize(engine.GetNumTags());
    }
    // The label is set from the last iteration's state only.
    state.SetLabel(engine.GetLastStopReason().empty() ? "ran to the end" : engine.GetLastStopReason());
}

void BM_CraftedLoopWithoutRegions(benchmark::State& state) {
    // The array count 4294967294 is 2^32 − 2, one below the largest uint32 value.
    runCrafted(state, R"({"version": 1,
        "definitions": {"step": [{"type": "eval", "alias": "k", "value": "k+1"}, {"start_offset": "k", "length": "4000000000"}]},
        "tags": [{"type": "eval", "alias": "k", "value": "0"}, {"type": "array", "count": 4294967294, "template": "step"}]})");
}
// The iteration count is fixed at three because each run lasts until a limit stops it.
BENCHMARK(BM_CraftedLoopWithoutRegions)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CraftedRegionsWithoutMoving(benchmark::State& state) {
    runCrafted(state, R"({"version": 1, "definitions": {"still": [{"name": "s", "start_offset": 4}]},
        "tags": [{"type": "array", "count": 4294967294, "template": "still"}]})");
}
BENCHMARK(BM_CraftedRegionsWithoutMoving)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CraftedRepeatedBackwardSearch(benchmark::State& state) {
    runCrafted(state, R"({"version": 1, "definitions": {"s": [{"name": "s", "start_offset": 0, "search": "backward", "value": "00FF00FF"}]},
        "tags": [{"type": "array", "count": 4294967294, "template": "s"}]})");
}
BENCHMARK(BM_CraftedRepeatedBackwardSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CraftedRepeatedLongStrings(benchmark::State& state) {
    runCrafted(state, R"({"version": 1, "definitions": {"s": [{"name": "s", "start_offset": 0, "type": "stringz"}]},
        "tags": [{"type": "array", "count": 4294967294, "template": "s"}]})");
}
BENCHMARK(BM_CraftedRepeatedLongStrings)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CraftedSelfReference(benchmark::State& state) {
    runCrafted(state, R"({"version": 1, "definitions": {"loop": [{"type": "array", "count": 1000, "template": "loop"}]},
        "tags": [{"type": "ref", "template": "loop"}]})");
}
// This schema's template names itself, and it is wrapped through a ref tag.
BENCHMARK(BM_CraftedSelfReference)->Unit(benchmark::kMillisecond);

}  // namespace
