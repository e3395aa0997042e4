// The drawing interface through which everything on screen is drawn, in content units and in the
// program's colour format 0xAABBGGRR (red in the low byte, alpha in the high byte).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/framework/native_types.h"

namespace wqz_nimbrel {

// One corner of a DrawPath polygon.
struct PathPoint {
    int32_t x = 0;
    int32_t y = 0;
};

class IRenderer {
public:
    virtual ~IRenderer() = default;

    // One line of text; (x, y) is the top left of the line; fontSize in points, 0 = the default.
    virtual bool DrawTextW(const std::wstring& text, uint32_t colour, int x, int y,
                           const std::wstring& fontName, uint8_t fontSize, bool bold) = 0;
    virtual int GetTextWidth(const std::wstring& text, const std::wstring& fontName, uint8_t fontSize,
                             bool bold) = 0;
    virtual float GetTextWidthF(const std::wstring& text, const std::wstring& fontName, uint8_t fontSize,
                                bool bold) = 0;
    // Line height of the font; the text is not used.
    virtual int GetTextHeight(const std::wstring& text, const std::wstring& fontName, uint8_t fontSize) = 0;
    virtual bool DrawRect(uint32_t colour, int x, int y, int w, int h) = 0;
    virtual bool DrawRoundedRect(uint32_t colour, int x, int y, int w, int h, uint8_t radius, float borderWidth,
                                 uint32_t borderColour) = 0;
    // A filled closed polygon with corners rounded by `radius`; fewer than 3 points are refused.
    virtual bool DrawPath(uint32_t colour, const PathPoint* points, size_t count, uint8_t radius,
                          float borderWidth, uint32_t borderColour) = 0;
    virtual bool DrawLine(uint32_t colour, int x1, int y1, int x2, int y2, float width) = 0;
    virtual void SetDefaultFontSize(uint8_t points) = 0;
    virtual bool BeginFrame() = 0;
    virtual bool EndFrame() = 0;
    // Intersects the clip with a rectangle; nests.
    virtual void PushClipRect(int x, int y, int w, int h) = 0;
    virtual void PopClipRect() = 0;

    static uint32_t GetColorFromRGB(uint8_t r, uint8_t g, uint8_t b);
    static uint32_t GetColorFromRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    static uint32_t SwapBGR(uint32_t colour);
    static uint32_t GetColorFromHEX(const std::wstring& text);
    static float PointsToPixels(float points);
    static float GetTextScaleFactor();
};

// A renderer that draws into a raster surface of its own: the root control sizes it before every
// paint and tells it where to present the finished frame.
class ISurfaceRenderer : public IRenderer {
public:
    // Sets up a surface of ceil(width x s) by ceil(height x s) pixels, s = dpiScale x contentScale,
    // keeping the current one when neither size nor scale changed. False when no surface exists.
    virtual bool Initialize(NativeWindowHandle hwnd, int width, int height, float dpiScale,
                            float contentScale) = 0;
    // Where EndFrame presents the finished frame; null presents nowhere.
    virtual bool PreparePaint(PaintTarget target) = 0;
};

}  // namespace wqz_nimbrel
