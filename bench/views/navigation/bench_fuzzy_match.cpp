// Ranking cost per keystroke: 10,000 action titles and 100,000 tag names filtered by the prefixes
// of a typed word, both as typed (narrowing from the previous filter) and ranked from scratch.
// Typing must never drop a frame: the aim is under 5 ms.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/views/navigation/bench_names.h"
#include "views/navigation/fuzzy_ranking.h"

using namespace wqz_nimbrel;

namespace {

// Deterministic names for every run ("Schema Apply Header 17").
std::vector<std::wstring> MakeTexts(size_t n, const wchar_t* separator, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::wstring> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(bench::MakeName(rng, separator, i));
    return out;
}

// A keystroke as typed: the ranking already holds the filter one character shorter.
void Type(benchmark::State& state, const std::vector<std::wstring>& texts, const std::wstring& typed) {
    const size_t keystroke = static_cast<size_t>(state.range(0));
    const std::wstring before = typed.substr(0, keystroke - 1);
    const std::wstring filter = typed.substr(0, keystroke);
    FuzzyRanking ranking;
    ranking.SetTexts(texts.size(), [&](size_t i) -> const std::wstring& { return texts[i]; });
    for (auto _ : state) {
        state.PauseTiming();
        ranking.Rank(L"");
        ranking.Rank(before);
        state.ResumeTiming();
        ranking.Rank(filter);
        benchmark::DoNotOptimize(ranking.Rows().data());
    }
    state.counters["listed"] = static_cast<double>(ranking.Size());
    state.SetLabel("filter \"" + std::string(filter.begin(), filter.end()) + "\"");
}

// The same filter ranked from scratch (a paste, a deletion, the first character).
void Fresh(benchmark::State& state, const std::vector<std::wstring>& texts, const std::wstring& typed) {
    const std::wstring filter = typed.substr(0, static_cast<size_t>(state.range(0)));
    FuzzyRanking ranking;
    ranking.SetTexts(texts.size(), [&](size_t i) -> const std::wstring& { return texts[i]; });
    for (auto _ : state) {
        ranking.Rank(L"");
        ranking.Rank(filter);
        benchmark::DoNotOptimize(ranking.Rows().data());
    }
    state.counters["listed"] = static_cast<double>(ranking.Size());
    state.SetLabel("filter \"" + std::string(filter.begin(), filter.end()) + "\"");
}

const std::vector<std::wstring>& Actions() {
    static const std::vector<std::wstring> titles = MakeTexts(10000, L" ", 1);
    return titles;
}

const std::vector<std::wstring>& Tags() {
    static const std::vector<std::wstring> names = MakeTexts(100000, L"_", 2);
    return names;
}

void BM_TypeActions(benchmark::State& state) { Type(state, Actions(), L"openfile"); }
void BM_FreshActions(benchmark::State& state) { Fresh(state, Actions(), L"openfile"); }
void BM_TypeTags(benchmark::State& state) { Type(state, Tags(), L"headersize"); }
void BM_FreshTags(benchmark::State& state) { Fresh(state, Tags(), L"headersize"); }

}  // namespace

BENCHMARK(BM_TypeActions)->DenseRange(2, 8, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshActions)->DenseRange(1, 8, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeTags)->DenseRange(2, 10, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshTags)->DenseRange(1, 10, 3)->Unit(benchmark::kMillisecond);
