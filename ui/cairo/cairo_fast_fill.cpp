// FastFill: which shapes it draws, the clip in pixels, and the outlines of the polygons it
// rasterises cell by cell.
#include "ui/cairo/cairo_fast_fill.h"

#include <algorithm>
#include <cmath>

#include "ui/cairo/cairo_fast_fill_impl.h"

namespace wqz_nimbrel {

using namespace fast_fill;

namespace {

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
        // Divided, not multiplied by the reciprocal: x * (1 / x) misses 1.0 for some lengths
        // (49, 161, ...), and an axis-aligned edge of such a length would seem slanted.
        a = {a.x / la, a.y / la};
        b = {b.x / lb, b.y / lb};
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

// The corners of the line a rectangle's border follows, rounded by `radius` or sharp. The
// border is the band between that line moved half the width out and moved half the width in,
// which holds only while the inner line does not fold over itself.
bool rectangleBorderCorners(const PathPoint* points, double radius, double halfWidth, std::vector<Corner>& out) {
    if (radius > 0.0 && radius < halfWidth) return false;
    return rightAngledCorners(points, 4, radius > 0.0 ? 2.0 * radius : 2.0 * halfWidth, out);
}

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

FastFill::FastFill() : impl(std::make_unique<Impl>()) {}
FastFill::~FastFill() = default;

bool FastFill::Rect(const FastFillTarget& target, uint32_t colour, int x, int y, int w, int h) {
    return impl->Rect(target, colour, x, y, w, h);
}

bool FastFill::RoundedRect(const FastFillTarget& target, uint32_t colour, int x, int y, int w, int h,
                           uint8_t radius, float borderWidth, uint32_t borderColour) {
    return impl->RoundedRect(target, colour, x, y, w, h, radius, borderWidth, borderColour);
}

bool FastFill::Path(const FastFillTarget& target, uint32_t colour, const PathPoint* points, size_t count,
                    uint8_t radius, float borderWidth, uint32_t) {
    // Outlines of polygons are drawn a few times a frame at most: Cairo draws them.
    if (borderWidth > 0.0f) return false;
    return impl->Path(target, colour, points, count, radius);
}

PixelBox FastFill::Flush() { return impl->Flush(); }

void FastFill::Discard() { impl->Discard(); }

PixelBox FastFill::ClipBox(int x, int y, int w, int h, double scale) {
    const int64_t fx = toFixed(x * scale), fy = toFixed(y * scale);
    const auto clamp = [](int64_t f) {
        return snapFixed(std::clamp<int64_t>(f, -(int64_t{1} << 38), int64_t{1} << 38));
    };
    return {clamp(fx), clamp(fy), clamp(fx + toFixed(std::max(w, 0) * scale)),
            clamp(fy + toFixed(std::max(h, 0) * scale))};
}

// Shapes.

void FastFill::Impl::Target(const FastFillTarget& target) {
    // Runs wait for the surface they were drawn for.
    if (target.pixels != waitingPixels && waitingMin < waitingMax) Discard();
    waitingPixels = target.pixels;
    waitingStride = target.stride;
}

bool FastFill::Impl::Rect(const FastFillTarget& target, uint32_t colour, int x, int y, int w, int h) {
    const double s = target.scale;
    const double reach = std::max({std::fabs(x * s), std::fabs(y * s), std::fabs((x + static_cast<double>(w)) * s),
                                   std::fabs((y + static_cast<double>(h)) * s)});
    if (reach > kMaxDevice) return false;
    Target(target);
    FillBox(Intersect(ClipBox(x, y, w, h, target.scale), target.clip), colour);
    return true;
}

// The shape being drawn, emptied; its vectors keep their memory from call to call.
FastFill::Impl::Shape& FastFill::Impl::Fresh() {
    std::vector<Corner> corners = std::move(current.corners), borderCorners = std::move(current.borderCorners);
    corners.clear();
    borderCorners.clear();
    current = Shape{};
    current.corners = std::move(corners);
    current.borderCorners = std::move(borderCorners);
    return current;
}

bool FastFill::Impl::RoundedRect(const FastFillTarget& target, uint32_t colour, int x, int y, int w, int h,
                                 uint8_t radius, float borderWidth, uint32_t borderColour) {
    const bool border = borderWidth > 0.0f;
    if (radius == 0 && !border) return Rect(target, colour, x, y, w, h);
    // Sharp bordered rectangles are rare in the views: Cairo draws them.
    if (radius == 0) return false;
    const int rw = std::max(w, 0), rh = std::max(h, 0);
    // A border around nothing is a line; Cairo draws that.
    if (rw == 0 || rh == 0) return !border;
    const PathPoint corners[4] = {{x, y}, {x + rw, y}, {x + rw, y + rh}, {x, y + rh}};
    Shape& shape = Fresh();
    shape.antialias = true;
    shape.rectangle = true;
    shape.radius = std::min({static_cast<double>(radius), rw / 2.0, rh / 2.0});
    // Without its corners the shape would be drawn from whatever the last one left: Cairo draws it.
    if (!rightAngledCorners(corners, 4, 0.0, shape.corners)) return false;
    if (border) {
        shape.border = true;
        shape.halfWidth = borderWidth / 2.0;
        const double shift = static_cast<int>(borderWidth) % 2 == 1 ? 0.5 : 0.0;
        shape.borderShift = {shift, shift};
        if (!rectangleBorderCorners(corners, shape.radius, shape.halfWidth, shape.borderCorners)) return false;
    }
    return Draw(target, shape, colour, borderColour);
}

bool FastFill::Impl::Path(const FastFillTarget& target, uint32_t colour, const PathPoint* points, size_t count,
                          uint8_t radius) {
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
    return Draw(target, shape, colour, 0);
}

bool FastFill::Impl::Draw(const FastFillTarget& target, const Shape& shape, uint32_t colour, uint32_t borderColour) {
    if (toFixed(shape.radius * target.scale) > kMaxRadius) return false;
    if (toFixed(shape.halfWidth * target.scale) >= kMaxOffset) return false;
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
        if (shape.rectangle) {
            RoundedRectRows(target, shape, false, colour);
        } else {
            FillOutline(target, shape);
            Composite(colour);
        }
    }
    if (shape.border && borderColour != 0) RoundedRectRows(target, shape, true, borderColour);
    return true;
}

// Outlines.

void FastFill::Impl::FillOutline(const FastFillTarget& target, const Shape& shape) {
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
    for (const Corner& c : corners) {
        AddArc((c.p + (c.a + c.b) * shape.radius) * s, c, shape.radius * s, last, true);
    }
    AddLine(last, first, 1.0f);
}

}  // namespace wqz_nimbrel
