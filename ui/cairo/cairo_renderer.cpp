/*
 * Renders frames into a Cairo ARGB32 image surface sized in device pixels, with the canvas scaled
 * so callers draw in content units. Fills go first to FastFill, which writes pixels directly
 * through FastTarget; Cairo drawing uses Canvas. Switching between the two hands the surface over
 * with Cairo's flush and mark-dirty calls. Text is queued as glyphs in glyphBuffer and drawn in
 * batches by FlushText whenever the face or colour changes, before any other drawing, clip change
 * or readback, so painting order is kept. Clips are mirrored as Cairo save/restore levels and as
 * pixel boxes for FastFill. Frames are handed to the paint target or encoded as PNG.
 */
#include "ui/cairo/cairo_renderer.h"

#include <algorithm>
#include <cmath>

#include "core/text_file_io.h"
#include "ui/cairo/cairo_fast_fill.h"

namespace wqz_nimbrel {

namespace {

// Colours are read with red in the lowest byte, then green, then blue, and alpha in the top byte.
void setColour(cairo_t* cr, uint32_t colour) {
    cairo_set_source_rgba(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                          ((colour >> 16) & 0xFF) / 255.0, (colour >> 24) / 255.0);
}

void addRoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
    // The radius is limited to half the width and height so opposite corners cannot overlap; zero
    // or negative becomes a plain rectangle.
    double r = std::min({radius, w / 2.0, h / 2.0});
    if (r <= 0.0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    const double quarter = M_PI / 2.0;
    // The four quarter arcs run clockwise on screen from the top-right corner, and cairo_arc joins
    // them with straight edges.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -quarter, 0.0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0.0, quarter);
    cairo_arc(cr, x + r, y + h - r, r, quarter, 2 * quarter);
    cairo_arc(cr, x + r, y + r, r, 2 * quarter, 3 * quarter);
    cairo_close_path(cr);
}

// Continues the path from its current point towards (x1, y1) with an arc of `radius` tangent to
// both the line to (x1, y1) and the line from there to (x2, y2); a straight line when the three
// points leave no corner to round.
void arcTo(cairo_t* cr, double x1, double y1, double x2, double y2, double radius) {
    double x0, y0;
    cairo_get_current_point(cr, &x0, &y0);
    double ax = x0 - x1, ay = y0 - y1;  // towards the previous point
    double bx = x2 - x1, by = y2 - y1;  // towards the next point
    double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    double cross = ax * by - ay * bx;
    // A missing edge, a non-positive radius, or nearly parallel edges (cross product below a
    // relative 1e-9) leave no arc to draw, so the corner is kept sharp.
    if (la == 0.0 || lb == 0.0 || radius <= 0.0 || std::fabs(cross) < 1e-9 * la * lb) {
        cairo_line_to(cr, x1, y1);
        return;
    }
    ax /= la;
    ay /= la;
    bx /= lb;
    by /= lb;
    double cosine = std::clamp(ax * bx + ay * by, -1.0, 1.0);
    double half = std::acos(cosine) / 2.0;  // half the angle between the two edges
    // For a right-angled corner, half is 45°, so each tangent point lies one radius from the
    // corner, and the centre lies radius/sin 45° ≈ 1.414 radii along the bisector.
    double along = radius / std::tan(half);   // corner to each tangent point
    double tx1 = x1 + ax * along, ty1 = y1 + ay * along;
    double tx2 = x1 + bx * along, ty2 = y1 + by * along;
    // The sum of the two unit vectors points along the bisector of the corner, and the circle's
    // centre lies on it.
    double mx = ax + bx, my = ay + by;
    double lm = std::hypot(mx, my);
    double toCentre = radius / std::sin(half);
    double cx = x1 + mx / lm * toCentre, cy = y1 + my / lm * toCentre;
    double start = std::atan2(ty1 - cy, tx1 - cx);
    double end = std::atan2(ty2 - cy, tx2 - cx);
    cairo_line_to(cr, tx1, ty1);
    // Turning clockwise on screen (y down) the arc runs with increasing angles.
    if (cross < 0.0) {
        cairo_arc(cr, cx, cy, radius, start, end);
    } else {
        cairo_arc_negative(cr, cx, cy, radius, start, end);
    }
}

void addPath(cairo_t* cr, const PathPoint* points, size_t count, uint8_t radius) {
    // The caller guarantees at least three points.
    if (radius == 0) {
        cairo_move_to(cr, points[0].x, points[0].y);
        for (size_t i = 1; i < count; ++i) cairo_line_to(cr, points[i].x, points[i].y);
        cairo_close_path(cr);
        return;
    }
    const PathPoint& first = points[0];
    const PathPoint& last = points[count - 1];
    // The rounded path starts halfway along the closing edge, so the first corner is approached
    // along a straight edge like every other corner.
    cairo_move_to(cr, (first.x + last.x) / 2.0, (first.y + last.y) / 2.0);
    for (size_t i = 0; i < count; ++i) {
        const PathPoint& corner = points[i];
        const PathPoint& next = points[(i + 1) % count];
        arcTo(cr, corner.x, corner.y, next.x, next.y, radius);
    }
    cairo_close_path(cr);
}

// cairo_surface_write_to_png_stream calls this repeatedly with successive chunks, so the PNG
// accumulates in the string passed as closure.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

CairoRenderer::CairoRenderer() : fastFill(std::make_unique<FastFill>()) {}

CairoRenderer::~CairoRenderer() { DropSurface(); }

// The result is premultiplied with red moved to bits 16 to 23 and blue to the low byte, to match
// the surface's pixel words.
uint32_t CairoRenderer::ControlColorToPixel(uint32_t colour) {
    const double alpha = (colour >> 24) / 255.0;
    auto channel = [&](uint32_t c) {
        // For example, alpha 0x80 and red 0xFF give 255/255 × 128/255 × 65535 + 0.5 = 32896.5,
        // which truncates to 32896; shifted right by 8 that is 128, so 0x800000FF becomes
        // 0x80800000.
        return (static_cast<uint32_t>(c / 255.0 * alpha * 65535.0 + 0.5) >> 8) & 0xFF;
    };
    return (colour & 0xFF000000u) | (channel(colour & 0xFF) << 16) | (channel((colour >> 8) & 0xFF) << 8) |
           channel((colour >> 16) & 0xFF);
}

// Surface.

void CairoRenderer::DropSurface() {
    // Queued glyphs and pending fast fills are discarded, not drawn, because their surface is
    // going away.
    glyphBuffer.clear();
    direct = false;
    fastFill->Discard();
    clipBoxes.clear();
    pendingFace = nullptr;
    if (canvas) cairo_destroy(canvas);
    if (surface) cairo_surface_destroy(surface);
    canvas = nullptr;
    surface = nullptr;
    pixelWidth = 0;
    pixelHeight = 0;
    clipDepth = 0;
}

bool CairoRenderer::CreateSurface(int width, int height, float newScale) {
    cairo_surface_t* created = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo returns an error surface rather than null on failure, so the status is what tells
    // success.
    if (cairo_surface_status(created) != CAIRO_STATUS_SUCCESS) {
        // Nothing of the old surface or its size may survive: later frames would be read or
        // presented with dimensions that no longer match any pixels.
        cairo_surface_destroy(created);
        DropSurface();
        return false;
    }
    cairo_t* cr = cairo_create(created);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        cairo_surface_destroy(created);
        DropSurface();
        return false;
    }
    // The old surface is only released once the new one is known to work.
    DropSurface();
    surface = created;
    canvas = cr;
    pixelWidth = width;
    pixelHeight = height;
    scale = newScale;
    // Drawing coordinates are in content units from here on; fonts are reloaded for the new scale.
    cairo_scale(canvas, scale, scale);
    fonts.SetScale(scale);
    return true;
}

bool CairoRenderer::Initialize(NativeWindowHandle window, int width, int height, float dpiScale,
                               float contentScale) {
    hwnd = window;
    float s = dpiScale * contentScale;
    // A zero, negative, NaN or infinite product falls back to scale 1.
    if (!(s > 0.0f) || !std::isfinite(s)) s = 1.0f;
    float w = static_cast<float>(std::max(width, 0));
    float h = static_cast<float>(std::max(height, 0));
    // Anything past Cairo's limit fails creation below; keep the float-to-int conversion defined.
    int pw = static_cast<int>(std::min(std::ceil(w * s), 1e9f));
    int ph = static_cast<int>(std::min(std::ceil(h * s), 1e9f));
    if (surface && pw == pixelWidth && ph == pixelHeight && s == scale) return true;
    return CreateSurface(pw, ph, s);
}

void CairoRenderer::Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Resize always uses scale 1, so a surface made at another scale is recreated even when the
    // size matches.
    if (surface && width == pixelWidth && height == pixelHeight && scale == 1.0f) return;
    CreateSurface(width, height, 1.0f);
}

bool CairoRenderer::PreparePaint(PaintTarget target) {
    hdc = target;
    return true;
}

bool CairoRenderer::FastTarget(FastFillTarget& target) {
    // Queued glyphs must reach the surface before direct pixel writes, or those writes would end
    // up beneath later glyphs.
    FlushText();
    if (!fastFillOn || !surface) return false;
    if (!direct) {
        // Cairo must finish its pending work before its pixel memory is written directly; `direct`
        // records that the surface is handed over.
        cairo_surface_flush(surface);
        direct = true;
    }
    target.pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    // The stride is converted from bytes to 32-bit pixels.
    target.stride = cairo_image_surface_get_stride(surface) / 4;
    // The innermost clip box applies, or the whole surface when no clip is pushed.
    target.clip = clipBoxes.empty() ? PixelBox{0, 0, pixelWidth, pixelHeight} : clipBoxes.back();
    target.scale = scale;
    return target.pixels != nullptr;
}

cairo_t* CairoRenderer::Canvas() {
    // Queued glyphs are drawn first and direct writes are returned to Cairo, so drawing through
    // the returned canvas lands in call order.
    FlushText();
    EndDirect();
    return canvas;
}

void CairoRenderer::EndDirect() {
    if (!direct) return;
    direct = false;
    // Only the box FastFill reports as changed is marked dirty, so Cairo rereads no more of the
    // surface than it must.
    const PixelBox changed = fastFill->Flush();
    if (!changed.empty())
        cairo_surface_mark_dirty_rectangle(surface, changed.x0, changed.y0, changed.x1 - changed.x0,
                                           changed.y1 - changed.y0);
}

void CairoRenderer::FlushText() {
    // An empty buffer returns before EndDirect, so an empty flush does not end a direct-write
    // span.
    if (glyphBuffer.empty()) return;
    EndDirect();
    setColour(canvas, pendingColour);
    cairo_set_scaled_font(canvas, pendingFace);
    cairo_show_glyphs(canvas, glyphBuffer.data(), static_cast<int>(glyphBuffer.size()));
    glyphBuffer.clear();
    pendingFace = nullptr;
}

bool CairoRenderer::BeginFrame() {
    if (!canvas) return false;
    FlushText();
    // The clear below covers whatever shapes still wait to be blended; pixels already written
    // are Cairo's to know of before it draws.
    fastFill->Discard();
    // Pixels written directly before Discard are marked dirty in full, because the changed box is
    // lost with the discard.
    if (direct) cairo_surface_mark_dirty(surface);
    direct = false;
    // Every clip the last frame left pushed is unwound, so frames start unclipped whatever callers
    // left open.
    while (clipDepth > 0) {
        cairo_restore(canvas);
        --clipDepth;
    }
    clipBoxes.clear();
    cairo_save(canvas);
    // The SOURCE operator replaces pixels, alpha included, so the frame starts opaque white
    // whatever was there.
    cairo_set_operator(canvas, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(canvas, 1.0, 1.0, 1.0);
    cairo_paint(canvas);
    cairo_restore(canvas);
    return true;
}

void CairoRenderer::Settle() {
    FlushText();
    EndDirect();
    // After this flush, the surface's pixel data holds everything drawn so far and can be read
    // outside Cairo.
    cairo_surface_flush(surface);
}

FrameImage CairoRenderer::GetFrame() {
    FrameImage frame;
    if (!surface) return frame;
    Settle();
    // The pixels belong to the surface and are only valid until it is recreated or dropped.
    frame.pixels = cairo_image_surface_get_data(surface);
    frame.width = cairo_image_surface_get_width(surface);
    frame.height = cairo_image_surface_get_height(surface);
    frame.stride = cairo_image_surface_get_stride(surface);
    frame.scale = scale;
    frame.nativeSurface = surface;
    return frame;
}

bool CairoRenderer::EndFrame() {
    if (!surface) return false;
    FrameImage frame = GetFrame();
    // Without a paint target, the frame is still settled, and the call still reports success.
    if (hdc && frame.pixels) hdc->Present(frame);
    return true;
}

bool CairoRenderer::WriteToPng(const std::string& path) {
    if (!surface) return false;
    Settle();
    std::string png;
    // The PNG is built in memory first so the file is written in one atomic step.
    if (cairo_surface_write_to_png_stream(surface, appendToString, &png) != CAIRO_STATUS_SUCCESS) return false;
    return writeFileAtomically(path, png);
}

// Shapes.

bool CairoRenderer::DrawRect(uint32_t colour, int x, int y, int w, int h) {
    if (!canvas) return false;
    FastFillTarget target;
    // FastFill may decline a shape, in which case Cairo draws it instead.
    if (FastTarget(target) && fastFill->Rect(target, ControlColorToPixel(colour), x, y, w, h)) return true;
    cairo_t* cr = Canvas();
    setColour(cr, colour);
    // Anti-aliasing is turned off so whole-coordinate rectangles get hard edges at fractional
    // scales, then restored for later drawing.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, x, y, std::max(w, 0), std::max(h, 0));
    cairo_fill(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    return true;
}

void CairoRenderer::Border(cairo_t* cr, float borderWidth, uint32_t borderColour, bool antialias) {
    setColour(cr, borderColour);
    cairo_set_line_width(cr, borderWidth);
    cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_stroke(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

bool CairoRenderer::DrawRoundedRect(uint32_t colour, int x, int y, int w, int h, uint8_t radius, float borderWidth,
                                    uint32_t borderColour) {
    if (!canvas) return false;
    // Without rounding or a border, this is a plain rectangle and takes the cheaper path.
    if (radius == 0 && !(borderWidth > 0.0f)) return DrawRect(colour, x, y, w, h);
    FastFillTarget target;
    if (FastTarget(target) && fastFill->RoundedRect(target, ControlColorToPixel(colour), x, y, w, h, radius,
                                                    borderWidth, ControlColorToPixel(borderColour)))
        return true;
    cairo_t* cr = Canvas();
    const double rw = std::max(w, 0), rh = std::max(h, 0);
    // Square corners are drawn without anti-aliasing, and rounded ones with it.
    const bool antialias = radius != 0;

    setColour(cr, colour);
    cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    addRoundedRect(cr, x, y, rw, rh, radius);
    cairo_fill(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);

    if (borderWidth > 0.0f) {
        // An odd width centred on a whole coordinate would straddle two pixels.
        const double shift = static_cast<int>(borderWidth) % 2 == 1 ? 0.5 : 0.0;
        // The fill uses the unshifted rectangle; only the stroke outline moves. For example,
        // borderWidth 1 or 1.5 shifts by 0.5, while 2 does not shift.
        addRoundedRect(cr, x + shift, y + shift, rw, rh, radius);
        Border(cr, borderWidth, borderColour, antialias);
    }
    return true;
}

bool CairoRenderer::DrawPath(uint32_t colour, const PathPoint* points, size_t count, uint8_t radius,
                             float borderWidth, uint32_t borderColour) {
    // A path needs at least three points to enclose an area.
    if (!canvas || !points || count < 3) return false;
    FastFillTarget target;
    if (FastTarget(target) && fastFill->Path(target, ControlColorToPixel(colour), points, count, radius, borderWidth,
                                             ControlColorToPixel(borderColour)))
        return true;
    cairo_t* cr = Canvas();
    const bool antialias = radius != 0;
    setColour(cr, colour);
    cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    addPath(cr, points, count, radius);
    cairo_fill(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);

    if (borderWidth > 0.0f) {
        const bool shift = static_cast<int>(borderWidth) % 2 == 1;
        cairo_save(cr);
        // The shift is a translation inside save and restore, so it does not leak into later
        // drawing.
        if (shift) cairo_translate(cr, 0.5, 0.5);
        addPath(cr, points, count, radius);
        Border(cr, borderWidth, borderColour, antialias);
        cairo_restore(cr);
    }
    return true;
}

bool CairoRenderer::DrawLine(uint32_t colour, int x1, int y1, int x2, int y2, float width) {
    if (!canvas) return false;
    // Lines have no fast path, so they always go through Cairo, which first flushes glyphs and
    // direct writes.
    cairo_t* cr = Canvas();
    setColour(cr, colour);
    // Width 0 is the thinnest visible line, one device pixel.
    cairo_set_line_width(cr, width > 0.0f ? width : 1.0 / scale);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    return true;
}

// A clip changes what later Cairo drawing may touch, not the pixels: queued glyphs are drawn
// under the old clip first, while directly written pixels, clipped as they were made, may wait.
void CairoRenderer::PushClipRect(int x, int y, int w, int h) {
    if (!canvas) return;
    FlushText();
    cairo_save(canvas);
    ++clipDepth;
    // Each clip box is intersected with the one enclosing it, so FastFill clips to nested areas
    // just as Cairo does.
    const PixelBox outer = clipBoxes.empty() ? PixelBox{0, 0, pixelWidth, pixelHeight} : clipBoxes.back();
    clipBoxes.push_back(Intersect(outer, FastFill::ClipBox(x, y, w, h, scale)));
    // The clip rectangle is set without anti-aliasing so it covers whole pixels and leaves no
    // partly covered edge.
    cairo_set_antialias(canvas, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(canvas, x, y, std::max(w, 0), std::max(h, 0));
    cairo_clip(canvas);
    cairo_set_antialias(canvas, CAIRO_ANTIALIAS_DEFAULT);
}

void CairoRenderer::PopClipRect() {
    // Pops without a matching push are ignored.
    if (!canvas || clipDepth == 0) return;
    FlushText();
    cairo_restore(canvas);
    --clipDepth;
    clipBoxes.pop_back();
}

// Text.

CairoFonts::Font* CairoRenderer::FontOf(const std::wstring& family, uint8_t sizePoints, bool bold) {
    // A size of 0 means the default font size.
    uint8_t size = sizePoints ? sizePoints : defaultFontSize;
    return fonts.GetFont(family, PointsToPixels(size), bold);
}

bool CairoRenderer::DrawTextW(const std::wstring& text, uint32_t colour, int x, int y, const std::wstring& fontName,
                              uint8_t fontSize, bool bold) {
    if (!canvas) return false;
    CairoFonts::Font* font = FontOf(fontName, fontSize, bold);
    if (!font) return false;
    if (text.empty()) return true;

    // Glyphs are placed on the baseline, one ascent below y, and advance the pen by the cached
    // advances; nothing is shaped or kerned.
    const double baseline = y + font->ascent;
    double pen = x;
    for (wchar_t c : text) {
        const CairoFonts::Glyph& glyph = fonts.GlyphFor(*font, CairoFonts::DisplayCodePoint(c));
        cairo_scaled_font_t* face = font->faces[glyph.face].scaled;
        // A change of face (a fallback glyph) or of colour draws the queued glyphs first, since
        // one Cairo call draws all of them with a single font and source.
        if (face != pendingFace || colour != pendingColour) {
            FlushText();
            pendingFace = face;
            pendingColour = colour;
        }
        // The glyph is only queued; it reaches the surface at the next flush.
        glyphBuffer.push_back({glyph.index, pen, baseline});
        pen += glyph.advance;
    }
    return true;
}

float CairoRenderer::GetTextWidthF(const std::wstring& text, const std::wstring& fontName, uint8_t fontSize,
                                   bool bold) {
    if (text.empty()) return 0.0f;
    CairoFonts::Font* font = FontOf(fontName, fontSize, bold);
    float sum = 0.0f;
    if (font) {
        for (wchar_t c : text) sum += fonts.GlyphFor(*font, CairoFonts::DisplayCodePoint(c)).advance;
    }
    // When no font or no advances are available, the width is estimated at 0.6 of the pixel size
    // per character; for example, 5 characters at 16 pixels give 48.
    if (sum == 0.0f) {
        float pixels = PointsToPixels(fontSize ? fontSize : defaultFontSize);
        sum = static_cast<float>(text.size()) * pixels * 0.6f;
    }
    return sum;
}

int CairoRenderer::GetTextWidth(const std::wstring& text, const std::wstring& fontName, uint8_t fontSize,
                                bool bold) {
    // Truncating toward zero drops any fractional pixel.
    return static_cast<int>(GetTextWidthF(text, fontName, fontSize, bold));
}

int CairoRenderer::GetTextHeight(const std::wstring&, const std::wstring& fontName, uint8_t fontSize) {
    CairoFonts::Font* font = FontOf(fontName, fontSize, false);
    int height = font ? static_cast<int>(font->height) : 0;
    // A font without a line height, or no font at all, falls back to 1.2 times the pixel size.
    if (height == 0) height = static_cast<int>(1.2f * PointsToPixels(fontSize ? fontSize : defaultFontSize));
    return height;
}

}  // namespace wqz_nimbrel
