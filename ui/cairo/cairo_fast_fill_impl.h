// The workings of FastFill, shared by its files (ui/cairo/cairo_fast_fill*.cpp) and nothing
// else: the class that draws, point arithmetic, Cairo's fixed point, and the line scan at the
// heart of the rasteriser.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "ui/cairo/cairo_fast_fill.h"

namespace wqz_nimbrel {

class FastFill::Impl {
public:
    struct Point {
        double x = 0.0, y = 0.0;
    };
    // A corner p of a polygon of axis-aligned edges: a points back along the edge that arrives,
    // b along the edge that leaves. Rounded, it is the quarter circle around p + (a + b) x radius
    // from p + a x radius to p + b x radius.
    struct Corner {
        Point p, a, b;
    };
    struct Fixed {
        int64_t x = 0, y = 0;  // 24.8 fixed point
    };

    bool Rect(const FastFillTarget& target, uint32_t colour, int x, int y, int w, int h);
    bool RoundedRect(const FastFillTarget& target, uint32_t colour, int x, int y, int w, int h, uint8_t radius,
                     float borderWidth, uint32_t borderColour);
    bool Path(const FastFillTarget& target, uint32_t colour, const PathPoint* points, size_t count,
              uint8_t radius);
    PixelBox Flush();
    void Discard();

private:
    // One shape: its fill's corners, and for a border the corners of the line the border
    // follows (the border is the band between that line moved out and moved in).
    struct Shape {
        std::vector<Corner> corners;
        double radius = 0.0;
        bool antialias = false;
        bool rectangle = false;
        bool border = false;
        std::vector<Corner> borderCorners;
        Point borderShift;  // the half-unit shift of odd border widths
        double halfWidth = 0.0;
    };

    // Shapes and outlines (cairo_fast_fill.cpp).
    Shape& Fresh();
    bool Draw(const FastFillTarget& target, const Shape& shape, uint32_t colour, uint32_t borderColour);
    void FillOutline(const FastFillTarget& target, const Shape& shape);

    // Corner arcs (cairo_fast_fill_arcs.cpp).
    // A point of a flattened curve and the direction of travel there.
    struct Flat {
        Point p, tangent;
    };
    struct Knots {
        Fixed a, b, c, d;
    };
    // The cells of an arc relative to the pixel holding its centre, and its ends there.
    struct ArcCell {
        int16_t dy, dx;
        float cover;
    };
    struct ArcCells {
        Point first, last;
        std::vector<ArcCell> cells;
        // The sliver between the arc and its corner: coverage of the pixels of sliverBox.
        PixelBox sliverBox;
        std::vector<float> sliver;
    };
    void MakeArc(Point centre, const Corner& corner, double radius, double offset, ArcCells& arc, Point& origin);
    void AddArc(Point centre, const Corner& corner, double radius, Point& last, bool connect);
    void Sliver(ArcCells& arc, Point corner);
    void BuildArc(Point centre, Point a, Point b, double radius, double offset, ArcCells& arc);
    void Subdivide(const Knots& knots);

    // Rounded rectangles (cairo_fast_fill_boxes.cpp).
    // A sliver of a corner and the pixels it covers.
    struct Cut {
        ArcCells arc;
        PixelBox box;
    };
    // A rounded rectangle in device pixels, its corners' slivers, and the pixels [leftEnd,
    // rightStart) between them, which it covers as far as each row's vertical coverage.
    struct Box {
        double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;
        Cut cuts[4];
        int leftEnd = 0, rightStart = 0;
        bool empty = true;
    };
    // One row of a rounded box: from `from` pixels right of its left pixel to `to` (0 or less)
    // from its right end; `left` and `right` pixels at the ends with coverage bytes, the rest
    // with coverage `middle`.
    struct BoxRow {
        int from = 0, to = 0, left = 0, right = 0;
        uint8_t middle = 0;
        ptrdiff_t bytes = 0;
    };
    // What makes two boxes' rows alike: radius, border, and the box's edges within their
    // pixels. Width and position in whole pixels do not matter while the ends lie apart.
    struct RowsKey {
        int64_t radius = 0, inset = 0, left = 0, right = 0, top = 0, height = 0;
        bool operator==(const RowsKey&) const = default;
    };
    struct BoxRows {
        RowsKey key;
        int ends = 0;  // pixels worked out one by one at both ends: the box must be wider
        std::vector<BoxRow> rows;
        std::vector<uint8_t> bytes;
    };
    void MakeBox(const FastFillTarget& target, const Shape& shape, const std::vector<Corner>& corners, Point shift,
                 double inset, Box& box);
    void AddCoverage(const Box& box, int from, int to, int py, float sign, size_t at);
    void RoundedRectRows(const FastFillTarget& target, const Shape& shape, bool border, uint32_t colour);
    void MakeRows(const Box& outer, const Box& inner, int leftEnd, int rightStart, BoxRows& out);
    void Row(int y, int x0, int leftCount, int middleCount, int middle, int rightCount, int32_t mask,
             uint32_t colour);

    // The cell rasteriser (cairo_fast_fill_raster.cpp).
    struct Cell {
        int x;
        float cover;
    };
    // A vertical line over rows [top, bottom): cover in cell x, next in cell x + 1 of each.
    struct Column {
        int top, bottom, x;
        float cover, next;
    };
    void AddLine(Point from, Point to, float sign);
    template <class Emit>
    static void Scan(Point from, Point to, float sign, double top, double bottom, Emit&& emit);
    void AddCell(int y, int x, float cover);
    void Composite(uint32_t colour);

    // Runs of pixels and their blending (cairo_fast_fill_queue.cpp).
    // Pixels [x0, x1) of a row in one colour: `left` pixels at the start and `right` at the end
    // covered as far as their coverage bytes at `mask` (in masks) say, the rest fully.
    struct Span {
        int x0, x1;
        uint32_t colour;
        int32_t mask;  // -1: no partly covered pixels
        uint16_t left, right;
    };
    void Target(const FastFillTarget& target);
    void FillBox(const PixelBox& box, uint32_t colour);
    void Begin(int height);
    // Rows [y0, y1) are about to receive runs.
    void Expect(int y0, int y1);
    void Queue(int y, const Span& span);
    void BlendRun(uint32_t* line, const Span& span);
    void Blended(const PixelBox& box);
    void BlendWaiting();

    Shape current;  // the shape being drawn
    PixelBox clip;

    std::vector<Flat> flat;  // the last flattened arc
    ArcCells arc;            // the last corner's arc of a polygon

    std::vector<BoxRows> keptRows;
    BoxRows scratchRows;
    std::vector<float> coverage;  // a row's coverage at both ends
    std::vector<uint8_t> edge;    // the same in bytes

    std::vector<std::vector<Cell>> rows;  // cells of the shape being drawn, by device row
    int rowMin = 0, rowMax = 0;           // rows [rowMin, rowMax) hold cells
    std::vector<Column> columns, active;
    std::vector<Span> runs;  // the last row's runs

    std::vector<std::vector<Span>> waiting;  // runs to blend, by row, in drawing order
    int waitingMin = 0, waitingMax = 0;
    uint32_t* waitingPixels = nullptr;
    int waitingStride = 0;
    std::vector<uint8_t> masks;  // coverage bytes of the runs
    PixelBox blended;            // pixels blended since the last Flush
    bool now = false;            // the shape being drawn is blended at once
};

}  // namespace wqz_nimbrel

namespace wqz_nimbrel::fast_fill {

using Point = FastFill::Impl::Point;
using Corner = FastFill::Impl::Corner;

// Past this many device pixels from the origin Cairo's own fixed-point coordinates run out;
// such shapes are left to Cairo.
constexpr double kMaxDevice = 4.0e6;

// The largest corner radius and border offset, in device pixels x 256: the cells of an arc are
// kept in 16 bits. Shapes beyond them are left to Cairo.
constexpr int64_t kMaxRadius = (int64_t{1} << 20) - 1;
constexpr int64_t kMaxOffset = int64_t{1} << 19;

inline Point operator+(Point p, Point q) { return {p.x + q.x, p.y + q.y}; }
inline Point operator-(Point p, Point q) { return {p.x - q.x, p.y - q.y}; }
inline Point operator*(Point p, double k) { return {p.x * k, p.y * k}; }

inline Point toPoint(const PathPoint& p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }

inline bool isAxisUnit(Point v) {
    return (std::fabs(v.x) == 1.0 && v.y == 0.0) || (v.x == 0.0 && std::fabs(v.y) == 1.0);
}

// Cairo's device coordinates are 24.8 fixed point; shapes drawn without anti-aliasing snap
// each coordinate to the nearest pixel edge, halves going down.
inline int64_t toFixed(double v) { return std::llrint(v * 256.0); }
inline int snapFixed(int64_t f) { return static_cast<int>((f + 127) >> 8); }

}  // namespace wqz_nimbrel::fast_fill

namespace wqz_nimbrel {

template <class Emit>
void FastFill::Impl::Scan(Point from, Point to, float sign, double top, double bottom, Emit&& emit) {
    if (from.y == to.y) return;
    if (from.y > to.y) {
        std::swap(from, to);
        sign = -sign;
    }
    top = std::max(from.y, top);
    bottom = std::min(to.y, bottom);
    if (top >= bottom) return;
    const int firstRow = static_cast<int>(std::floor(top));
    if (from.x == to.x) {
        // Straight down: the same split in every row.
        const int cell = static_cast<int>(std::floor(from.x));
        const float right = static_cast<float>(from.x - cell);
        for (int row = firstRow; row < bottom; ++row) {
            const float d = static_cast<float>(std::min(row + 1.0, bottom) - std::max(static_cast<double>(row), top)) * sign;
            emit(row, cell, d * (1.0f - right));
            if (right != 0.0f) emit(row, cell + 1, d * right);
        }
        return;
    }
    const double dxdy = (to.x - from.x) / (to.y - from.y);
    double x = from.x + (top - from.y) * dxdy;
    for (int row = firstRow; row < bottom; ++row) {
        const double dy = std::min(row + 1.0, bottom) - std::max(static_cast<double>(row), top);
        const double xNext = x + dy * dxdy;
        const float d = static_cast<float>(dy) * sign;
        const double x0 = std::min(x, xNext), x1 = std::max(x, xNext);
        const int cell = static_cast<int>(std::floor(x0));
        if (x1 <= cell + 1.0) {
            // Within one cell: the part right of the line's middle is covered.
            const double middle = (x0 + x1) / 2.0 - cell;
            emit(row, cell, d * static_cast<float>(1.0 - middle));
            emit(row, cell + 1, d * static_cast<float>(middle));
        } else {
            // Across several cells: the covered area grows along the line.
            const double perX = 1.0 / (x1 - x0);
            const double f0 = x0 - cell;
            const double firstArea = 0.5 * perX * (1.0 - f0) * (1.0 - f0);
            const int end = static_cast<int>(std::ceil(x1));
            const double f1 = x1 - end + 1.0;
            const double lastArea = 0.5 * perX * f1 * f1;
            emit(row, cell, d * static_cast<float>(firstArea));
            if (end == cell + 2) {
                emit(row, cell + 1, d * static_cast<float>(1.0 - firstArea - lastArea));
            } else {
                const double second = perX * (1.5 - f0);
                emit(row, cell + 1, d * static_cast<float>(second - firstArea));
                for (int c = cell + 2; c < end - 1; ++c) emit(row, c, d * static_cast<float>(perX));
                const double before = second + (end - cell - 3) * perX;
                emit(row, end - 1, d * static_cast<float>(1.0 - before - lastArea));
            }
            emit(row, end, d * static_cast<float>(lastArea));
        }
        x = xNext;
    }
}

}  // namespace wqz_nimbrel
