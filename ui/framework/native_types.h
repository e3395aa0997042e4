// Opaque handles that the portable UI code passes through to the window layer, and the hand-over
// of a finished frame from a renderer to whoever shows it.
#pragma once

#include <cstdint>

namespace wqz_nimbrel {

// The native window (the GTK widget on this platform); never dereferenced by portable code.
using NativeWindowHandle = void*;

// A finished frame: premultiplied ARGB32 pixels in native byte order (blue, green, red, alpha in
// memory on little-endian machines), `stride` bytes per row, `scale` pixels per content unit.
// Valid only during IPaintTarget::Present.
struct FrameImage {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    float scale = 1.0f;
    // The renderer's own surface object when it has one (a cairo_surface_t* for CairoRenderer),
    // so a presenter of the same library can keep a reference instead of copying the pixels.
    void* nativeSurface = nullptr;
};

// Where a renderer presents its frames: the window's paint target.
class IPaintTarget {
public:
    virtual ~IPaintTarget() = default;
    virtual bool Present(const FrameImage& frame) = 0;
};

// The paint target of the paint in progress, or null.
using PaintTarget = IPaintTarget*;

}  // namespace wqz_nimbrel
