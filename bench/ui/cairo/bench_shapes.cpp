// The shapes the hex view draws by the hundred, through CairoRenderer with its direct pixel path
// (fast:1) and with Cairo alone (fast:0), at scales 1, 1.5 and 2 (scale:100/150/200): a
// translucent rounded byte run, a search hit with its border, a region polygon of eight corners
// over three rows, the same as an outline only (a highlighted occurrence), a full-height
// column, and a plain rectangle. Each iteration draws 100 shapes spread over a 1920x1080
// surface.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ui/cairo/cairo_renderer.h"

using namespace wqz_nimbrel;

namespace {

enum Shape { ByteRun, SearchHit, Region, Outline, Column, Rect };

std::vector<PathPoint> region(int x, int y) {
    const int lh = 17, left = x, right = x + 470, startX = x + 300, endX = x + 150;
    return {{startX, y},          {right, y},  {right, y + 2 * lh}, {endX, y + 2 * lh},
            {endX, y + 3 * lh},   {left, y + 3 * lh}, {left, y + lh}, {startX, y + lh}};
}

void Shapes(benchmark::State& state) {
    const Shape shape = static_cast<Shape>(state.range(0));
    const float scale = static_cast<float>(state.range(1)) / 100.0f;
    CairoRenderer r;
    r.SetFastFill(state.range(2) != 0);
    if (!r.Initialize(nullptr, 1920, 1080, scale, 1.0f)) {
        state.SkipWithError("no surface");
        return;
    }
    r.BeginFrame();
    const uint32_t fill = 0x60B07020u, border = 0xFF2080E0u;
    std::vector<std::vector<PathPoint>> regions;
    for (int i = 0; i < 100; ++i) regions.push_back(region((i * 37) % 1400, (i * 97) % 1000));
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            const int x = (i * 37) % 1800, y = (i * 97) % 1040;
            switch (shape) {
                case ByteRun:
                    r.DrawRoundedRect(fill, x, y, 60, 17, 4, 0.0f, 0);
                    break;
                case SearchHit:
                    r.DrawRoundedRect(fill, x, y, 90, 17, 4, 1.0f, border);
                    break;
                case Region:
                    r.DrawPath(fill, regions[static_cast<size_t>(i)].data(), 8, 4, 0.0f, 0);
                    break;
                case Outline:
                    r.DrawPath(0, regions[static_cast<size_t>(i)].data(), 8, 4, 1.0f, border);
                    break;
                case Column:
                    r.DrawRoundedRect(fill, x % 1400, 0, 480, 1080, 4, 0.0f, 0);
                    break;
                case Rect:
                    r.DrawRect(fill, x, y, 60, 17);
                    break;
            }
        }
        benchmark::DoNotOptimize(r.GetFrame().pixels);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(Shapes)
    ->ArgNames({"shape", "scale", "fast"})
    ->ArgsProduct({{ByteRun, SearchHit, Region, Outline, Column, Rect}, {100, 150, 200}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
