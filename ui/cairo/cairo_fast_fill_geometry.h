// Internals shared by the files of FastFill (ui/cairo_fast_fill*.cpp): point arithmetic, Cairo's
// fixed point, and the line scan at the heart of the rasteriser.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "ui/cairo/cairo_fast_fill.h"

namespace wqz_nimbrel::fast_fill {

using Point = FastFill::Point;
using Corner = FastFill::Corner;

// Past this many device pixels from the origin Cairo's own fixed-point coordinates run out;
// such shapes are left to Cairo.
constexpr double kMaxDevice = 4.0e6;

// The largest corner radius and border offset, in device pixels x 256, that the arc cache's
// keys hold; shapes beyond them are left to Cairo.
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

// +1 when the corner's centre lies right of the travel direction (screen coordinates), -1 when
// left: the side a positive offset moves away from.
inline double side(const Corner& c) { return c.a.x * c.b.y - c.a.y * c.b.x > 0.0 ? 1.0 : -1.0; }

}  // namespace wqz_nimbrel::fast_fill

namespace wqz_nimbrel {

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

}  // namespace wqz_nimbrel
