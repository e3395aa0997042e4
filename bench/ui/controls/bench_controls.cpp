// Costs of the basic controls per frame and per operation: a list's frame must not depend on its
// number of rows, a variable-height list's cache rebuild is linear, the tab bar draws every tab
// each frame, and the edit field measures prefixes to place the caret.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "ui/cairo/cairo_renderer.h"
#include "ui/window/clipboard.h"
#include "ui/framework/control.h"
#include "ui/controls/edit.h"
#include "ui/controls/list_view.h"
#include "tests/support/recording_renderer.h"
#include "ui/controls/tab_bar.h"

using namespace wqz_nimbrel;

namespace {

std::unique_ptr<Control> MakeRoot(bool cairo, int w, int h) {
    std::unique_ptr<IRenderer> renderer;
    if (cairo) renderer = std::make_unique<CairoRenderer>();
    else renderer = std::make_unique<RecordingRenderer>();
    auto root = std::make_unique<Control>(nullptr, std::move(renderer));
    root->SetSize(w, h);
    root->SetFontSize(13);
    root->preparePaint(nullptr);
    return root;
}

// One frame of a list's owner: read the position once, draw the visible rows, draw the bar.
void ListFrame(Control& root, ListView& list, int height) {
    const int64_t pos = list.GetScrollPos();
    for (int y = 0; y < height; y += 24) {
        int item = list.GetItemAtY(pos + y);
        if (item < 0) break;
        int top = int(int64_t(list.GetItemY(size_t(item))) - pos);
        root.Text(L"row " + std::to_wstring(item), 0xFFD4D4D4, 8, top + 4, L"Menlo", 13, false);
    }
    if (list.NeedsScrollbar(unsigned(height))) list.DrawScrollbar(590, 0, 10, unsigned(height), unsigned(height));
}

// Frames of a list scrolled through its whole length; the range is the number of rows.
void BM_ListFrameCairo(benchmark::State& state) {
    auto root = MakeRoot(true, 600, 400);
    ListView list(root.get());
    list.itemHeight = 24;
    list.SetItemCount(uint64_t(state.range(0)));
    int64_t step = int64_t(list.GetTotalContentHeight() / 97) + 1;
    int64_t pos = 0;
    for (auto _ : state) {
        list.scrollbar->SetScrollPos(pos);
        ListFrame(*root, list, 400);
        pos = (pos + step) % int64_t(list.GetTotalContentHeight());
    }
}
BENCHMARK(BM_ListFrameCairo)->Arg(1000)->Arg(1000000)->Arg(50000000)->Unit(benchmark::kMicrosecond);

// The same with a recording renderer cleared every frame: the list's own share of a frame.
void BM_ListFrameControlOnly(benchmark::State& state) {
    auto* rec = new RecordingRenderer();
    Control root(nullptr, std::unique_ptr<IRenderer>(rec));
    root.SetSize(600, 400);
    ListView list(&root);
    list.itemHeightProvider = [](size_t i) { return i % 3 ? 24u : 48u; };
    list.SetItemCount(uint64_t(state.range(0)));
    int64_t step = int64_t(list.GetTotalContentHeight() / 97) + 1;
    int64_t pos = 0;
    for (auto _ : state) {
        list.scrollbar->SetScrollPos(pos);
        ListFrame(root, list, 400);
        rec->Clear();
        pos = (pos + step) % int64_t(list.GetTotalContentHeight());
    }
}
BENCHMARK(BM_ListFrameControlOnly)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Setting the count of a list with a height provider rebuilds the whole cache of item tops.
void BM_ListSetItemCountWithProvider(benchmark::State& state) {
    Control root(nullptr, nullptr);
    ListView list(&root);
    list.itemHeightProvider = [](size_t i) { return i % 3 ? 24u : 48u; };
    for (auto _ : state) {
        list.SetItemCount(0);
        list.SetItemCount(uint64_t(state.range(0)));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListSetItemCountWithProvider)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A frame of a tab bar with many open files (every tab is measured and drawn).
void BM_TabBarDraw(benchmark::State& state) {
    auto root = MakeRoot(true, 1200, 43);
    TabBar bar(root.get(), nullptr);
    for (int i = 0; i < state.range(0); ++i) bar.AddTab(nullptr, L"document-" + std::to_wstring(i) + L".bin");
    bar.SetActiveTab(0);
    for (auto _ : state) bar.Draw();
}
BENCHMARK(BM_TabBarDraw)->Arg(5)->Arg(50)->Unit(benchmark::kMicrosecond);

// A click in a full search field (10240 characters) places the caret by measuring prefixes.
void BM_EditCaretFromClick(benchmark::State& state) {
    auto root = MakeRoot(true, 600, 40);
    Edit edit(root.get(), 10240);
    edit.SetText(std::wstring(size_t(state.range(0)), L'x'));
    edit.Draw(0, 0, 600, 30, 0xFF3C3C3C, 0xFFFFFFFF, 0xFF808080, 0xFFFFFFFF, 0xFF7A4A26, L"Menlo", 13, 4);
    for (auto _ : state) benchmark::DoNotOptimize(edit.GetCursorPosFromX(300));
}
BENCHMARK(BM_EditCaretFromClick)->Arg(256)->Arg(10240)->Unit(benchmark::kMicrosecond);

// Pasting a text that fills the search field.
void BM_EditPaste(benchmark::State& state) {
    std::string text(size_t(state.range(0)), 'a');
    ClipboardBackend backend;
    backend.getText = [&text] { return std::optional<std::string>(text); };
    SetClipboardBackend(backend);
    Control root(nullptr, nullptr);
    Edit edit(&root, 10240);
    for (auto _ : state) {
        edit.Clear();
        edit.Paste();
    }
    SetClipboardBackend({});
}
BENCHMARK(BM_EditPaste)->Arg(10240)->Unit(benchmark::kMicrosecond);

}  // namespace
