// Fast drawing of the shapes that the views draw by the hundred: rectangles, rounded rectangles
// and polygons of axis-aligned edges with rounded corners, each with an optional border, blended
// straight into the pixels of Cairo's ARGB32 image surface. Cairo sets up a mask and a
// compositing pass for every such shape, which costs more than blending the pixels; here the
// coverage of each pixel is the exact area of the shape inside it, blended in runs. The
// geometry is CairoRenderer's, with corner arcs flattened as Cairo flattens them, and so are
// the anti-aliasing rule and the border's half-unit shift.
// A shape this class does not draw the way Cairo would is refused before anything is drawn,
// and the renderer draws it with Cairo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ui/framework/renderer.h"

namespace wqz_nimbrel {

// A rectangle of device pixels, x0 and y0 included, x1 and y1 not.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

PixelBox Intersect(const PixelBox& a, const PixelBox& b);

// Where and how a shape is drawn: premultiplied ARGB32 pixels, the pixels it may change (the
// surface cut by the clip rectangles) and the device pixels per content unit.
struct FastFillTarget {
    uint32_t* pixels = nullptr;
    int stride = 0;  // pixels from one row to the next
    PixelBox clip;
    double scale = 1.0;
};

class FastFill {
public:
    // Colours are premultiplied ARGB32 pixels; coordinates are content units. Each call returns
    // false, having drawn nothing, when the shape is not one it draws.
    bool Rect(const FastFillTarget& target, uint32_t colour, int x, int y, int w, int h);
    bool RoundedRect(const FastFillTarget& target, uint32_t colour, int x, int y, int w, int h, uint8_t radius,
                     float borderWidth, uint32_t borderColour);
    bool Path(const FastFillTarget& target, uint32_t colour, const PathPoint* points, size_t count,
              uint8_t radius, float borderWidth, uint32_t borderColour);

    // The device pixels that a clip rectangle in content units keeps (clips are not anti-aliased).
    static PixelBox ClipBox(int x, int y, int w, int h, double scale);

    // Tall shapes are not blended at once: their runs of pixels wait, row by row, and are
    // blended a row at a time while the row is in the cache; runs over the same pixels are
    // composed into one while they wait. Whoever else draws on the surface must Flush first;
    // Flush returns the pixels changed since the last Flush (empty when none). Discard drops
    // what waits (the surface is cleared or gone).
    PixelBox Flush();
    void Discard();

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
    void BorderOutline(const FastFillTarget& target, const Shape& shape, double offset, float sign);
    void SharpBorderOutline(const FastFillTarget& target, const Shape& shape, double offset, float sign);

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
        bool sliverReady = false;
        PixelBox sliverBox;
        std::vector<float> sliver;
    };
    struct RecentArc {
        uint64_t key = 0;
        ArcCells* arc = nullptr;
    };
    ArcCells& FindArc(Point centre, const Corner& corner, double radius, double offset, Point& origin);
    void AddArc(Point centre, const Corner& corner, double radius, double offset, float sign, Point& last,
                bool connect);
    const ArcCells& Sliver(ArcCells& arc, Point corner);
    void BuildArc(Point centre, Point a, Point b, double radius, double offset, ArcCells& arc);
    void Subdivide(const Knots& knots);

    // Rounded rectangles (cairo_fast_fill_boxes.cpp).
    // A sliver of a corner and the pixels it covers.
    struct Cut {
        const ArcCells* arc;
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
    void Prefetch(int y);

    Shape current;  // the shape being drawn
    PixelBox clip;

    std::vector<Flat> flat;  // the last flattened arc
    std::unordered_map<uint64_t, ArcCells> arcCache;
    static constexpr size_t kRecentArcs = 16;  // a power of two: slots are the hash's top 4 bits
    RecentArc recentArcs[kRecentArcs];
    Point arcFirst;       // where the last arc began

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
