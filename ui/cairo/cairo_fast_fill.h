// Fast drawing of the shapes that the views draw by the hundred: rectangles, rounded rectangles
// with an optional border, and polygons of axis-aligned edges with rounded corners, blended
// straight into the pixels of Cairo's ARGB32 image surface. Cairo sets up a mask and a
// compositing pass for every such shape, which costs more than blending the pixels; here the
// coverage of each pixel is the exact area of the shape inside it, blended in runs. The
// geometry is CairoRenderer's, with corner arcs flattened as Cairo flattens them, and so are
// the anti-aliasing rule and the border's half-unit shift.
// A shape this class does not draw the way Cairo would is refused before anything is drawn,
// and the renderer draws it with Cairo. The workings are in cairo_fast_fill_impl.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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

// Not copyable (it owns its workings).
class FastFill {
public:
    FastFill();
    ~FastFill();

    // Colours are premultiplied ARGB32 pixels; coordinates are content units. Each call returns
    // false, having drawn nothing, when the shape is not one it draws.
    bool Rect(const FastFillTarget& target, uint32_t colour, int x, int y, int w, int h);
    bool RoundedRect(const FastFillTarget& target, uint32_t colour, int x, int y, int w, int h, uint8_t radius,
                     float borderWidth, uint32_t borderColour);
    // Fills only: a bordered polygon is left to Cairo.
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

    class Impl;  // cairo_fast_fill_impl.h

private:
    std::unique_ptr<Impl> impl;
};

}  // namespace wqz_nimbrel
