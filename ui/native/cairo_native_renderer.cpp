/*
 * Draws each frame into an off-screen ARGB32 Cairo surface that only grows, at the scale given to
 * PreparePaint, and EndFrame hands its pixels to the paint target. The order within a frame is
 * PreparePaint, BeginFrame, drawing calls with nested clip pushes and pops, then EndFrame.
 * BeginFrame resets the clip depth and the transform. Antialiasing is off for shapes and text, and
 * pen widths are rounded to whole units. Text measurement uses throwaway 1×1 contexts, so it works
 * outside a frame.
 */
#include "ui/native/cairo_native_renderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/text_convert.h"

namespace wqz_nimbrel {

namespace {

void setColour(cairo_t* cr, uint32_t colour) {
    // From the low byte up, the bytes are red, green, blue and alpha; for example, 0x80FF0000 is
    // blue at about half opacity.
    cairo_set_source_rgba(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                          ((colour >> 16) & 0xFF) / 255.0, (colour >> 24) / 255.0);
}

// Pen and border widths are whole pixels of at least one: 0.4 draws one, 2.6 draws three.
int penWidth(float width) { return std::max(1, static_cast<int>(width + 0.5f)); }

cairo_t* newContext(cairo_surface_t* surface) {
    cairo_t* cr = cairo_create(surface);
    // Antialiasing off for shapes and glyphs, with full hinting, keeps edges on whole pixels.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    // The context keeps its own copy of the options, so they can be destroyed right away.
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    return cr;
}

// The fixed-pitch families that the themes and settings name, as installed here; fontconfig
// finds the others (and sends some of these to a proportional face).
std::string familyFor(const std::wstring& name) {
    std::string family = ws2sDisplay(name);
    std::string lower = family;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* mono : {"consolas", "courier new", "lucida console", "menlo"})
        if (lower == mono) return "DejaVu Sans Mono";
    return family;
}

void addPolygon(cairo_t* cr, const PathPoint* points, size_t count) {
    // Reads points[0] without a check; DrawPath makes sure there are at least three points.
    cairo_move_to(cr, points[0].x, points[0].y);
    for (size_t i = 1; i < count; ++i) cairo_line_to(cr, points[i].x, points[i].y);
    cairo_close_path(cr);
}

}  // namespace

NativeRenderer::NativeRenderer() = default;

NativeRenderer::~NativeRenderer() {
    if (memoryDC) cairo_destroy(memoryDC);
    if (bitmap) cairo_surface_destroy(bitmap);
}

bool NativeRenderer::PreparePaint(PaintTarget target, int width, int height, float newScale) {
    hdc = target;
    // A zero, negative, NaN or infinite scale falls back to 1.
    scale = (newScale > 0.0f && std::isfinite(newScale)) ? newScale : 1.0f;
    // Beyond Cairo's limit creation fails in BeginFrame; keep the conversion defined.
    pixelWidth = static_cast<int>(std::clamp(std::ceil(width * scale), -1.0f, 1e9f));
    pixelHeight = static_cast<int>(std::clamp(std::ceil(height * scale), -1.0f, 1e9f));
    return true;
}

int NativeRenderer::GetSurfaceWidth() const { return bitmap ? cairo_image_surface_get_width(bitmap) : 0; }

int NativeRenderer::GetSurfaceHeight() const { return bitmap ? cairo_image_surface_get_height(bitmap) : 0; }

bool NativeRenderer::BeginFrame() {
    if (!hdc || pixelWidth <= 0 || pixelHeight <= 0) return false;
    if (!bitmap || GetSurfaceWidth() < pixelWidth || GetSurfaceHeight() < pixelHeight) {
        // Grown in each direction separately, so a paint that is wider but lower than the last
        // keeps the height it already had.
        int w = std::max(pixelWidth, GetSurfaceWidth());
        int h = std::max(pixelHeight, GetSurfaceHeight());
        // The surface is replaced only when this frame does not fit in it, so it never shrinks.
        cairo_surface_t* grown = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        if (cairo_surface_status(grown) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(grown);
            return false;
        }
        cairo_t* cr = newContext(grown);
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            cairo_destroy(cr);
            cairo_surface_destroy(grown);
            return false;
        }
        // The old context and surface are freed only after the new pair is known to work, so a
        // failed growth keeps the previous buffer.
        if (memoryDC) cairo_destroy(memoryDC);
        if (bitmap) cairo_surface_destroy(bitmap);
        memoryDC = cr;
        bitmap = grown;
        // The saves on the old context went with it, so the depth starts over.
        clipDepth = 0;
    }
    while (clipDepth > 0) PopClipRect();
    cairo_identity_matrix(memoryDC);
    // Drawing calls work in logical units; this scale turns them into device pixels.
    cairo_scale(memoryDC, scale, scale);
    return true;
}

bool NativeRenderer::EndFrame() {
    if (!hdc) return true;
    if (!memoryDC || pixelWidth <= 0 || pixelHeight <= 0) return true;
    cairo_identity_matrix(memoryDC);
    // The flush makes pending drawing visible in the raw data before the target reads it.
    cairo_surface_flush(bitmap);
    FrameImage frame;
    frame.pixels = cairo_image_surface_get_data(bitmap);
    // After an earlier, bigger frame the surface can be larger; only the part this frame covers is
    // presented, using the surface's full row stride.
    frame.width = std::min(pixelWidth, GetSurfaceWidth());
    frame.height = std::min(pixelHeight, GetSurfaceHeight());
    frame.stride = cairo_image_surface_get_stride(bitmap);
    frame.scale = scale;
    if (frame.pixels) hdc->Present(frame);
    return true;
}

void NativeRenderer::PushClipRect(int x, int y, int w, int h) {
    if (!memoryDC) return;
    cairo_save(memoryDC);
    // Clip rectangles are in logical units, because the scale set in BeginFrame applies to them.
    cairo_rectangle(memoryDC, x, y, w, h);
    cairo_clip(memoryDC);
    ++clipDepth;
}

void NativeRenderer::PopClipRect() {
    if (!memoryDC || clipDepth == 0) return;
    cairo_restore(memoryDC);
    --clipDepth;
}

bool NativeRenderer::DrawRect(uint32_t colour, int x, int y, int w, int h) {
    cairo_t* cr = Target();
    if (!cr) return false;
    // Only left and top are clamped to zero; for example, x -5 with w 20 fills 0 to 15. Right and
    // bottom are left to the surface edge.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = x + w, bottom = y + h;
    if (right <= left || bottom <= top) return true;
    setColour(cr, colour);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_fill(cr);
    return true;
}

bool NativeRenderer::DrawRoundedRect(uint32_t colour, int x, int y, int w, int h, uint8_t, float borderWidth,
                                     uint32_t borderColour) {
    if (!Target()) return false;
    // Corners stay square, because the radius parameter has no name and is never read. The border
    // is four filled strips drawn over the fill; for example, a border of 1.6 gives strips 2 units
    // wide.
    DrawRect(colour, x, y, w, h);
    if (borderWidth > 0.0f) {
        const int b = penWidth(borderWidth);
        DrawRect(borderColour, x, y, w, b);
        DrawRect(borderColour, x, y + h - b, w, b);
        DrawRect(borderColour, x, y, b, h);
        DrawRect(borderColour, x + w - b, y, b, h);
    }
    return true;
}

bool NativeRenderer::DrawPath(uint32_t colour, const PathPoint* points, size_t count, uint8_t, float borderWidth,
                              uint32_t borderColour) {
    cairo_t* cr = Target();
    if (!cr || !points || count < 3) return false;
    addPolygon(cr, points, count);
    setColour(cr, colour);
    cairo_fill(cr);
    if (borderWidth > 0.0f) {
        // The path is built again because cairo_fill consumes it.
        addPolygon(cr, points, count);
        setColour(cr, borderColour);
        cairo_set_line_width(cr, penWidth(borderWidth));
        cairo_stroke(cr);
    }
    return true;
}

bool NativeRenderer::DrawLine(uint32_t colour, int x1, int y1, int x2, int y2, float width) {
    cairo_t* cr = Target();
    if (!cr) return false;
    setColour(cr, colour);
    cairo_set_line_width(cr, penWidth(width));
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
    return true;
}

void NativeRenderer::SelectFont(cairo_t* cr, const std::wstring& fontName, uint8_t fontSize) const {
    // A size of 0 means defaultFontSize.
    const uint8_t points = fontSize ? fontSize : defaultFontSize;
    // The bold flag of the callers is ignored: the plain renderer has one weight.
    cairo_select_font_face(cr, familyFor(fontName).c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // The pixel size is rounded to a whole number; for example, 13.33 from PointsToPixels gives a
    // 13-pixel font.
    cairo_set_font_size(cr, static_cast<double>(std::lroundf(PointsToPixels(points))));
}

bool NativeRenderer::DrawTextW(const std::wstring& text, uint32_t colour, int x, int y, const std::wstring& fontName,
                               uint8_t fontSize, bool) {
    cairo_t* cr = Target();
    if (!cr) return false;
    SelectFont(cr, fontName, fontSize);
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    setColour(cr, colour);
    // (x, y) is the top of the line; Cairo places text on its baseline.
    cairo_move_to(cr, x, y + extents.ascent);
    // Always valid UTF-8: an invalid string would put the context in an error state for good.
    cairo_show_text(cr, ws2sDisplay(text).c_str());
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

double NativeRenderer::MeasureAdvance(const std::wstring& text, const std::wstring& fontName,
                                      uint8_t fontSize) const {
    // A context of its own, unscaled, as for a measurement outside any paint.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = newContext(scratch);
    SelectFont(cr, fontName, fontSize);
    cairo_text_extents_t extents{};
    cairo_text_extents(cr, ws2sDisplay(text).c_str(), &extents);
    // A context in an error state measures as zero width.
    double advance = cairo_status(cr) == CAIRO_STATUS_SUCCESS ? extents.x_advance : 0.0;
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return advance;
}

int NativeRenderer::GetTextWidth(const std::wstring& text, const std::wstring& fontName, uint8_t fontSize, bool) {
    return static_cast<int>(std::lround(MeasureAdvance(text, fontName, fontSize)));
}

float NativeRenderer::GetTextWidthF(const std::wstring& text, const std::wstring& fontName, uint8_t fontSize,
                                    bool bold) {
    // It goes through GetTextWidth, so the float result is always a whole number.
    return static_cast<float>(GetTextWidth(text, fontName, fontSize, bold));
}

int NativeRenderer::GetTextHeight(const std::wstring&, const std::wstring& fontName, uint8_t fontSize) {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = newContext(scratch);
    SelectFont(cr, fontName, fontSize);
    cairo_font_extents_t extents{};
    cairo_font_extents(cr, &extents);
    // The height is the font's ascent plus descent, the same for any text, so the text argument
    // has no effect.
    int height = static_cast<int>(std::lround(extents.ascent + extents.descent));
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return height;
}

}  // namespace wqz_nimbrel
