// Frame cost of the hex view on a 4 GiB sparse mapped document with 100,000 evaluated tags and
// 1,000,000 search hits, in a 1920x1080 view: the whole frame with the Cairo renderer at device
// scale 1 and 2, with the renderer's direct pixel fills (fast:1) and with Cairo alone (fast:0),
// and the view's own work with a renderer that draws nothing. Also the first frame after an
// evaluation, which sorts the tags. Files go to $NIMBREL_BENCH_DIR (default /tmp).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/tag_engine.h"
#include "core/text_convert.h"
#include "ui/cairo/cairo_renderer.h"
#include "ui/framework/control.h"
#include "ui/framework/scrollbar.h"
#include "views/hex_view.h"

using namespace wqz_nimbrel;

namespace {

constexpr uint64_t kSize = 4ull << 30;
constexpr uint64_t kViewAt = 2ull << 30;  // the frame shows the middle of the document
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Answers metrics like a 13-point monospace font and draws nothing.
class NullRenderer : public IRenderer {
public:
    bool DrawTextW(const std::wstring&, uint32_t, int, int, const std::wstring&, uint8_t, bool) override {
        return true;
    }
    int GetTextWidth(const std::wstring& t, const std::wstring&, uint8_t, bool) override {
        return static_cast<int>(t.size()) * 10;
    }
    float GetTextWidthF(const std::wstring& t, const std::wstring&, uint8_t, bool) override {
        return static_cast<float>(t.size()) * 10.4f;
    }
    int GetTextHeight(const std::wstring&, const std::wstring&, uint8_t) override { return 17; }
    bool DrawRect(uint32_t, int, int, int, int) override { return true; }
    bool DrawRoundedRect(uint32_t, int, int, int, int, uint8_t, float, uint32_t) override { return true; }
    bool DrawPath(uint32_t, const PathPoint*, size_t, uint8_t, float, uint32_t) override { return true; }
    bool DrawLine(uint32_t, int, int, int, int, float) override { return true; }
    void SetDefaultFontSize(uint8_t) override {}
    bool BeginFrame() override { return true; }
    bool EndFrame() override { return true; }
    void PushClipRect(int, int, int, int) override {}
    void PopClipRect() override {}
};

std::string SparseFile(uint64_t size) {
    const char* dir = std::getenv("NIMBREL_BENCH_DIR");
    const std::string path = std::string(dir ? dir : "/tmp") + "/nimbrel_bench_hexview.bin";
    const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) std::abort();
    close(fd);
    return path;
}

struct Scene {
    std::unique_ptr<Control> root;
    std::unique_ptr<Control> area;
    std::unique_ptr<HexView> view;
    File file;

    explicit Scene(std::unique_ptr<IRenderer> renderer, bool withTags = true, bool withHits = true,
                   float deviceScale = 1.0f) {
        const std::string path = SparseFile(kSize);
        if (file.fileOpen(s2ws(path), 0) != FileOpenReadWrite || !file.isMapped()) std::abort();
        unlink(path.c_str());
        root = std::make_unique<Control>(nullptr, std::move(renderer));
        ControlWindowHooks hooks;
        hooks.deviceScale = [deviceScale] { return deviceScale; };
        root->SetWindowHooks(std::move(hooks));
        root->SetSize(kWidth, kHeight);
        area = std::make_unique<Control>(root.get(), 0, 0, kWidth, kHeight);
        view = std::make_unique<HexView>(area.get());
        view->style.fontName = L"Menlo";
        view->SetFile(&file);

        // 100,000 tags: eight nested containers around the shown rows (the outermost the whole
        // document), about half spread over the document (every thousandth of them 64 MiB
        // long), half packed four bytes apart around the shown rows; sixteen shared entities
        // with their own colours and names.
        std::vector<std::unique_ptr<TagEntity>> entities;
        for (int i = 0; i < 16; ++i) {
            auto e = std::make_unique<TagEntity>();
            e->name = L"field" + std::to_wstring(i);
            e->color = 0x60000000u | static_cast<uint32_t>(i * 0x0F0B07);
            e->format = i % 2 ? TagFormat::Hex : TagFormat::Oct;
            entities.push_back(std::move(e));
        }
        std::vector<TagEntity*> shared;
        for (auto& e : entities) shared.push_back(e.get());
        std::vector<EvaluatedTag> tags;
        tags.reserve(100000);
        for (uint64_t depth = 0; depth < 8; ++depth) {
            const uint64_t half = kSize >> (depth + 1);
            tags.push_back({shared[depth], kViewAt - half, kViewAt + half, {}});
        }
        for (uint64_t i = 0; i < 50000 - 8; ++i) {
            const uint64_t start = i * (kSize / 50000);
            const uint64_t length = i % 1000 == 0 ? 64ull << 20 : 4 + i % 60;
            tags.push_back({shared[i % 16], start, std::min(kSize, start + length), {}});
        }
        for (uint64_t i = 0; i < 50000; ++i) {
            const uint64_t start = kViewAt - 100000 + i * 4;
            tags.push_back({shared[(i * 7) % 16], start, start + 2 + i % 6, {}});
        }
        if (withTags) view->GetTagEngine()->StorePluginTags(&file, entities, tags);

        // 1,000,000 search hits: one every 4 KiB, and 10,000 close together at the shown rows.
        std::vector<std::pair<uint64_t, uint64_t>> hits;
        hits.reserve(1000000);
        for (uint64_t at = 0; hits.size() < 990000; at += 4096) hits.push_back({at, 4});
        for (uint64_t i = 0; i < 10000; ++i) hits.push_back({kViewAt - 40000 + i * 8, 3});
        view->SetSearchHighlights(hits);
        view->showSearchHighlights = withHits;

        view->SetSelection(kViewAt + 40, kViewAt + 70);
        Frame();
    }

    void Frame() {
        root->preparePaint(nullptr);
        view->repaint(&file);
        root->endPaint();
    }
};

void BM_FrameCairo(benchmark::State& state) {
    auto renderer = std::make_unique<CairoRenderer>();
    renderer->SetFastFill(state.range(1) != 0);
    Scene scene(std::move(renderer), true, true, static_cast<float>(state.range(0)) / 100.0f);
    for (auto _ : state) scene.Frame();
}
BENCHMARK(BM_FrameCairo)
    ->ArgNames({"scale", "fast"})
    ->ArgsProduct({{100, 200}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void BM_RepaintCairo(benchmark::State& state) {
    Scene scene(std::make_unique<CairoRenderer>(), state.range(0) != 0, state.range(1) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        scene.root->preparePaint(nullptr);
        state.ResumeTiming();
        scene.view->repaint(&scene.file);
    }
}
BENCHMARK(BM_RepaintCairo)->ArgNames({"tags", "hits"})->Args({1, 1})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMicrosecond);

void BM_RepaintViewWorkOnly(benchmark::State& state) {
    Scene scene(std::make_unique<NullRenderer>());
    for (auto _ : state) scene.view->repaint(&scene.file);
}
BENCHMARK(BM_RepaintViewWorkOnly)->Unit(benchmark::kMicrosecond);

// The frame after an edit: the engine evaluates again and the view sorts 100,000 tags.
void BM_RepaintAfterEvaluation(benchmark::State& state) {
    Scene scene(std::make_unique<NullRenderer>());
    for (auto _ : state) {
        scene.view->GetTagEngine()->invalidate();
        scene.view->repaint(&scene.file);
    }
}
BENCHMARK(BM_RepaintAfterEvaluation)->Unit(benchmark::kMillisecond);

}  // namespace
