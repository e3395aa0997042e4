// A hex-view-like frame at 1920x1080 drawn through IRenderer: 60 rows of an offset, 16 hex cells
// and 16 characters (one DrawTextW each), plus 200 filled rectangles. Caches are warm after the
// first frame; every frame scrolls by one row so the text changes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "ui/cairo/cairo_renderer.h"

using namespace wqz_nimbrel;

namespace {

// Holds 1 MiB of pseudo-random bytes from a 32-bit linear congruential step. The unsigned multiply
// wraps modulo 2^32.
struct Data {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 20);
    Data() {
        uint32_t x = 12345;
        for (auto& b : bytes) {
            x = x * 1103515245u + 12345u;
            b = (x >> 16) & 0xFF;
            // When (x >> 8) % 5 is 0, about one byte in five is forced to zero, so the zero-colour
            // branch is exercised.
            if ((x >> 8) % 5 == 0) b = 0;
        }
    }
};

const Data& data() {
    static Data d;
    return d;
}

void drawFrame(IRenderer& r, uint64_t firstRow, float cell, int rowHeight) {
    static const wchar_t* hexDigits = L"0123456789ABCDEF";
    const uint32_t offsetColour = 0xFFCC9980u, textColour = 0xFFE6EBEBu, zeroColour = 0xFF807373u;
    const auto& bytes = data().bytes;
    r.BeginFrame();
    for (int i = 0; i < 200; ++i) {
        // The alpha is fixed at 0x60 and the low 24 bits vary with i. The product wraps as
        // unsigned arithmetic.
        uint32_t colour = 0x60000000u | ((i * 2654435761u) & 0x00FFFFFFu);
        r.DrawRect(colour, (i * 97) % 1800, (i * 53) % 1040, 40 + i % 90, rowHeight);
    }
    std::wstring offset(8, L'0'), hex(2, L'0'), ch(1, L'.');
    for (int row = 0; row < 60; ++row) {
        const uint64_t index = firstRow + row;
        // The modulo keeps base + 15 inside the buffer. For example, index 65535 gives 1048560 %
        // 1048560 = 0.
        const size_t base = (index * 16) % (bytes.size() - 16);
        const int y = row * rowHeight;
        uint64_t value = index * 16;
        // The offset digits are filled from least significant to most. For example, index 1 gives
        // value 16, which renders as 00000010.
        for (int i = 7; i >= 0; --i, value >>= 4) offset[i] = hexDigits[value & 15];
        r.DrawTextW(offset, offsetColour, 0, y, L"Consolas", 11, false);
        for (int c = 0; c < 16; ++c) {
            const uint8_t b = bytes[base + c];
            hex[0] = hexDigits[b >> 4];
            hex[1] = hexDigits[b & 15];
            const uint32_t colour = b == 0 ? zeroColour : textColour;
            // The x position skips 10 cells for the offset, uses 3 cells per byte, and adds 1 gap
            // cell after byte 8. For c = 8 this gives 10 + 24 + 1 = 35 cells.
            r.DrawTextW(hex, colour, static_cast<int>(cell * (10 + c * 3 + (c >= 8))), y, L"Consolas", 11, false);
            ch[0] = b >= 0x20 && b < 0x7F ? wchar_t(b) : L'.';
            // The character column starts at 10 + 48 + 2 = 60 cells.
            r.DrawTextW(ch, colour, static_cast<int>(cell * (10 + 16 * 3 + 2 + c)), y, L"Consolas", 11, false);
        }
    }
    r.EndFrame();
}

void HexFrame(benchmark::State& state) {
    const float scale = static_cast<float>(state.range(0)) / 100.0f;
    CairoRenderer r;
    if (!r.Initialize(nullptr, 1920, 1080, scale, 1.0f)) {
        state.SkipWithError("no surface");
        return;
    }
    const float cell = r.GetTextWidthF(L"0", L"Consolas", 11, false);
    const int rowHeight = r.GetTextHeight(L"", L"Consolas", 11);
    uint64_t row = 0;
    // This untimed frame fills the renderer's caches before measurement.
    drawFrame(r, row, cell, rowHeight);  // warm the caches
    for (auto _ : state) drawFrame(r, ++row, cell, rowHeight);
    // Each frame makes 200 rectangle calls plus 60 rows × (1 offset + 16 hex + 16 chars), for 2180
    // calls.
    state.counters["calls/frame"] = 200 + 60 * 33;
}
// Arguments 100 and 200 become scales 1.0 and 2.0.
BENCHMARK(HexFrame)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// The text calls alone, to separate them from the rectangles and the clear.
void TextCallsOnly(benchmark::State& state) {
    CairoRenderer r;
    r.Initialize(nullptr, 1920, 1080, 1.0f, 1.0f);
    r.BeginFrame();
    // Each iteration makes 1000 two-character draws, and items processed counts each one.
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) r.DrawTextW(L"A5", 0xFF000000u, (i * 37) % 1900, (i * 13) % 1060, L"Consolas", 11, false);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(TextCallsOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
