// The renderer in use: draws with Cairo into an ARGB32 image surface of the control's size times
// the DPI scale times the content scale, scaled so that callers draw in content units, and hands
// each finished frame to the window's paint target. Text is drawn as cached glyph runs; fonts
// come from Pango and fontconfig (see CairoFonts). Rectangles and the rounded shapes of the views
// are blended straight into the surface's pixels (see FastFill); other shapes go through Cairo.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <cairo.h>

#include "ui/cairo/cairo_fonts.h"
#include "ui/framework/renderer.h"

namespace wqz_nimbrel {

class FastFill;
struct FastFillTarget;
struct PixelBox;

class CairoRenderer : public ISurfaceRenderer {
public:
    using FontRun = CairoFonts::FontRun;

    CairoRenderer();
    ~CairoRenderer() override;
    CairoRenderer(const CairoRenderer&) = delete;
    CairoRenderer& operator=(const CairoRenderer&) = delete;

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
    // Clears the whole surface to opaque white and drops clips left over from the last frame.
    bool BeginFrame() override;
    // Presents the frame to the paint target given to PreparePaint, when there is one.
    bool EndFrame() override;
    void PushClipRect(int x, int y, int w, int h) override;
    void PopClipRect() override;

    bool Initialize(NativeWindowHandle hwnd, int width, int height, float dpiScale, float contentScale) override;
    bool PreparePaint(PaintTarget target) override;
    // Replaces the surface by an unscaled one of this pixel size (drawing in pixels).
    void Resize(int pixelWidth, int pixelHeight);

    // The current surface, or an empty image (null pixels) when there is none.
    FrameImage GetFrame();
    // Writes the current surface as a PNG file, replacing the file whole (core/text_file_io.h).
    bool WriteToPng(const std::string& path);

    int GetPixelWidth() const { return pixelWidth; }
    int GetPixelHeight() const { return pixelHeight; }
    float GetScale() const { return scale; }

    // The font machinery, exposed for tests and tools.
    const CairoFonts::Typeface* GetOrCreateTypeface(const std::wstring& family, bool bold) {
        return fonts.GetOrCreateTypeface(family, bold);
    }
    std::vector<FontRun> BuildFontRuns(const std::wstring& text, const CairoFonts::Typeface* base) {
        return fonts.BuildFontRuns(text, base);
    }

    // A colour 0xAABBGGRR as the premultiplied ARGB32 pixel value Cairo stores.
    static uint32_t ControlColorToPixel(uint32_t colour);

    // Off: every shape is drawn by Cairo, to compare with. On by default.
    void SetFastFill(bool on) { fastFillOn = on; }

private:
    bool CreateSurface(int width, int height, float newScale);
    void DropSurface();
    CairoFonts::Font* FontOf(const std::wstring& family, uint8_t sizePoints, bool bold);
    static void Border(cairo_t* cr, float borderWidth, uint32_t borderColour, bool antialias);
    // The canvas for drawing with Cairo. Every Cairo drawing call takes it from here: the glyphs
    // that text calls queued and the pixels written directly come first, so the order of
    // drawing is kept whatever draws next.
    cairo_t* Canvas();
    // Direct drawing into the pixels, after the queued glyphs: entering it flushes Cairo's
    // pending work on the surface, leaving it (EndDirect) tells Cairo which pixels changed.
    bool FastTarget(FastFillTarget& target);
    void EndDirect();
    // Draws the glyphs that text calls have queued. Consecutive text calls in one colour and
    // face share one cairo_show_glyphs.
    void FlushText();
    // Everything drawn so far is in the surface's pixels, for reading them.
    void Settle();

    cairo_surface_t* surface = nullptr;
    cairo_t* canvas = nullptr;
    uint8_t defaultFontSize = 10;
    int pixelWidth = 0;
    int pixelHeight = 0;
    CairoFonts fonts;
    NativeWindowHandle hwnd = nullptr;
    PaintTarget hdc = nullptr;
    float scale = 1.0f;
    int clipDepth = 0;
    std::vector<cairo_glyph_t> glyphBuffer;  // queued glyphs, all in pendingFace and pendingColour
    cairo_scaled_font_t* pendingFace = nullptr;
    uint32_t pendingColour = 0;
    std::unique_ptr<FastFill> fastFill;
    bool fastFillOn = true;
    bool direct = false;                // pixels were written since Cairo last drew
    std::vector<PixelBox> clipBoxes;    // the clip in device pixels after each PushClipRect
};

}  // namespace wqz_nimbrel
