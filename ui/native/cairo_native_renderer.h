// The plain renderer: Cairo's basic drawing calls into an off-screen surface that is copied to
// the window's paint target at the end of a paint. Simpler than CairoRenderer on purpose: no
// anti-aliasing, square corners, text never bold and drawn in the requested family only, and no
// clear at the start of a paint (callers paint every pixel). The surface grows with the paint
// size and never shrinks. Nothing in the program creates one; it is the plain alternative.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

#include "ui/framework/native_types.h"
#include "ui/framework/renderer.h"

namespace wqz_nimbrel {

class NativeRenderer : public IRenderer {
public:
    NativeRenderer();
    ~NativeRenderer() override;
    NativeRenderer(const NativeRenderer&) = delete;
    NativeRenderer& operator=(const NativeRenderer&) = delete;

    // Stores the paint target and the scale; the paint is ceil(width x scale) by
    // ceil(height x scale) pixels.
    bool PreparePaint(PaintTarget hdc, int width, int height, float scale);

    bool DrawTextW(const std::wstring& text, uint32_t colour, int x, int y, const std::wstring& fontName,
                   uint8_t fontSize, bool bold) override;
    int GetTextWidth(const std::wstring& text, const std::wstring& fontName, uint8_t fontSize, bool bold) override;
    float GetTextWidthF(const std::wstring& text, const std::wstring& fontName, uint8_t fontSize,
                        bool bold) override;
    int GetTextHeight(const std::wstring& text, const std::wstring& fontName, uint8_t fontSize) override;
    bool DrawRect(uint32_t colour, int x, int y, int w, int h) override;
    bool DrawRoundedRect(uint32_t colour, int x, int y, int w, int h, uint8_t radius, float borderWidth,
                         uint32_t borderColour) override;
    bool DrawPath(uint32_t colour, const PathPoint* points, size_t count, uint8_t radius, float borderWidth,
                  uint32_t borderColour) override;
    bool DrawLine(uint32_t colour, int x1, int y1, int x2, int y2, float width) override;
    void SetDefaultFontSize(uint8_t points) override { defaultFontSize = points; }
    // Creates or grows the surface; the previous paint's pixels stay.
    bool BeginFrame() override;
    // Copies the paint's pixel area to the paint target.
    bool EndFrame() override;
    void PushClipRect(int x, int y, int w, int h) override;
    void PopClipRect() override;

    // The off-screen surface's size (0 before the first paint).
    int GetSurfaceWidth() const;
    int GetSurfaceHeight() const;
    int GetPixelWidth() const { return pixelWidth; }
    int GetPixelHeight() const { return pixelHeight; }

private:
    // The context that drawing goes to: the surface's when it exists, else none.
    cairo_t* Target() const { return memoryDC; }
    // Selects the face and pixel size of a text call on `cr`.
    void SelectFont(cairo_t* cr, const std::wstring& fontName, uint8_t fontSize) const;
    double MeasureAdvance(const std::wstring& text, const std::wstring& fontName, uint8_t fontSize) const;

    uint8_t defaultFontSize = 10;
    PaintTarget hdc = nullptr;
    cairo_t* memoryDC = nullptr;
    cairo_surface_t* bitmap = nullptr;
    int pixelWidth = 0;
    int pixelHeight = 0;
    float scale = 1.0f;
    int clipDepth = 0;
};

}  // namespace wqz_nimbrel
