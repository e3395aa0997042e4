// FastFill: runs of pixels, blended at once or waiting row by row, and the blending itself.
#include "ui/cairo/cairo_fast_fill.h"

#include <algorithm>

#include "ui/cairo/cairo_fast_blend.h"
#include "ui/cairo/cairo_fast_fill_impl.h"

namespace wqz_nimbrel {

using namespace fast_fill;

void FastFill::Impl::FillBox(const PixelBox& box, uint32_t colour) {
    if (box.empty() || colour == 0) return;
    Begin(box.y1 - box.y0);
    Expect(box.y0, box.y1);
    for (int y = box.y0; y < box.y1; ++y) Queue(y, {box.x0, box.x1, colour, -1, 0, 0});
}

// Tall shapes wait: the view stacks translucent regions over whole columns, and runs over the
// same pixels are composed while they wait. Others are blended at once, after whatever waits,
// which spares them the queue and keeps each shape's pixels together in the cache.
void FastFill::Impl::Begin(int height) {
    constexpr int kTall = 64;  // device rows
    now = height < kTall;
    if (!now) return;
    if (waitingMin < waitingMax) BlendWaiting();
    masks.clear();
}

void FastFill::Impl::Expect(int y0, int y1) {
    if (now || y0 >= y1) return;
    if (static_cast<int>(waiting.size()) < y1) waiting.resize(static_cast<size_t>(y1));
    if (waitingMin >= waitingMax) {
        waitingMin = y0;
        waitingMax = y1;
    } else {
        waitingMin = std::min(waitingMin, y0);
        waitingMax = std::max(waitingMax, y1);
    }
}

// A run over exactly the pixels of a run queued shortly before, with nothing in between
// touching them, is composed into that one (source over, rounded as the compositor rounds): the
// view's nested regions stack many translucent layers over the same columns.
void FastFill::Impl::Queue(int y, const Span& span) {
    if (now) {
        BlendRun(waitingPixels + static_cast<ptrdiff_t>(y) * waitingStride, span);
        Blended({span.x0, y, span.x1, y + 1});
        return;
    }
    std::vector<Span>& row = waiting[static_cast<size_t>(y)];
    constexpr size_t kLookBack = 4;
    for (size_t k = row.size(); span.mask < 0 && k-- > 0 && row.size() - k <= kLookBack;) {
        Span& earlier = row[k];
        if (earlier.x0 == span.x0 && earlier.x1 == span.x1 && earlier.mask < 0) {
            earlier.colour = span.colour + ScalePixel(earlier.colour, 255 - (span.colour >> 24));
            return;
        }
        if (earlier.x0 < span.x1 && span.x0 < earlier.x1) break;
    }
    row.push_back(span);
}

void FastFill::Impl::Discard() {
    blended = {};
    for (int y = waitingMin; y < waitingMax; ++y) waiting[static_cast<size_t>(y)].clear();
    waitingMin = waitingMax = 0;
    masks.clear();
}

void FastFill::Impl::BlendRun(uint32_t* line, const Span& span) {
    if (span.mask < 0) {
        BlendSpan(line + span.x0, span.x1 - span.x0, span.colour);
        return;
    }
    const uint8_t* coverage = masks.data() + span.mask;
    BlendCoverage(line + span.x0, coverage, span.left, span.colour);
    BlendSpan(line + span.x0 + span.left, span.x1 - span.right - span.x0 - span.left, span.colour);
    BlendCoverage(line + span.x1 - span.right, coverage + span.left, span.right, span.colour);
}

void FastFill::Impl::Blended(const PixelBox& box) {
    blended = blended.empty() ? box
                              : PixelBox{std::min(blended.x0, box.x0), std::min(blended.y0, box.y0),
                                         std::max(blended.x1, box.x1), std::max(blended.y1, box.y1)};
}

// Blends row by row, so that a row stays in the cache while all its runs are blended.
void FastFill::Impl::BlendWaiting() {
    for (int y = waitingMin; y < waitingMax; ++y) {
        std::vector<Span>& spans = waiting[static_cast<size_t>(y)];
        if (spans.empty()) continue;
        uint32_t* line = waitingPixels + static_cast<ptrdiff_t>(y) * waitingStride;
        int x0 = spans.front().x0, x1 = spans.front().x1;
        for (const Span& span : spans) {
            BlendRun(line, span);
            x0 = std::min(x0, span.x0);
            x1 = std::max(x1, span.x1);
        }
        Blended({x0, y, x1, y + 1});
        spans.clear();
    }
    waitingMin = waitingMax = 0;
    masks.clear();
}

PixelBox FastFill::Impl::Flush() {
    BlendWaiting();
    const PixelBox changed = blended;
    blended = {};
    return changed;
}

}  // namespace wqz_nimbrel
