/*
 * Captures part of the screen or one window by running the import command into a PNG file, then
 * loads that file as a Cairo image surface to read pixels from. Both constructors go through Load
 * and differ only in import's arguments and in the origin x0, y0, which At subtracts. So At takes
 * screen coordinates for a cropped shot and window coordinates for a window shot. A failed capture
 * leaves an error surface; Valid reports it, and Width, Height and At then act as if the shot were
 * empty.
 */
#include "tests/support/cairo_screen_shot.h"

#include <cairo.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "tests/support/gui_process.h"

namespace gui {

// The comparison is strict: with tolerance 40, a channel of 240 against 200 differs by exactly 40
// and fails.
bool Near(Pixel p, int r, int g, int b, int tolerance) {
    return std::abs(p.r - r) < tolerance && std::abs(p.g - g) < tolerance && std::abs(p.b - b) < tolerance;
}

ScreenShot::ScreenShot(int x, int y, int w, int h, const std::string& keepAs) : x0(x), y0(y) {
    Load({"-window", "root", "-crop",
          std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y)},
         keepAs);
}

ScreenShot::ScreenShot(unsigned long xid, const std::string& keepAs) {
    Load({"-window", std::to_string(xid)}, keepAs);
}

void ScreenShot::Load(const std::vector<std::string>& importArgs, const std::string& keepAs) {
    // The process id keeps concurrent test processes from sharing a file; that file is removed
    // once loaded unless keepAs asked to keep it.
    const std::string path = keepAs.empty() ? "/tmp/nimbrel_shot_" + std::to_string(getpid()) + ".png" : keepAs;
    std::vector<std::string> command{"import"};
    command.insert(command.end(), importArgs.begin(), importArgs.end());
    command.push_back(path);
    Run(command);
    // Cairo returns an error surface rather than null when the file is missing or unreadable, so
    // Valid and the destructor work either way.
    surface = cairo_image_surface_create_from_png(path.c_str());
    if (keepAs.empty()) unlink(path.c_str());
    // Cairo requires a flush before its pixel data is read directly, as At does.
    if (Valid()) cairo_surface_flush(surface);
}

bool ScreenShot::Valid() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
int ScreenShot::Width() const { return Valid() ? cairo_image_surface_get_width(surface) : 0; }
int ScreenShot::Height() const { return Valid() ? cairo_image_surface_get_height(surface) : 0; }

ScreenShot::~ScreenShot() { cairo_surface_destroy(surface); }

Pixel ScreenShot::At(int x, int y) const {
    x -= x0;
    y -= y0;
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return {};
    // Rows are addressed through the stride because Cairo may pad each row beyond width times four
    // bytes.
    const auto* row = cairo_image_surface_get_data(surface) + size_t(y) * cairo_image_surface_get_stride(surface);
    // Image surfaces hold native-endian 32-bit words with red in bits 16 to 23, green in 8 to 15
    // and blue in 0 to 7.
    const uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
    return {int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)};
}

// The shot's origin is (x, y) itself, so At reads its only pixel at offset 0, 0.
Pixel ScreenPixel(int x, int y) { return ScreenShot(x, y, 1, 1).At(x, y); }

}  // namespace gui
