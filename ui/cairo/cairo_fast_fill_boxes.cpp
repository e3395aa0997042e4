// FastFill: rounded rectangles and their borders, row by row from the rectangle and the
// slivers of its corners; rows kept per likeness of boxes.
#include "ui/cairo/cairo_fast_fill.h"

#include <algorithm>
#include <cmath>

#include "ui/cairo/cairo_fast_blend.h"
#include "ui/cairo/cairo_fast_fill_impl.h"

namespace wqz_nimbrel {

using namespace fast_fill;

// A rounded rectangle of the shape (its fill corners, or its border's moved by `shift`), moved
// `inset` device pixels inwards (outwards when negative) the way the border's edges move, with
// the slivers its corners cut off. Empty when nothing is left of it.
void FastFill::Impl::MakeBox(const FastFillTarget& target, const Shape& shape, const std::vector<Corner>& corners,
                             Point shift, double inset, Box& box) {
    const double s = target.scale;
    box.left = (corners[0].p.x + shift.x) * s + inset;
    box.right = (corners[1].p.x + shift.x) * s - inset;
    box.top = (corners[0].p.y + shift.y) * s + inset;
    box.bottom = (corners[2].p.y + shift.y) * s - inset;
    box.empty = !(box.left < box.right && box.top < box.bottom);
    if (box.empty) return;
    const Point far[4] = {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
    for (size_t k = 0; k < 4; ++k) {
        const Corner& c = corners[k];
        const Point centre = (c.p + shift + (c.a + c.b) * shape.radius) * s;
        Point origin;
        ArcCells& cut = box.cuts[k].arc;
        MakeArc(centre, c, shape.radius * s, inset, cut, origin);
        Sliver(cut, far[k] - origin);
        const int ox = static_cast<int>(origin.x), oy = static_cast<int>(origin.y);
        box.cuts[k].box = {ox + cut.sliverBox.x0, oy + cut.sliverBox.y0, ox + cut.sliverBox.x1, oy + cut.sliverBox.y1};
    }
    box.leftEnd = std::max({box.cuts[0].box.x1, box.cuts[3].box.x1, static_cast<int>(std::ceil(box.left))});
    box.rightStart = std::min({box.cuts[1].box.x0, box.cuts[2].box.x0, static_cast<int>(std::floor(box.right))});
}

// The box's coverage of row py, pixels [from, to), times `sign`, added to coverage from `at`.
void FastFill::Impl::AddCoverage(const Box& box, int from, int to, int py, float sign, size_t at) {
    const double cy = std::min(py + 1.0, box.bottom) - std::max(static_cast<double>(py), box.top);
    if (cy <= 0.0) return;
    for (int px = from; px < to; ++px) {
        const double cx = std::min(px + 1.0, box.right) - std::max(static_cast<double>(px), box.left);
        if (cx > 0.0) coverage[at + static_cast<size_t>(px - from)] += sign * static_cast<float>(cx * cy);
    }
    for (const Cut& cut : box.cuts) {
        const PixelBox& b = cut.box;
        if (py < b.y0 || py >= b.y1) continue;
        const float* sliver = cut.arc.sliver.data() + (py - b.y0) * (b.x1 - b.x0) - b.x0;
        for (int px = std::max(from, b.x0); px < std::min(to, b.x1); ++px)
            coverage[at + static_cast<size_t>(px - from)] -= sign * sliver[px];
    }
}

// An anti-aliased rounded rectangle, or its border, row by row: the rectangle's exact coverage
// less the slivers its corners cut off; a border is the rectangle moved out by half its width
// less the one moved in. The rows are worked out relative to the box's left and right pixels,
// so boxes alike but for their width and position in whole pixels (byte runs of one height,
// search hits) share them: they are kept per such likeness.
void FastFill::Impl::RoundedRectRows(const FastFillTarget& target, const Shape& shape, bool border, uint32_t colour) {
    const double s = target.scale;
    const double half = border ? shape.halfWidth * s : 0.0;
    const std::vector<Corner>& corners = border ? shape.borderCorners : shape.corners;
    const Point shift = border ? shape.borderShift : Point{};
    // The outer box's edges; its rows follow from these, the radius and the border.
    const double left = (corners[0].p.x + shift.x) * s - half, right = (corners[1].p.x + shift.x) * s + half;
    const double top = (corners[0].p.y + shift.y) * s - half, bottom = (corners[2].p.y + shift.y) * s + half;
    if (!(left < right && top < bottom)) return;
    const int x0 = static_cast<int>(std::floor(left)), x1 = static_cast<int>(std::ceil(right));
    const int y0 = static_cast<int>(std::floor(top));
    RowsKey key;
    key.radius = toFixed(shape.radius * s);
    key.inset = toFixed(half);
    key.left = toFixed(left - x0);
    key.right = toFixed(right - x1);
    key.top = toFixed(top - y0);
    key.height = toFixed(bottom - top);
    BoxRows* rowsOfBox = nullptr;
    for (BoxRows& kept : keptRows) {
        if (kept.key == key && x1 - x0 > kept.ends) {
            rowsOfBox = &kept;
            break;
        }
    }
    if (!rowsOfBox) {
        Box outer, inner;
        if (border) {
            MakeBox(target, shape, corners, shift, -half, outer);
            MakeBox(target, shape, corners, shift, half, inner);
        } else {
            MakeBox(target, shape, corners, shift, 0.0, outer);
        }
        if (outer.empty) return;
        int leftEnd = outer.leftEnd, rightStart = outer.rightStart;
        if (!inner.empty) {
            leftEnd = std::max(leftEnd, inner.leftEnd);
            rightStart = std::min(rightStart, inner.rightStart);
        }
        // Only rows whose two ends lie apart hold for any width past them.
        if (leftEnd < rightStart) {
            if (keptRows.size() >= 64) keptRows.erase(keptRows.begin());
            keptRows.emplace_back();
            rowsOfBox = &keptRows.back();
            rowsOfBox->ends = (leftEnd - x0) + (x1 - rightStart);
            MakeRows(outer, inner, leftEnd, rightStart, *rowsOfBox);
        } else {
            rowsOfBox = &scratchRows;
            MakeRows(outer, inner, x1, x1, *rowsOfBox);
        }
        rowsOfBox->key = key;
    }
    const int yStart = std::max(y0, clip.y0);
    const int yEnd = std::min(y0 + static_cast<int>(rowsOfBox->rows.size()), clip.y1);
    Expect(yStart, yEnd);
    // Fully covered rows, the bulk of tall boxes, all make the same run.
    const int solidFrom = std::max(x0, clip.x0), solidTo = std::min(x1, clip.x1);
    for (int py = yStart; py < yEnd; ++py) {
        const BoxRow& row = rowsOfBox->rows[static_cast<size_t>(py - y0)];
        const int from = x0 + row.from, to = x1 + row.to;
        if (from >= to) continue;
        if (row.left + row.right == 0 && row.middle == 255 && from == x0 && to == x1) {
            if (solidFrom < solidTo) Queue(py, {solidFrom, solidTo, colour, -1, 0, 0});
            continue;
        }
        const int32_t mask = static_cast<int32_t>(masks.size());
        if (row.left + row.right > 0)
            masks.insert(masks.end(), rowsOfBox->bytes.begin() + row.bytes,
                         rowsOfBox->bytes.begin() + row.bytes + row.left + row.right);
        Row(py, from, row.left, to - row.right - from - row.left, row.middle, row.right, mask, colour);
    }
}

// The rows of a rounded box (outer, less inner when there is one): pixels [x0, leftEnd) and
// [rightStart, x1) are worked out one by one; between them every pixel has the row's vertical
// coverage. Pixels as covered as the middle join it; uncovered ones at the ends are dropped.
void FastFill::Impl::MakeRows(const Box& outer, const Box& inner, int leftEnd, int rightStart, BoxRows& out) {
    out.rows.clear();
    out.bytes.clear();
    const int x0 = static_cast<int>(std::floor(outer.left)), x1 = static_cast<int>(std::ceil(outer.right));
    const int y0 = static_cast<int>(std::floor(outer.top)), y1 = static_cast<int>(std::ceil(outer.bottom));
    const auto vertical = [](const Box& box, int py) {
        if (box.empty) return 0.0;
        return std::max(0.0, std::min(py + 1.0, box.bottom) - std::max(static_cast<double>(py), box.top));
    };
    const size_t rightAt = static_cast<size_t>(leftEnd - x0);
    for (int py = y0; py < y1; ++py) {
        const double cyOuter = vertical(outer, py), cyInner = vertical(inner, py);
        const int middle = std::clamp(static_cast<int>((cyOuter - cyInner) * 256.0 + 0.5), 0, 255);
        coverage.assign(rightAt + static_cast<size_t>(x1 - rightStart), 0.0f);
        AddCoverage(outer, x0, leftEnd, py, 1.0f, 0);
        AddCoverage(outer, rightStart, x1, py, 1.0f, rightAt);
        if (!inner.empty) {
            AddCoverage(inner, x0, leftEnd, py, -1.0f, 0);
            AddCoverage(inner, rightStart, x1, py, -1.0f, rightAt);
        }
        edge.clear();
        for (float c : coverage) edge.push_back(static_cast<uint8_t>(std::clamp(static_cast<int>(c * 256.0f + 0.5f), 0, 255)));
        size_t skip = 0, leftCount = rightAt;
        while (skip < leftCount && edge[skip] == 0) ++skip;
        while (leftCount > skip && edge[leftCount - 1] == middle) --leftCount;
        size_t rightFrom = rightAt, rightTo = edge.size();
        while (rightTo > rightFrom && edge[rightTo - 1] == 0) --rightTo;
        while (rightFrom < rightTo && edge[rightFrom] == middle) ++rightFrom;
        BoxRow row;
        row.from = static_cast<int>(skip);
        row.left = static_cast<int>(leftCount - skip);
        row.right = static_cast<int>(rightTo - rightFrom);
        row.to = static_cast<int>(rightTo) - static_cast<int>(edge.size());
        row.middle = static_cast<uint8_t>(middle);
        row.bytes = static_cast<ptrdiff_t>(out.bytes.size());
        out.bytes.insert(out.bytes.end(), edge.begin() + static_cast<ptrdiff_t>(skip), edge.begin() + static_cast<ptrdiff_t>(leftCount));
        out.bytes.insert(out.bytes.end(), edge.begin() + static_cast<ptrdiff_t>(rightFrom), edge.begin() + static_cast<ptrdiff_t>(rightTo));
        out.rows.push_back(row);
    }
}

// Queues a row of `leftCount` pixels from x0 with coverage bytes at `mask`, `middleCount` pixels
// with coverage `middle`, and `rightCount` pixels with the bytes that follow, cut to the clip.
void FastFill::Impl::Row(int y, int x0, int leftCount, int middleCount, int middle, int rightCount, int32_t mask,
                         uint32_t colour) {
    // Cut at the clip's sides: the left part first, then the middle, then the right.
    int cut = clip.x0 - x0;
    if (cut > 0) {
        const int fromLeft = std::min(cut, leftCount);
        leftCount -= fromLeft;
        mask += fromLeft;
        cut -= fromLeft;
        const int fromMiddle = std::min(cut, middleCount);
        middleCount -= fromMiddle;
        cut -= fromMiddle;
        const int fromRight = std::min(cut, rightCount);
        rightCount -= fromRight;
        x0 = clip.x0;
        if (leftCount == 0) mask += fromRight;
    }
    cut = x0 + leftCount + middleCount + rightCount - clip.x1;
    if (cut > 0) {
        const int fromRight = std::min(cut, rightCount);
        rightCount -= fromRight;
        cut -= fromRight;
        const int fromMiddle = std::min(cut, middleCount);
        middleCount -= fromMiddle;
        cut -= fromMiddle;
        leftCount -= std::min(cut, leftCount);
    }
    if (leftCount + middleCount + rightCount <= 0) return;
    const int end = x0 + leftCount + middleCount + rightCount;
    const auto queue = [&](const Span& span) { Queue(y, span); };
    if (middle == 255 || middleCount == 0) {
        queue({x0, end, colour, leftCount + rightCount > 0 ? mask : -1, static_cast<uint16_t>(leftCount),
               static_cast<uint16_t>(rightCount)});
        return;
    }
    if (leftCount > 0) queue({x0, x0 + leftCount, colour, mask, static_cast<uint16_t>(leftCount), 0});
    if (middle > 0)
        queue({x0 + leftCount, end - rightCount, ScalePixel(colour, static_cast<uint32_t>(middle)), -1, 0, 0});
    if (rightCount > 0) queue({end - rightCount, end, colour, mask + leftCount, 0, static_cast<uint16_t>(rightCount)});
}

}  // namespace wqz_nimbrel
