#include "ui/cairo_fast_fill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/cairo_fast_blend.h"

namespace wqz_nimbrel {

namespace {

using Point = FastFill::Point;
using Corner = FastFill::Corner;

// Past this many device pixels from the origin Cairo's own fixed-point coordinates run out;
// such shapes are left to Cairo.
constexpr double kMaxDevice = 4.0e6;

Point operator+(Point p, Point q) { return {p.x + q.x, p.y + q.y}; }
Point operator-(Point p, Point q) { return {p.x - q.x, p.y - q.y}; }
Point operator*(Point p, double k) { return {p.x * k, p.y * k}; }

Point toPoint(const PathPoint& p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }

bool isAxisUnit(Point v) {
    return (std::fabs(v.x) == 1.0 && v.y == 0.0) || (v.x == 0.0 && std::fabs(v.y) == 1.0);
}

// Cairo's device coordinates are 24.8 fixed point; shapes drawn without anti-aliasing snap
// each coordinate to the nearest pixel edge, halves going down.
int64_t toFixed(double v) { return std::llrint(v * 256.0); }
int snapFixed(int64_t f) { return static_cast<int>((f + 127) >> 8); }

// The corners of a polygon of axis-aligned edges with right-angled corners, each edge at least
// `shortest` long; a corner's a points back to the previous point, b on to the next. False for
// any other polygon.
bool rightAngledCorners(const PathPoint* points, size_t count, double shortest, std::vector<Corner>& out) {
    out.clear();
    for (size_t i = 0; i < count; ++i) {
        const Point p = toPoint(points[i]);
        Point a = toPoint(points[(i + count - 1) % count]) - p;
        Point b = toPoint(points[(i + 1) % count]) - p;
        const double la = std::hypot(a.x, a.y), lb = std::hypot(b.x, b.y);
        if (la == 0.0 || lb == 0.0 || lb < shortest) return false;
        a = a * (1.0 / la);
        b = b * (1.0 / lb);
        if (!isAxisUnit(a) || !isAxisUnit(b) || a.x * b.x + a.y * b.y != 0.0) return false;
        out.push_back({p, a, b});
    }
    return true;
}

// The winding number of a polygon of axis-aligned edges around a point on none of its edges,
// counted on the vertical edges right of it.
int windingAt(const PathPoint* points, size_t count, double x, double y) {
    int winding = 0;
    for (size_t i = 0; i < count; ++i) {
        const PathPoint& p = points[i];
        const PathPoint& q = points[(i + 1) % count];
        if (p.x != q.x || p.x <= x) continue;
        if (std::min(p.y, q.y) < y && y < std::max(p.y, q.y)) winding += q.y > p.y ? 1 : -1;
    }
    return winding;
}

// Rounding a corner of a polygon adds or takes away the sliver between the arc and the corner.
// Coverage summed from signed areas is the non-zero fill Cairo draws only where the winding
// number is 0 or one other value s everywhere, so this accepts a polygon of right-angled
// corners only when the polygon's winding numbers are 0 or s, no edge runs into another
// corner's square of radius x radius, and every rounded sliver ends up at 0 or s too. The
// hex view's regions pass, including those whose two rows only touch.
bool roundsCleanly(const PathPoint* points, size_t count, const std::vector<Corner>& corners, double radius) {
    constexpr size_t kMostPoints = 16;  // the test is quadratic and cubic in the points
    if (count > kMostPoints) return false;
    double xs[kMostPoints], ys[kMostPoints];
    for (size_t i = 0; i < count; ++i) {
        xs[i] = points[i].x;
        ys[i] = points[i].y;
    }
    std::sort(xs, xs + count);
    std::sort(ys, ys + count);
    int inside = 0;
    const auto allowed = [&](int winding) {
        if (winding == 0) return true;
        if (inside == 0) inside = winding;
        return winding == inside && (winding == 1 || winding == -1);
    };
    for (size_t i = 0; i + 1 < count; ++i) {
        if (xs[i] == xs[i + 1]) continue;
        for (size_t j = 0; j + 1 < count; ++j) {
            if (ys[j] == ys[j + 1]) continue;
            if (!allowed(windingAt(points, count, (xs[i] + xs[i + 1]) / 2.0, (ys[j] + ys[j + 1]) / 2.0)))
                return false;
        }
    }
    if (inside == 0) return false;
    for (size_t i = 0; i < count; ++i) {
        const Corner& c = corners[i];
        const Point far = c.p + (c.a + c.b) * radius;
        const double x0 = std::min(c.p.x, far.x), x1 = std::max(c.p.x, far.x);
        const double y0 = std::min(c.p.y, far.y), y1 = std::max(c.p.y, far.y);
        for (size_t j = 0; j < count; ++j) {
            if (j == i || (j + 1) % count == i) continue;  // the corner's own edges
            const Point p = toPoint(points[j]), q = toPoint(points[(j + 1) % count]);
            if (std::max(p.x, q.x) > x0 && std::min(p.x, q.x) < x1 && std::max(p.y, q.y) > y0 &&
                std::min(p.y, q.y) < y1)
                return false;
        }
        const int square = windingAt(points, count, (x0 + x1) / 2.0, (y0 + y1) / 2.0);
        const int sliver = square + (c.a.x * c.b.y - c.a.y * c.b.x > 0.0 ? 1 : -1);
        if (!allowed(square) || !allowed(sliver)) return false;
    }
    return true;
}

bool isRectilinear(const PathPoint* points, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const PathPoint& p = points[i];
        const PathPoint& q = points[(i + 1) % count];
        if (p.x != q.x && p.y != q.y) return false;
    }
    return true;
}

double boxDistance(Point p0, Point p1, Point q0, Point q1) {
    const double dx = std::max({0.0, std::min(q0.x, q1.x) - std::max(p0.x, p1.x),
                                std::min(p0.x, p1.x) - std::max(q0.x, q1.x)});
    const double dy = std::max({0.0, std::min(q0.y, q1.y) - std::max(p0.y, p1.y),
                                std::min(p0.y, p1.y) - std::max(q0.y, q1.y)});
    return std::hypot(dx, dy);
}

// The corners of a border around a simple polygon of axis-aligned edges with right-angled
// corners, all rounded by `radius` or all sharp. A border is the band between the outline moved
// half the width out and moved half the width in; that holds only while neither moved outline
// folds over itself, so every edge must be long enough and no two edges may come close.
// `rectangle` skips the test between opposite edges, which a rectangle always passes.
bool borderCorners(const PathPoint* points, size_t count, double radius, double halfWidth, bool rectangle,
                   std::vector<Corner>& out) {
    if (radius > 0.0 && radius < halfWidth) return false;
    if (!rightAngledCorners(points, count, radius > 0.0 ? 2.0 * radius : 2.0 * halfWidth, out)) return false;
    if (rectangle) return true;
    const double apart = 2.0 * (radius + halfWidth);
    for (size_t i = 0; i < count; ++i) {
        for (size_t j = i + 2; j < count; ++j) {
            if (i == 0 && j == count - 1) continue;  // adjacent through the closing corner
            if (boxDistance(toPoint(points[i]), toPoint(points[i + 1]), toPoint(points[j]),
                            toPoint(points[(j + 1) % count])) < apart)
                return false;
        }
    }
    return true;
}

// +1 when the corner's centre lies right of the travel direction (screen coordinates), -1 when
// left: the side a positive offset moves away from.
double side(const Corner& c) { return c.a.x * c.b.y - c.a.y * c.b.x > 0.0 ? 1.0 : -1.0; }

bool withinRange(const std::vector<Corner>& corners, double radius, double margin, double scale) {
    for (const Corner& c : corners) {
        if ((std::fabs(c.p.x) + radius + margin) * scale > kMaxDevice) return false;
        if ((std::fabs(c.p.y) + radius + margin) * scale > kMaxDevice) return false;
    }
    return true;
}

}  // namespace

PixelBox Intersect(const PixelBox& a, const PixelBox& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

PixelBox FastFill::ClipBox(int x, int y, int w, int h, double scale) {
    const int64_t fx = toFixed(x * scale), fy = toFixed(y * scale);
    const auto clamp = [](int64_t f) {
        return snapFixed(std::clamp<int64_t>(f, -(int64_t{1} << 38), int64_t{1} << 38));
    };
    return {clamp(fx), clamp(fy), clamp(fx + toFixed(std::max(w, 0) * scale)),
            clamp(fy + toFixed(std::max(h, 0) * scale))};
}

// Shapes.

void FastFill::Target(const FastFillTarget& target) {
    // Runs wait for the surface they were drawn for.
    if (target.pixels != waitingPixels && waitingMin < waitingMax) Discard();
    waitingPixels = target.pixels;
    waitingStride = target.stride;
}

bool FastFill::Rect(const FastFillTarget& target, uint32_t colour, int x, int y, int w, int h) {
    const double s = target.scale;
    const double reach = std::max({std::fabs(x * s), std::fabs(y * s), std::fabs((x + static_cast<double>(w)) * s),
                                   std::fabs((y + static_cast<double>(h)) * s)});
    if (reach > kMaxDevice) return false;
    Target(target);
    FillBox(Intersect(ClipBox(x, y, w, h, target.scale), target.clip), colour);
    return true;
}

// The shape member, emptied; its vectors keep their memory from call to call.
FastFill::Shape& FastFill::Fresh() {
    std::vector<Corner> corners = std::move(shape.corners), borderCorners = std::move(shape.borderCorners);
    corners.clear();
    borderCorners.clear();
    shape = Shape{};
    shape.corners = std::move(corners);
    shape.borderCorners = std::move(borderCorners);
    return shape;
}

bool FastFill::RoundedRect(const FastFillTarget& target, uint32_t colour, int x, int y, int w, int h,
                           uint8_t radius, float borderWidth, uint32_t borderColour) {
    const bool border = borderWidth > 0.0f;
    if (radius == 0 && !border) return Rect(target, colour, x, y, w, h);
    const int rw = std::max(w, 0), rh = std::max(h, 0);
    // A border around nothing is a line; Cairo draws that.
    if (rw == 0 || rh == 0) return !border;
    const PathPoint corners[4] = {{x, y}, {x + rw, y}, {x + rw, y + rh}, {x, y + rh}};
    Shape& shape = Fresh();
    shape.antialias = radius != 0;
    shape.rectangle = true;
    shape.radius = shape.antialias ? std::min({static_cast<double>(radius), rw / 2.0, rh / 2.0}) : 0.0;
    rightAngledCorners(corners, 4, 0.0, shape.corners);
    if (border) {
        shape.border = true;
        shape.halfWidth = borderWidth / 2.0;
        const double shift = static_cast<int>(borderWidth) % 2 == 1 ? 0.5 : 0.0;
        shape.borderShift = {shift, shift};
        if (!borderCorners(corners, 4, shape.radius, shape.halfWidth, true, shape.borderCorners)) return false;
    }
    return Draw(target, shape, colour, borderColour);
}

bool FastFill::Path(const FastFillTarget& target, uint32_t colour, const PathPoint* points, size_t count,
                    uint8_t radius, float borderWidth, uint32_t borderColour) {
    if (!points || count < 3) return false;
    Shape& shape = Fresh();
    shape.antialias = radius != 0;
    shape.radius = radius;
    if (shape.antialias) {
        if (!rightAngledCorners(points, count, 2.0 * shape.radius, shape.corners)) return false;
        if (!roundsCleanly(points, count, shape.corners, shape.radius)) return false;
    } else {
        // Without anti-aliasing Cairo samples pixel centres; only edges along the axes snap to
        // whole pixels the way this class draws them. Every pixel then lies wholly inside or
        // outside, so any winding is filled right.
        if (!isRectilinear(points, count)) return false;
        for (size_t i = 0; i < count; ++i) shape.corners.push_back({toPoint(points[i]), {}, {}});
    }
    if (borderWidth > 0.0f) {
        shape.border = true;
        shape.halfWidth = borderWidth / 2.0;
        const double shift = static_cast<int>(borderWidth) % 2 == 1 ? 0.5 : 0.0;
        shape.borderShift = {shift, shift};
        if (!borderCorners(points, count, shape.radius, shape.halfWidth, false, shape.borderCorners)) return false;
    }
    return Draw(target, shape, colour, borderColour);
}

bool FastFill::Draw(const FastFillTarget& target, const Shape& shape, uint32_t colour, uint32_t borderColour) {
    if (!withinRange(shape.corners, shape.radius, 1.0, target.scale)) return false;
    if (shape.border && !withinRange(shape.borderCorners, shape.radius, shape.halfWidth + 1.0, target.scale))
        return false;
    Target(target);
    clip = target.clip;
    if (clip.empty()) return true;
    double top = shape.corners[0].p.y, bottom = top;
    for (const Corner& c : shape.corners) {
        top = std::min(top, c.p.y);
        bottom = std::max(bottom, c.p.y);
    }
    Begin(static_cast<int>((bottom - top + 2.0 * shape.halfWidth + 1.0) * target.scale));
    if (static_cast<int>(rows.size()) < clip.y1) rows.resize(static_cast<size_t>(clip.y1));
    rowMin = clip.y1;
    rowMax = clip.y0;

    if (colour != 0) {
        if (shape.rectangle && shape.antialias) {
            RoundedRectRows(target, shape, false, colour);
        } else {
            FillOutline(target, shape);
            Composite(colour);
        }
    }
    if (shape.border && borderColour != 0) {
        if (shape.rectangle && shape.antialias) {
            RoundedRectRows(target, shape, true, borderColour);
        } else if (shape.antialias) {
            BorderOutline(target, shape, shape.halfWidth, 1.0f);
            BorderOutline(target, shape, -shape.halfWidth, -1.0f);
        } else {
            SharpBorderOutline(target, shape, shape.halfWidth, 1.0f);
            SharpBorderOutline(target, shape, -shape.halfWidth, -1.0f);
        }
        Composite(borderColour);
    }
    return true;
}

// Outlines.

void FastFill::FillOutline(const FastFillTarget& target, const Shape& shape) {
    const double s = target.scale;
    const std::vector<Corner>& corners = shape.corners;
    if (!shape.antialias) {
        // Every corner snaps to a pixel edge.
        auto snap = [&](Point p) {
            return Point{static_cast<double>(snapFixed(toFixed(p.x * s))),
                         static_cast<double>(snapFixed(toFixed(p.y * s)))};
        };
        const Point first = snap(corners[0].p);
        Point last = first;
        for (size_t i = 1; i < corners.size(); ++i) {
            const Point p = snap(corners[i].p);
            AddLine(last, p, 1.0f);
            last = p;
        }
        AddLine(last, first, 1.0f);
        return;
    }
    // Like CairoRenderer's path: from halfway along the closing edge, each corner a quarter
    // circle between the tangent points radius away from it.
    const Point first = (corners.front().p + corners.back().p) * (0.5 * s);
    Point last = first;
    for (const Corner& c : corners) AddArc((c.p + (c.a + c.b) * shape.radius) * s, c, shape.radius * s, 0.0, 1.0f, last, true);
    AddLine(last, first, 1.0f);
}

// The border's outline moved by `offset` (content units) to the left of the direction of travel:
// each point of the flattened arcs moves along its normal, as Cairo's stroker moves them.
void FastFill::BorderOutline(const FastFillTarget& target, const Shape& shape, double offset, float sign) {
    const double s = target.scale;
    const std::vector<Corner>& corners = shape.borderCorners;
    Point last{}, first{};
    for (size_t i = 0; i < corners.size(); ++i) {
        const Corner& c = corners[i];
        const Point centre = (c.p + shape.borderShift + (c.a + c.b) * shape.radius) * s;
        AddArc(centre, c, shape.radius * s, offset * s, sign, last, i != 0);
        if (i == 0) first = arcFirst;
    }
    AddLine(last, first, sign);
}

// The same for a border without anti-aliasing around sharp corners: each corner moves
// diagonally by the offset and snaps to a pixel edge.
void FastFill::SharpBorderOutline(const FastFillTarget& target, const Shape& shape, double offset, float sign) {
    const double s = target.scale;
    const std::vector<Corner>& corners = shape.borderCorners;
    const int64_t move = toFixed(offset * s);
    Point first{}, last{};
    for (size_t i = 0; i < corners.size(); ++i) {
        const Corner& c = corners[i];
        const int64_t m = side(c) > 0 ? move : -move;
        const Point at = c.p + shape.borderShift;
        const Point p{static_cast<double>(snapFixed(toFixed(at.x * s) - static_cast<int64_t>(c.a.x + c.b.x) * m)),
                      static_cast<double>(snapFixed(toFixed(at.y * s) - static_cast<int64_t>(c.a.y + c.b.y) * m))};
        if (i == 0) {
            first = p;
        } else {
            AddLine(last, p, sign);
        }
        last = p;
    }
    AddLine(last, first, sign);
}

// The cells of a corner's arc around `centre` (device pixels) of `radius`, its points moved
// `offset` to the left of the direction of travel, relative to `origin`, the pixel holding the
// centre. They are computed once per radius, offset, direction and position within a pixel: the
// same geometry moved by whole pixels gives the same cells.
FastFill::ArcCells& FastFill::FindArc(Point centre, const Corner& c, double radius, double offset, Point& origin) {
    origin = {std::floor(centre.x), std::floor(centre.y)};
    const int64_t r = toFixed(radius), d = toFixed(offset);
    const int64_t fx = toFixed(centre.x - origin.x), fy = toFixed(centre.y - origin.y);
    const int direction = (c.a.x != 0.0 ? (c.a.x > 0 ? 0 : 1) : (c.a.y > 0 ? 2 : 3)) * 2 + (side(c) > 0 ? 1 : 0);
    const bool cacheable = r < (1 << 20) && d > -(1 << 19) && d < (1 << 19) && fx < 256 && fy < 256;
    const uint64_t key = static_cast<uint64_t>(direction) | static_cast<uint64_t>(r) << 3 |
                         static_cast<uint64_t>(d + (1 << 19)) << 23 | static_cast<uint64_t>(fx) << 43 |
                         static_cast<uint64_t>(fy) << 51;
    if (cacheable) {
        // Shapes come in runs of the same few corners; look there before hashing.
        RecentArc& recent = recentArcs[(key * 0x9E3779B97F4A7C15u) >> 60];
        if (recent.arc && recent.key == key) return *recent.arc;
        auto found = arcCache.find(key);
        if (found != arcCache.end()) {
            recent = {key, &found->second};
            return found->second;
        }
        if (arcCache.size() > 4096) {
            arcCache.clear();
            for (RecentArc& r : recentArcs) r = {};
        }
        ArcCells& arc = arcCache[key];
        BuildArc(centre - origin, c.a, c.b, radius, offset, arc);
        recentArcs[(key * 0x9E3779B97F4A7C15u) >> 60] = {key, &arc};
        return arc;
    }
    BuildArc(centre - origin, c.a, c.b, radius, offset, scratchArc);
    return scratchArc;
}

// The arc, reached by a line from `last` when `connect`; `last` becomes the arc's end.
void FastFill::AddArc(Point centre, const Corner& c, double radius, double offset, float sign, Point& last, bool connect) {
    Point origin;
    const ArcCells& arc = FindArc(centre, c, radius, offset, origin);
    arcFirst = origin + arc.first;
    if (connect) AddLine(last, arcFirst, sign);
    const int ox = static_cast<int>(origin.x), oy = static_cast<int>(origin.y);
    for (const ArcCell& cell : arc.cells) {
        const int row = oy + cell.dy;
        if (row >= clip.y0 && row < clip.y1) AddCell(row, ox + cell.dx, cell.cover * sign);
    }
    last = origin + arc.last;
}

// The coverage of the sliver between a corner and its arc, per pixel, made from the arc's cells
// and the two lines from its ends to the corner.
const FastFill::ArcCells& FastFill::Sliver(ArcCells& arc, Point corner) {
    if (arc.sliverReady) return arc;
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
    arc.sliverBytes.resize(arc.sliver.size());
    for (int y = y0; y < y1; ++y) {
        float sum = 0.0f;
        float* row = arc.sliver.data() + (y - y0) * w;
        for (int x = 0; x < w; ++x) {
            sum += row[x];
            row[x] = std::min(1.0f, std::fabs(sum));
            arc.sliverBytes[static_cast<size_t>((y - y0) * w + x)] =
                static_cast<uint8_t>(std::clamp(static_cast<int>((1.0f - row[x]) * 256.0f + 0.5f), 0, 255));
        }
    }
    arc.sliverReady = true;
    return arc;
}

// A rounded rectangle of the shape (its fill corners, or its border's moved by `shift`), moved
// `inset` device pixels inwards (outwards when negative) the way the border's edges move, with
// the slivers its corners cut off. Empty when nothing is left of it.
void FastFill::MakeBox(const FastFillTarget& target, const Shape& shape, const std::vector<Corner>& corners,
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
        ArcCells& arc = FindArc(centre, c, shape.radius * s, inset, origin);
        const ArcCells& cut = Sliver(arc, far[k] - origin);
        const int ox = static_cast<int>(origin.x), oy = static_cast<int>(origin.y);
        box.cuts[k] = {&cut, {ox + cut.sliverBox.x0, oy + cut.sliverBox.y0, ox + cut.sliverBox.x1, oy + cut.sliverBox.y1}};
    }
    box.leftEnd = std::max({box.cuts[0].box.x1, box.cuts[3].box.x1, static_cast<int>(std::ceil(box.left))});
    box.rightStart = std::min({box.cuts[1].box.x0, box.cuts[2].box.x0, static_cast<int>(std::floor(box.right))});
}

// The box's coverage of row py, pixels [from, to), times `sign`, added to coverage from `at`.
void FastFill::AddCoverage(const Box& box, int from, int to, int py, float sign, size_t at) {
    const double cy = std::min(py + 1.0, box.bottom) - std::max(static_cast<double>(py), box.top);
    if (cy <= 0.0) return;
    for (int px = from; px < to; ++px) {
        const double cx = std::min(px + 1.0, box.right) - std::max(static_cast<double>(px), box.left);
        if (cx > 0.0) coverage[at + static_cast<size_t>(px - from)] += sign * static_cast<float>(cx * cy);
    }
    for (const Cut& cut : box.cuts) {
        const PixelBox& b = cut.box;
        if (py < b.y0 || py >= b.y1) continue;
        const float* sliver = cut.arc->sliver.data() + (py - b.y0) * (b.x1 - b.x0) - b.x0;
        for (int px = std::max(from, b.x0); px < std::min(to, b.x1); ++px)
            coverage[at + static_cast<size_t>(px - from)] -= sign * sliver[px];
    }
}

// An anti-aliased rounded rectangle, or its border, row by row: the rectangle's exact coverage
// less the slivers its corners cut off; a border is the rectangle moved out by half its width
// less the one moved in. The rows are worked out relative to the box's left and right pixels,
// so boxes alike but for their width and position in whole pixels (byte runs of one height,
// search hits) share them: they are kept per such likeness.
void FastFill::RoundedRectRows(const FastFillTarget& target, const Shape& shape, bool border, uint32_t colour) {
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
void FastFill::MakeRows(const Box& outer, const Box& inner, int leftEnd, int rightStart, BoxRows& out) {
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
void FastFill::Row(int y, int x0, int leftCount, int middleCount, int middle, int rightCount, int32_t mask,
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

// The quarter circle around `centre` (device pixels, within the pixel at the origin) from
// centre - b x radius to centre - a x radius, as Cairo draws it: one cubic Bezier curve, halved
// until both inner control points lie within a tenth of a pixel of the chord (Cairo's default
// tolerance), in Cairo's 24.8 fixed point; each point then moved by the offset along its normal.
void FastFill::BuildArc(Point centre, Point a, Point b, double radius, double offset, ArcCells& arc) {
    flat.clear();
    arc.sliverReady = false;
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

double squaredDistanceToChord(FastFill::Fixed p, FastFill::Fixed a, FastFill::Fixed d) {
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

FastFill::Fixed halfway(FastFill::Fixed p, FastFill::Fixed q) { return {p.x + ((q.x - p.x) >> 1), p.y + ((q.y - p.y) >> 1)}; }

}  // namespace

void FastFill::Subdivide(const Knots& k) {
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

// Rasterisation: each line adds, to the cells of the rows it crosses, the signed height it
// covers there, split between the cell it runs through and the next by where it runs (the
// accumulation scheme of analytic area rasterisers). Summed from the left, the cells give every
// pixel's covered area; between cells the coverage stays the same, so it is blended in runs.
// Cells left of the clip still count in the sums; cells right of it are never read.

void FastFill::AddCell(int y, int x, float cover) {
    if (cover == 0.0f) return;
    rows[static_cast<size_t>(y)].push_back({x, cover});
    rowMin = std::min(rowMin, y);
    rowMax = std::max(rowMax, y + 1);
}

void FastFill::AddLine(Point from, Point to, float sign) {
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

template <class Emit>
void FastFill::Scan(Point from, Point to, float sign, double top, double bottom, Emit&& emit) {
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

// Turns the cells of the shape into runs in each row and queues them: a run is a stretch of
// pixels with full coverage, with the partly covered pixels at each end kept as coverage bytes.
// A row with no cells of its own under the same vertical lines as the row before (the straight
// sides of tall shapes) reuses that row's runs.
void FastFill::Composite(uint32_t colour) {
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

void FastFill::FillBox(const PixelBox& box, uint32_t colour) {
    if (box.empty() || colour == 0) return;
    Begin(box.y1 - box.y0);
    Expect(box.y0, box.y1);
    for (int y = box.y0; y < box.y1; ++y) Queue(y, {box.x0, box.x1, colour, -1, 0, 0});
}

// Tall shapes wait: the view stacks translucent regions over whole columns, and runs over the
// same pixels are composed while they wait. Others are blended at once, after whatever waits,
// which spares them the queue and keeps each shape's pixels together in the cache.
void FastFill::Begin(int height) {
    constexpr int kTall = 64;  // device rows
    now = height < kTall;
    if (!now) return;
    if (waitingMin < waitingMax) BlendWaiting();
    masks.clear();
}

// A run over exactly the pixels of a run queued shortly before, with nothing in between
// touching them, is composed into that one (source over, rounded as the compositor rounds): the
// view's nested regions stack many translucent layers over the same columns.
void FastFill::Expect(int y0, int y1) {
    if (y0 >= y1) return;
    if (static_cast<int>(waiting.size()) < y1) waiting.resize(static_cast<size_t>(y1));
    if (waitingMin >= waitingMax) {
        waitingMin = y0;
        waitingMax = y1;
    } else {
        waitingMin = std::min(waitingMin, y0);
        waitingMax = std::max(waitingMax, y1);
    }
}

void FastFill::Queue(int y, const Span& span) {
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

void FastFill::Discard() {
    blended = {};
    for (int y = waitingMin; y < waitingMax; ++y) waiting[static_cast<size_t>(y)].clear();
    waitingMin = waitingMax = 0;
    masks.clear();
}

void FastFill::Prefetch(int y) {
    const uint32_t* line = waitingPixels + static_cast<ptrdiff_t>(y) * waitingStride;
    for (const Span& span : waiting[static_cast<size_t>(y)]) {
        __builtin_prefetch(line + span.x0, 1);
        __builtin_prefetch(line + span.x1 - 1, 1);
    }
}

void FastFill::BlendRun(uint32_t* line, const Span& span) {
    if (span.mask < 0) {
        BlendSpan(line + span.x0, span.x1 - span.x0, span.colour);
        return;
    }
    const uint8_t* coverage = masks.data() + span.mask;
    BlendCoverage(line + span.x0, coverage, span.left, span.colour);
    BlendSpan(line + span.x0 + span.left, span.x1 - span.right - span.x0 - span.left, span.colour);
    BlendCoverage(line + span.x1 - span.right, coverage + span.left, span.right, span.colour);
}

void FastFill::Blended(const PixelBox& box) {
    blended = blended.empty() ? box
                              : PixelBox{std::min(blended.x0, box.x0), std::min(blended.y0, box.y0),
                                         std::max(blended.x1, box.x1), std::max(blended.y1, box.y1)};
}

// Blends row by row, so that a row stays in the cache while all its runs are blended.
void FastFill::BlendWaiting() {
    constexpr int kAhead = 4;  // rows whose pixels are fetched ahead: small shapes spread over
                               // the surface would otherwise wait for memory at every row
    for (int y = waitingMin; y < std::min(waitingMin + kAhead, waitingMax); ++y) Prefetch(y);
    for (int y = waitingMin; y < waitingMax; ++y) {
        if (y + kAhead < waitingMax) Prefetch(y + kAhead);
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

PixelBox FastFill::Flush() {
    BlendWaiting();
    const PixelBox changed = blended;
    blended = {};
    return changed;
}

}  // namespace wqz_nimbrel
