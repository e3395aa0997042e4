#include "tests/support/cairo_screen_shot.h"

#include <cairo.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "tests/support/gui_process.h"

namespace gui {

bool Near(Pixel p, int r, int g, int b, int tolerance) {
    return std::abs(p.r - r) < tolerance && std::abs(p.g - g) < tolerance && std::abs(p.b - b) < tolerance;
}

ScreenShot::ScreenShot(int x, int y, int w, int h, const std::string& keepAs) : x0(x), y0(y) {
    const std::string path = keepAs.empty() ? "/tmp/nimbrel_shot_" + std::to_string(getpid()) + ".png" : keepAs;
    Run({"import", "-window", "root", "-crop",
         std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y), path});
    surface = cairo_image_surface_create_from_png(path.c_str());
    if (keepAs.empty()) unlink(path.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) cairo_surface_flush(surface);
}

ScreenShot::~ScreenShot() { cairo_surface_destroy(surface); }

Pixel ScreenShot::At(int x, int y) const {
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return {};
    x -= x0;
    y -= y0;
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) || y >= cairo_image_surface_get_height(surface))
        return {};
    const auto* row = cairo_image_surface_get_data(surface) + size_t(y) * cairo_image_surface_get_stride(surface);
    const uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
    return {int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)};
}

Pixel ScreenPixel(int x, int y) { return ScreenShot(x, y, 1, 1).At(x, y); }

}  // namespace gui
