// FastFill: the cell rasteriser for polygons with rounded corners and their borders.
#include "ui/cairo/cairo_fast_fill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/cairo/cairo_fast_fill_impl.h"

namespace wqz_nimbrel {

using namespace fast_fill;

// Rasterisation: each line adds, to the cells of the rows it crosses, the signed height it
// covers there, split between the cell it runs through and the next by where it runs (the
// accumulation scheme of analytic area rasterisers). Summed from the left, the cells give every
// pixel's covered area; between cells the coverage stays the same, so it is blended in runs.
// Cells left of the clip still count in the sums; cells right of it are never read.

void FastFill::Impl::AddCell(int y, int x, float cover) {
    if (cover == 0.0f) return;
    rows[static_cast<size_t>(y)].push_back({x, cover});
    rowMin = std::min(rowMin, y);
    rowMax = std::max(rowMax, y + 1);
}

void FastFill::Impl::AddLine(Point from, Point to, float sign) {
    if (from.x == to.x && from.y != to.y) {
        // A vertical line covers its whole rows alike; those rows get its cells in Composite.
        if (from.y > to.y) {
            std::swap(from, to);
            sign = -sign;
        }
        const double top = std::max(from.y, static_cast<double>(clip.y0));
        const double bottom = std::min(to.y, static_cast<double>(clip.y1));
        const int fullTop = static_cast<int>(std::ceil(top)), fullBottom = static_cast<int>(std::floor(bottom));
        if (fullTop < fullBottom) {
            const int cell = static_cast<int>(std::floor(from.x));
            const float right = static_cast<float>(from.x - cell);
            columns.push_back({fullTop, fullBottom, cell, sign * (1.0f - right), sign * right});
            rowMin = std::min(rowMin, fullTop);
            rowMax = std::max(rowMax, fullBottom);
            if (top < fullTop) AddLine({from.x, top}, {from.x, static_cast<double>(fullTop)}, sign);
            if (bottom > fullBottom) AddLine({from.x, static_cast<double>(fullBottom)}, {from.x, bottom}, sign);
            return;
        }
    }
    Scan(from, to, sign, clip.y0, clip.y1, [this](int row, int x, float cover) { AddCell(row, x, cover); });
}

// Turns the cells of the shape into runs in each row and queues them: a run is a stretch of
// pixels with full coverage, with the partly covered pixels at each end kept as coverage bytes.
// A row with no cells of its own under the same vertical lines as the row before (the straight
// sides of tall shapes) reuses that row's runs.
void FastFill::Impl::Composite(uint32_t colour) {
    Expect(rowMin, rowMax);
    std::sort(columns.begin(), columns.end(), [](const Column& a, const Column& b) { return a.top < b.top; });
    active.clear();
    size_t nextColumn = 0;
    bool reusable = false;
    for (int y = rowMin; y < rowMax; ++y) {
        bool changed = false;
        for (size_t i = 0; i < active.size();) {
            if (active[i].bottom <= y) {
                active[i] = active.back();
                active.pop_back();
                changed = true;
            } else {
                ++i;
            }
        }
        while (nextColumn < columns.size() && columns[nextColumn].top <= y) {
            active.push_back(columns[nextColumn++]);
            changed = true;
        }
        std::vector<Cell>& cells = rows[static_cast<size_t>(y)];
        if (cells.empty() && !changed && reusable) {
            for (const Span& run : runs) Queue(y, run);
            continue;
        }
        reusable = cells.empty();
        runs.clear();
        if (cells.empty() && active.empty()) continue;
        for (const Column& column : active) {
            if (column.cover != 0.0f) cells.push_back({column.x, column.cover});
            if (column.next != 0.0f) cells.push_back({column.x + 1, column.next});
        }
        std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.x < b.x; });
        float sum = 0.0f;
        size_t i = 0;
        int x = clip.x0;
        bool open = false, full = false;
        while (x < clip.x1) {
            while (i < cells.size() && cells[i].x <= x) sum += cells[i++].cover;
            const int next = i < cells.size() ? std::min(cells[i].x, clip.x1) : clip.x1;
            // Coverage in 256ths, as Cairo counts it, with full coverage at 255.
            const int alpha = std::min(255, static_cast<int>(std::fabs(sum) * 256.0f + 0.5f));
            if (alpha == 0) {
                open = false;
                if (i == cells.size()) break;
            } else if (alpha == 255) {
                // Partly covered pixels between two full stretches end the run.
                if (open && runs.back().right > 0) open = false;
                if (open) {
                    runs.back().x1 = next;
                } else {
                    runs.push_back({x, next, colour, -1, 0, 0});
                    open = true;
                }
                full = true;
            } else {
                if (!open) {
                    runs.push_back({x, x, colour, static_cast<int32_t>(masks.size()), 0, 0});
                    open = true;
                    full = false;
                }
                Span& run = runs.back();
                if (run.mask < 0) run.mask = static_cast<int32_t>(masks.size());
                const int count = next - x;
                masks.insert(masks.end(), static_cast<size_t>(count), static_cast<uint8_t>(alpha));
                (full ? run.right : run.left) += static_cast<uint16_t>(count);
                run.x1 = next;
            }
            x = next;
        }
        for (const Span& run : runs) Queue(y, run);
        cells.clear();
    }
    columns.clear();
    rowMin = clip.y1;
    rowMax = clip.y0;
}

}  // namespace wqz_nimbrel
