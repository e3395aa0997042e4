// Screenshots of the X server's screen, taken with import and read back as pixels: the pixel
// probes of the GUI tests.
#pragma once

#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace gui {

struct Pixel {
    int r = -1, g = -1, b = -1;
};

// True when every channel is within `tolerance` of the colour.
bool Near(Pixel p, int r, int g, int b, int tolerance = 40);

class ScreenShot {
public:
    // The rectangle of w by h device pixels at (x, y); kept as the PNG file `keepAs` when given.
    ScreenShot(int x, int y, int w, int h, const std::string& keepAs = "");
    // One window (an X window id), in its own pixel coordinates.
    explicit ScreenShot(unsigned long xid, const std::string& keepAs = "");
    ~ScreenShot();
    ScreenShot(const ScreenShot&) = delete;
    ScreenShot& operator=(const ScreenShot&) = delete;

    // The pixel at (x, y) of the screen; all -1 outside the shot or when it failed.
    Pixel At(int x, int y) const;
    bool Valid() const;
    int Width() const;
    int Height() const;

private:
    void Load(const std::vector<std::string>& importArgs, const std::string& keepAs);

    int x0 = 0, y0 = 0;
    cairo_surface_t* surface;
};

// One pixel of the screen, device coordinates.
Pixel ScreenPixel(int x, int y);

}  // namespace gui
