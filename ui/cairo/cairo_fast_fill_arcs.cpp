// FastFill: corner arcs flattened as Cairo flattens them, their cells, and the slivers they cut
// off their corners.
#include "ui/cairo/cairo_fast_fill.h"

#include <algorithm>
#include <cmath>

#include "ui/cairo/cairo_fast_fill_impl.h"

namespace wqz_nimbrel {

using namespace fast_fill;

// The cells of a corner's arc around `centre` (device pixels) of `radius`, its points moved
// `offset` to the left of the direction of travel, relative to `origin`, the pixel holding the
// centre.
void FastFill::Impl::MakeArc(Point centre, const Corner& c, double radius, double offset, ArcCells& arc,
                             Point& origin) {
    origin = {std::floor(centre.x), std::floor(centre.y)};
    BuildArc(centre - origin, c.a, c.b, radius, offset, arc);
}

// The arc, reached by a line from `last` when `connect`; `last` becomes the arc's end.
void FastFill::Impl::AddArc(Point centre, const Corner& c, double radius, Point& last, bool connect) {
    Point origin;
    MakeArc(centre, c, radius, 0.0, arc, origin);
    if (connect) AddLine(last, origin + arc.first, 1.0f);
    const int ox = static_cast<int>(origin.x), oy = static_cast<int>(origin.y);
    for (const ArcCell& cell : arc.cells) {
        const int row = oy + cell.dy;
        if (row >= clip.y0 && row < clip.y1) AddCell(row, ox + cell.dx, cell.cover);
    }
    last = origin + arc.last;
}

// The coverage of the sliver between a corner and its arc, per pixel, made from the arc's cells
// and the two lines from its ends to the corner.
void FastFill::Impl::Sliver(ArcCells& arc, Point corner) {
    std::vector<ArcCell> cells = arc.cells;
    const auto add = [&](int row, int x, float cover) {
        cells.push_back({static_cast<int16_t>(row), static_cast<int16_t>(x), cover});
    };
    Scan(arc.last, corner, 1.0f, -1e9, 1e9, add);
    Scan(corner, arc.first, 1.0f, -1e9, 1e9, add);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        const ArcCell& cell = cells[i];
        if (i == 0 || cell.dx < x0) x0 = cell.dx;
        if (i == 0 || cell.dy < y0) y0 = cell.dy;
        if (i == 0 || cell.dx >= x1) x1 = cell.dx + 1;
        if (i == 0 || cell.dy >= y1) y1 = cell.dy + 1;
    }
    arc.sliverBox = {x0, y0, x1, y1};
    const int w = x1 - x0;
    arc.sliver.assign(static_cast<size_t>(w * (y1 - y0)), 0.0f);
    for (const ArcCell& cell : cells) arc.sliver[static_cast<size_t>((cell.dy - y0) * w + cell.dx - x0)] += cell.cover;
    for (int y = y0; y < y1; ++y) {
        float sum = 0.0f;
        float* row = arc.sliver.data() + (y - y0) * w;
        for (int x = 0; x < w; ++x) {
            sum += row[x];
            row[x] = std::min(1.0f, std::fabs(sum));
        }
    }
}

// The quarter circle around `centre` (device pixels, within the pixel at the origin) from
// centre - b x radius to centre - a x radius, as Cairo draws it: one cubic Bezier curve, halved
// until both inner control points lie within a tenth of a pixel of the chord (Cairo's default
// tolerance), in Cairo's 24.8 fixed point; each point then moved by the offset along its normal.
void FastFill::Impl::BuildArc(Point centre, Point a, Point b, double radius, double offset, ArcCells& arc) {
    flat.clear();
    const Point from = centre - b * radius, to = centre - a * radius;
    if (radius > 0.0) {
        const double handle = 4.0 / 3.0 * std::tan(M_PI / 8.0) * radius;
        const Point c1 = from - a * handle, c2 = to - b * handle;
        Subdivide({{toFixed(from.x), toFixed(from.y)},
                   {toFixed(c1.x), toFixed(c1.y)},
                   {toFixed(c2.x), toFixed(c2.y)},
                   {toFixed(to.x), toFixed(to.y)}});
    } else {
        flat.push_back({from, a * -1.0});
    }
    flat.push_back({to, b});
    arc.cells.clear();
    Point previous{};
    for (size_t k = 0; k < flat.size(); ++k) {
        const Flat& f = flat[k];
        const double length = std::hypot(f.tangent.x, f.tangent.y);
        const Point p = f.p + Point{-f.tangent.y, f.tangent.x} * (offset / length);
        if (k == 0) {
            arc.first = p;
        } else {
            Scan(previous, p, 1.0f, -1e9, 1e9, [&](int row, int x, float cover) {
                arc.cells.push_back({static_cast<int16_t>(row), static_cast<int16_t>(x), cover});
            });
        }
        previous = p;
    }
    arc.last = previous;
}

namespace {

double squaredDistanceToChord(FastFill::Impl::Fixed p, FastFill::Impl::Fixed a, FastFill::Impl::Fixed d) {
    double px = (p.x - a.x) / 256.0, py = (p.y - a.y) / 256.0;
    if (a.x != d.x || a.y != d.y) {
        const double dx = (d.x - a.x) / 256.0, dy = (d.y - a.y) / 256.0;
        const double length2 = dx * dx + dy * dy;
        const double along = px * dx + py * dy;
        if (along >= length2) {
            px -= dx;
            py -= dy;
        } else if (along > 0.0) {
            px -= along / length2 * dx;
            py -= along / length2 * dy;
        }
    }
    return px * px + py * py;
}

FastFill::Impl::Fixed halfway(FastFill::Impl::Fixed p, FastFill::Impl::Fixed q) { return {p.x + ((q.x - p.x) >> 1), p.y + ((q.y - p.y) >> 1)}; }

}  // namespace

void FastFill::Impl::Subdivide(const Knots& k) {
    constexpr double kTolerance2 = 0.1 * 0.1;
    if (std::max(squaredDistanceToChord(k.b, k.a, k.d), squaredDistanceToChord(k.c, k.a, k.d)) < kTolerance2) {
        flat.push_back({{k.a.x / 256.0, k.a.y / 256.0}, {(k.b.x - k.a.x) / 256.0, (k.b.y - k.a.y) / 256.0}});
        return;
    }
    const Fixed ab = halfway(k.a, k.b), bc = halfway(k.b, k.c), cd = halfway(k.c, k.d);
    const Fixed abbc = halfway(ab, bc), bccd = halfway(bc, cd);
    const Fixed middle = halfway(abbc, bccd);
    Subdivide({k.a, ab, abbc, middle});
    Subdivide({middle, bccd, cd, k.d});
}

}  // namespace wqz_nimbrel
