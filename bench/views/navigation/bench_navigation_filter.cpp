// One keystroke in the overlays, as the user feels it: the palette filtering 10,000 actions and
// the switcher filtering 100,000 tags (ranking, list update, preview), each with the filter one
// character shorter already applied. Also the switcher's entry into tag mode, which fetches and
// packs the tags once. Aim: a keystroke under 5 ms.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/views/navigation/bench_names.h"
#include "ui/controls/edit.h"
#include "ui/controls/tab_bar.h"
#include "ui/framework/control.h"
#include "views/navigation/command_palette.h"
#include "views/navigation/file_switcher.h"

using namespace wqz_nimbrel;

namespace {

using bench::MakeName;

// Keystroke k types character k-1 of these words, with the first k-1 characters already applied.
const std::wstring kTypedAction = L"openfile";
const std::wstring kTypedTag = L"headersize";

// Only OnInputChar is timed. Setting the shorter text, moving the cursor and filtering run paused,
// so the palette already holds the previous filter. For keystroke 1 the shorter text is empty.
void BM_PaletteKeystroke(benchmark::State& state) {
    Control root(nullptr);
    root.SetSize(1920, 1080);
    ActionRegistry registry;
    std::mt19937 rng(1);
    for (size_t i = 0; i < 10000; ++i)
        registry.RegisterAction({L"bench." + std::to_wstring(i), MakeName(rng, L" ", i), L"", [] {}});
    CommandPalette palette(&root, &registry);
    palette.Open();
    // The ranges registered below stay within the typed words (1..8 for "openfile"), so keystroke
    // - 1 is always a valid index.
    const size_t keystroke = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        palette.edit->SetText(kTypedAction.substr(0, keystroke - 1));
        palette.edit->MoveCursorToEnd();
        palette.FilterCommands();
        state.ResumeTiming();
        palette.OnInputChar(kTypedAction[keystroke - 1]);
    }
    state.counters["listed"] = static_cast<double>(palette.filteredIndices.size());
}

// Same seed and separator as the tag names in the fuzzy-ranking benchmark. The third field is i *
// 16 and the fourth is 16, so tag 3 gets 48.
std::vector<FileSwitcher::TagItem> MakeTags() {
    std::mt19937 rng(2);
    std::vector<FileSwitcher::TagItem> tags(100000);
    for (size_t i = 0; i < tags.size(); ++i) tags[i] = {MakeName(rng, L"_", i), L"", i * 16, 16};
    return tags;
}

// Members are built in declaration order, so root exists before tabBar and tabBar before switcher,
// which take their addresses. The provider lambda returns tags by value, so each call hands the
// switcher a fresh copy of the 100,000 items.
struct SwitcherBench {
    Control root{nullptr};
    TabBar tabBar{&root, nullptr};
    FileSwitcher switcher{&root, &tabBar};
    std::vector<FileSwitcher::TagItem> tags = MakeTags();
    uint64_t previews = 0;
    SwitcherBench() {
        root.SetSize(1920, 1080);
        tabBar.AddTab(nullptr, L"data.bin");
        tabBar.SetActiveTab(0);
        switcher.tagProvider = [this] { return tags; };
        switcher.onPreviewTag = [this](uint64_t, uint64_t) { ++previews; };
    }
};

// Tag mode is entered once, outside the loop. Each iteration restores the shorter prefix untimed,
// then times the one character.
void BM_SwitcherTagKeystroke(benchmark::State& state) {
    SwitcherBench b;
    b.switcher.OpenWithPrefix(L"@");
    const size_t keystroke = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        b.switcher.SetPrefix(L"@" + kTypedTag.substr(0, keystroke - 1));
        state.ResumeTiming();
        b.switcher.OnInputChar(kTypedTag[keystroke - 1]);
    }
    state.counters["listed"] = static_cast<double>(b.switcher.filteredTags.size());
}

// The timed part is OpenWithPrefix, which fetches and packs the tags; Close runs paused so the
// next iteration enters tag mode again.
void BM_SwitcherTagModeEntry(benchmark::State& state) {
    SwitcherBench b;
    for (auto _ : state) {
        b.switcher.OpenWithPrefix(L"@");
        state.PauseTiming();
        b.switcher.Close();
        state.ResumeTiming();
    }
    state.counters["tags"] = static_cast<double>(b.tags.size());
}

}  // namespace

// The ranges cover every character of "openfile" (8) and "headersize" (10).
BENCHMARK(BM_PaletteKeystroke)->DenseRange(1, 8, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitcherTagKeystroke)->DenseRange(1, 10, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitcherTagModeEntry)->Unit(benchmark::kMillisecond);
