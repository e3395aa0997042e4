// CairoRenderer: surfaces, pixel probes of shapes and clips at scales 1 and 1.5, and text with
// per-character fallback. Needs the DejaVu fonts and a CJK fallback font (Droid Sans Fallback).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "core/text_convert.h"
#include "ui/cairo/cairo_renderer.h"

using namespace wqz_nimbrel;

namespace {

// These are control colours, and probes compare against pixel(c), which converts them. Only
// kWhitePixel is a raw pixel, the value BeginFrame clears to, and with every byte 0xFF it reads
// the same in any channel order.
constexpr uint32_t kRed = 0xFF0000FFu;  // 0xAABBGGRR
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kWhitePixel = 0xFFFFFFFFu;

// The row starts y * stride bytes in, widened to size_t before multiplying, and memcpy avoids
// assuming uint32_t alignment; nothing checks bounds.
uint32_t px(const FrameImage& f, int x, int y) {
    uint32_t v;
    std::memcpy(&v, f.pixels + static_cast<size_t>(y) * f.stride + static_cast<size_t>(x) * 4, 4);
    return v;
}

uint32_t pixel(uint32_t colour) { return CairoRenderer::ControlColorToPixel(colour); }

// A renderer with a white surface of w x h content units at `scale`.
std::unique_ptr<CairoRenderer> canvas(int w, int h, float scale) {
    // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
    // returning void. BeginFrame gives the white surface that ink and the white probes rely on.
    auto r = std::make_unique<CairoRenderer>();
    EXPECT_TRUE(r->Initialize(nullptr, w, h, scale, 1.0f));
    EXPECT_TRUE(r->BeginFrame());
    return r;
}

bool sameImage(CairoRenderer& a, CairoRenderer& b) {
    FrameImage fa = a.GetFrame(), fb = b.GetFrame();
    // With equal geometry, stride times height bytes are compared, so padding past the last column
    // must match too.
    if (fa.width != fb.width || fa.height != fb.height || fa.stride != fb.stride) return false;
    return std::memcmp(fa.pixels, fb.pixels, static_cast<size_t>(fa.stride) * fa.height) == 0;
}

// Number of pixels in the rectangle of device pixels that are not white.
int ink(const FrameImage& f, int x0, int y0, int x1, int y1) {
    int n = 0;
    // Counts over the half-open rectangle, so x1 and y1 are excluded; anti-aliased edge pixels
    // count as ink.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += px(f, x, y) != kWhitePixel;
    return n;
}

// Device-pixel coordinates, so probes at scale 1.5 are written already multiplied: content 10
// becomes pixel 15.
struct Probe {
    int x, y;  // device pixels
    uint32_t expected;
};

void expectProbes(CairoRenderer& r, std::initializer_list<Probe> probes, const char* what) {
    FrameImage f = r.GetFrame();
    for (const Probe& p : probes) {
        EXPECT_EQ(px(f, p.x, p.y), p.expected) << what << " at " << p.x << "," << p.y << " scale " << f.scale;
    }
}

// Counts presentations and keeps the last frame. The first pixel is read inside Present because
// the frame only points at the renderer's pixels, which later drawing overwrites.
struct Target : IPaintTarget {
    int presented = 0;
    FrameImage last;
    uint32_t firstPixel = 0;
    bool Present(const FrameImage& frame) override {
        ++presented;
        last = frame;
        firstPixel = px(frame, 0, 0);
        return true;
    }
};

}  // namespace

TEST(CairoRenderer, SurfaceSizeScaleAndReuse) {
    CairoRenderer r;
    // Before the first Initialize there is no surface, so every drawing and frame call reports
    // failure.
    EXPECT_FALSE(r.DrawRect(kRed, 0, 0, 1, 1));  // nothing before the first surface
    EXPECT_FALSE(r.BeginFrame());
    EXPECT_FALSE(r.EndFrame());
    EXPECT_FALSE(r.DrawTextW(L"x", kRed, 0, 0, L"", 0, false));

    ASSERT_TRUE(r.Initialize(nullptr, 801, 601, 1.5f, 1.0f));
    // Pixel size is content size times both scales, with the half rounded up: 801 * 1.5 = 1201.5
    // gives 1202, and 601 * 1.5 = 901.5 gives 902.
    EXPECT_EQ(r.GetPixelWidth(), 1202);
    EXPECT_EQ(r.GetPixelHeight(), 902);
    FrameImage first = r.GetFrame();
    EXPECT_EQ(first.width, 1202);
    EXPECT_FLOAT_EQ(first.scale, 1.5f);
    r.BeginFrame();
    r.DrawRect(kRed, 0, 0, 10, 10);

    // Same size and scale: the same surface, with what was drawn on it.
    ASSERT_TRUE(r.Initialize(nullptr, 801, 601, 1.5f, 1.0f));
    // Equal native surface pointers show the surface was reused rather than recreated.
    EXPECT_EQ(r.GetFrame().nativeSurface, first.nativeSurface);
    EXPECT_EQ(px(r.GetFrame(), 1, 1), pixel(kRed));

    // Only the content scale changes: a new surface, without the old drawing.
    ASSERT_TRUE(r.Initialize(nullptr, 801, 601, 1.5f, 1.25f));
    // 801 * 1.5 * 1.25 = 1501.875 gives 1502.
    EXPECT_EQ(r.GetPixelWidth(), 1502);
    EXPECT_NE(px(r.GetFrame(), 1, 1), pixel(kRed));
    // The same overall scale reached another way keeps the surface.
    r.DrawRect(kRed, 0, 0, 10, 10);
    // 1.25 * 1.5 is the same 1.875 as 1.5 * 1.25, so the surface and the red square on it survive.
    ASSERT_TRUE(r.Initialize(nullptr, 801, 601, 1.25f, 1.5f));
    EXPECT_EQ(px(r.GetFrame(), 1, 1), pixel(kRed));

    ASSERT_TRUE(r.Initialize(nullptr, 100, 50, 2.0f, 1.25f));
    EXPECT_EQ(r.GetPixelWidth(), 250);
    EXPECT_EQ(r.GetPixelHeight(), 125);

    // An unscaled surface in pixels.
    r.Resize(50, 20);
    // Resize takes device pixels and sets the scale back to 1.
    EXPECT_EQ(r.GetPixelWidth(), 50);
    EXPECT_FLOAT_EQ(r.GetScale(), 1.0f);
    r.BeginFrame();
    r.DrawRect(kRed, 49, 19, 1, 1);
    EXPECT_EQ(px(r.GetFrame(), 49, 19), pixel(kRed));
    EXPECT_EQ(px(r.GetFrame(), 48, 18), kWhitePixel);
}

TEST(CairoRenderer, FailedSurfaceDropsEverything) {
    CairoRenderer r;
    Target target;
    ASSERT_TRUE(r.Initialize(nullptr, 64, 64, 1.0f, 1.0f));
    // This target survives the failed Initialize: once a good surface returns, EndFrame presents
    // to it without being attached again.
    r.PreparePaint(&target);
    // Far past what an image surface may be.
    EXPECT_FALSE(r.Initialize(nullptr, 40000, 10, 1.0f, 1.0f));
    // A failed surface leaves no size and no pixel buffer rather than the previous 64 x 64 one.
    EXPECT_EQ(r.GetPixelWidth(), 0);
    EXPECT_EQ(r.GetPixelHeight(), 0);
    EXPECT_EQ(r.GetFrame().pixels, nullptr);
    EXPECT_FALSE(r.BeginFrame());
    EXPECT_FALSE(r.DrawRect(kRed, 0, 0, 10, 10));
    EXPECT_FALSE(r.EndFrame());
    EXPECT_EQ(target.presented, 0);
    EXPECT_FALSE(r.WriteToPng(::testing::TempDir() + "none.png"));
    // The same failing size fails again rather than reusing anything.
    EXPECT_FALSE(r.Initialize(nullptr, 40000, 10, 1.0f, 1.0f));
    ASSERT_TRUE(r.Initialize(nullptr, 64, 64, 1.0f, 1.0f));
    EXPECT_TRUE(r.BeginFrame());
    EXPECT_TRUE(r.EndFrame());
    EXPECT_EQ(target.presented, 1);
    EXPECT_EQ(target.last.width, 64);
    EXPECT_EQ(target.firstPixel, kWhitePixel);
}

TEST(CairoRenderer, NegativeSizesDrawNothing) {
    auto r = canvas(40, 40, 1.0f);
    // Negative sizes return true but paint nothing; a rounded rectangle with negative width
    // behaves the same.
    EXPECT_TRUE(r->DrawRect(kRed, 20, 20, -10, -10));
    EXPECT_TRUE(r->DrawRoundedRect(kRed, 20, 20, -10, 5, 3, 0.0f, 0));
    // A clip of negative width admits nothing, so the full-canvas red square stays invisible.
    r->PushClipRect(0, 0, -5, 40);
    r->DrawRect(kRed, 0, 0, 40, 40);
    r->PopClipRect();
    EXPECT_EQ(ink(r->GetFrame(), 0, 0, 40, 40), 0);
    EXPECT_TRUE(r->Initialize(nullptr, -5, 10, 1.0f, 1.0f));  // an empty surface, not a huge one
    EXPECT_EQ(r->GetPixelWidth(), 0);
}

TEST(CairoRenderer, RectanglesBordersAndCornersAtScale1) {
    auto r = canvas(100, 100, 1.0f);
    // DrawRect(10, 10, 20, 10) covers columns 10 to 29 and rows 10 to 19; the white probes sit one
    // pixel past the right, bottom and left edges.
    r->DrawRect(kRed, 10, 10, 20, 10);
    expectProbes(*r, {{10, 10, pixel(kRed)}, {29, 19, pixel(kRed)}, {30, 15, kWhitePixel}, {15, 20, kWhitePixel},
                      {9, 10, kWhitePixel}}, "rect");

    // A one-unit border lies on whole pixels: columns x and x + w.
    r->BeginFrame();
    r->DrawRoundedRect(kGreen, 10, 10, 20, 20, 0, 1.0f, kBlack);
    expectProbes(*r, {{9, 15, kWhitePixel}, {10, 15, pixel(kBlack)}, {11, 15, pixel(kGreen)},
                      {30, 15, pixel(kBlack)}, {31, 15, kWhitePixel}, {15, 10, pixel(kBlack)},
                      {15, 30, pixel(kBlack)}}, "1.0 border");

    // Two units are centred on the edge, unshifted.
    r->BeginFrame();
    // Width 2 centred on the lines x = 10 and x = 30 covers columns 9 to 10 and 29 to 30, with
    // green resuming at 11.
    r->DrawRoundedRect(kGreen, 10, 10, 20, 20, 0, 2.0f, kBlack);
    expectProbes(*r, {{8, 15, kWhitePixel}, {9, 15, pixel(kBlack)}, {10, 15, pixel(kBlack)},
                      {11, 15, pixel(kGreen)}, {29, 15, pixel(kBlack)}, {30, 15, pixel(kBlack)},
                      {31, 15, kWhitePixel}}, "2.0 border");

    // Rounded corners leave the corner pixel white.
    r->BeginFrame();
    // Radius 10 on a 40 x 40 square: corner pixels 10,10 and 49,49 stay white while the edge
    // midpoints 10,30 and 30,10 are filled.
    r->DrawRoundedRect(kBlue, 10, 10, 40, 40, 10, 0.0f, 0);
    expectProbes(*r, {{10, 10, kWhitePixel}, {49, 49, kWhitePixel}, {30, 30, pixel(kBlue)},
                      {10, 30, pixel(kBlue)}, {30, 10, pixel(kBlue)}}, "rounded");
    // A radius larger than the rectangle stays inside it.
    r->BeginFrame();
    // The radius must be limited to fit the 10 x 40 rectangle; rows 0 to 8 and columns from 21
    // stay clear, leaving one pixel past the top and right edges unchecked.
    r->DrawRoundedRect(kBlue, 10, 10, 10, 40, 200, 0.0f, 0);
    EXPECT_EQ(ink(r->GetFrame(), 0, 0, 100, 9), 0);
    EXPECT_EQ(ink(r->GetFrame(), 21, 0, 100, 100), 0);
    EXPECT_EQ(px(r->GetFrame(), 15, 30), pixel(kBlue));
}

TEST(CairoRenderer, RectanglesBordersAndCornersAtScale1_5) {
    auto r = canvas(100, 100, 1.5f);
    r->DrawRect(kRed, 10, 10, 20, 10);  // device 15..45 x 15..30
    expectProbes(*r, {{15, 15, pixel(kRed)}, {44, 29, pixel(kRed)}, {46, 20, kWhitePixel}, {20, 31, kWhitePixel},
                      {13, 13, kWhitePixel}}, "rect");

    r->BeginFrame();
    // At 1.5 the edges x = 10 and 30 land on pixels 15 and 45, with white at 13 and 48 and green
    // at 18.
    r->DrawRoundedRect(kGreen, 10, 10, 20, 20, 0, 1.0f, kBlack);
    expectProbes(*r, {{13, 25, kWhitePixel}, {15, 25, pixel(kBlack)}, {18, 25, pixel(kGreen)},
                      {45, 25, pixel(kBlack)}, {48, 25, kWhitePixel}}, "1.0 border");

    r->BeginFrame();
    // The square spans pixels 15 to 74 with a 15-pixel radius, so both corner pixels stay white
    // while the left edge's middle at 16,45 is blue.
    r->DrawRoundedRect(kBlue, 10, 10, 40, 40, 10, 0.0f, 0);
    expectProbes(*r, {{15, 15, kWhitePixel}, {74, 74, kWhitePixel}, {45, 45, pixel(kBlue)},
                      {16, 45, pixel(kBlue)}}, "rounded");
}

TEST(CairoRenderer, RoundedRectWithoutRadiusOrBorderIsARect) {
    for (float scale : {1.0f, 1.5f}) {
        auto a = canvas(60, 40, scale);
        auto b = canvas(60, 40, scale);
        // A translucent colour and odd sizes (3 * 1.5 = 4.5, 33 * 1.5 = 49.5) put edges on half
        // pixels, where any difference between the two calls shows in the byte comparison.
        a->DrawRect(0x80336699u, 3, 4, 33, 17);
        b->DrawRoundedRect(0x80336699u, 3, 4, 33, 17, 0, 0.0f, kBlack);
        EXPECT_TRUE(sameImage(*a, *b)) << scale;
    }
}

TEST(CairoRenderer, Paths) {
    const PathPoint triangle[] = {{10, 10}, {50, 10}, {30, 40}};
    const PathPoint reversed[] = {{30, 40}, {50, 10}, {10, 10}};
    for (float scale : {1.0f, 1.5f}) {
        auto s = [scale](int v) { return static_cast<int>(v * scale); };
        auto r = canvas(60, 60, scale);
        // Fewer than three points, or a null point array, fail without drawing anything.
        EXPECT_FALSE(r->DrawPath(kRed, triangle, 2, 0, 1.0f, kBlack));
        EXPECT_FALSE(r->DrawPath(kRed, nullptr, 3, 0, 1.0f, kBlack));
        EXPECT_EQ(ink(r->GetFrame(), 0, 0, s(60), s(60)), 0);

        EXPECT_TRUE(r->DrawPath(kRed, triangle, 3, 0, 0.0f, 0));
        // At scale 1, s(11) + 1 = 12; the left edge from 10,10 to 30,40 crosses y = 12 near x =
        // 11.3, so 12,12 lies just inside the sharp corner, while 12,35 lies left of that edge.
        expectProbes(*r, {{s(30), s(20), pixel(kRed)}, {s(11) + 1, s(11) + 1, pixel(kRed)},
                          {s(12), s(35), kWhitePixel}}, "sharp triangle");

        // Rounded corners: the sharp tip is cut off, the middle stays.
        r->BeginFrame();
        EXPECT_TRUE(r->DrawPath(kRed, triangle, 3, 8, 0.0f, 0));
        // With radius 8 the probe near the top-left corner and the bottom point at 30,39 fall
        // outside the rounding, while the middle at 30,20 stays filled.
        expectProbes(*r, {{s(30), s(20), pixel(kRed)}, {s(11) + 1, s(11) + 1, kWhitePixel},
                          {s(30), s(39), kWhitePixel}}, "rounded triangle");
        // Either winding rounds the corners the same way.
        auto other = canvas(60, 60, scale);
        other->DrawPath(kRed, reversed, 3, 8, 0.0f, 0);
        FrameImage fa = r->GetFrame(), fb = other->GetFrame();
        int differing = 0;
        for (int y = 0; y < fa.height; ++y)
            for (int x = 0; x < fa.width; ++x) differing += px(fa, x, y) != px(fb, x, y);
        // Up to nine differing pixels are tolerated rather than exact equality.
        EXPECT_LT(differing, 10) << scale;

        // A border on a polygon.
        r->BeginFrame();
        const PathPoint square[] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
        r->DrawPath(kGreen, square, 4, 0, 1.0f, kBlack);
        // s(20), s(10) sits on the top edge, so it shows the border colour instead of the fill.
        expectProbes(*r, {{s(20), s(20), pixel(kGreen)}, {s(20), s(10), pixel(kBlack)}}, "bordered square");
    }
}

TEST(CairoRenderer, LinesAndClipping) {
    for (float scale : {1.0f, 1.5f}) {
        auto s = [scale](int v) { return static_cast<int>(v * scale); };
        auto r = canvas(60, 60, scale);
        r->DrawLine(kBlue, 5, 30, 55, 30, 3.0f);
        expectProbes(*r, {{s(30), s(30), pixel(kBlue)}, {s(30), s(35), kWhitePixel}}, "line");

        r->BeginFrame();
        r->PushClipRect(10, 10, 20, 20);
        r->PushClipRect(20, 0, 30, 60);  // nested: the intersection 20..30
        // Red lands only at x 20..30, y 10..30: the inner clip cut by the outer one.
        r->DrawRect(kRed, 0, 0, 60, 60);
        r->PopClipRect();
        // Back under the outer clip alone, green spans x 10..15 and y 10..30, so 12,25 is green
        // while 12,35 below it and 18,25 between green and red stay white.
        r->DrawRect(kGreen, 0, 0, 15, 60);
        r->PopClipRect();
        r->PopClipRect();  // one too many: ignored
        // With both clips popped, this square outside both draws unclipped despite the extra pop.
        r->DrawRect(kBlue, 50, 50, 10, 10);
        expectProbes(*r, {{s(25), s(25), pixel(kRed)}, {s(18), s(25), kWhitePixel}, {s(12), s(25), pixel(kGreen)},
                          {s(12), s(35), kWhitePixel}, {s(35), s(25), kWhitePixel}, {s(55), s(55), pixel(kBlue)}},
                     "clip");

        // A clip left open by one frame does not reach into the next.
        r->PushClipRect(0, 0, 1, 1);
        // BeginFrame must reset the clip stack; otherwise the 1 x 1 clip would hide the red square
        // at 40,40.
        r->BeginFrame();
        r->DrawRect(kRed, 40, 40, 5, 5);
        expectProbes(*r, {{s(42), s(42), pixel(kRed)}}, "clip after frame");
    }
}

TEST(CairoRenderer, FontFamiliesAreMatchedByName) {
    CairoRenderer r;
    struct Case {
        const wchar_t* requested;
        const char* family;
    } cases[] = {
        {L"", "DejaVu Sans"},                 // first of the fallback list that is installed
        {L"Consolas", "DejaVu Sans Mono"},    // Windows names map to installed families
        {L"courier new", "DejaVu Sans Mono"},
        {L"Segoe UI", "DejaVu Sans"},
        {L"DejaVu Serif", "DejaVu Serif"},
        {L"dejavu sans mono", "DejaVu Sans Mono"},
        {L"No Such Family", "DejaVu Sans"},
        {L"DejaVu Sans Mono Bold 30", "DejaVu Sans"},  // a family name, not a description
        {L"Monospace 30", "DejaVu Sans"},
    };
    for (const Case& c : cases) {
        // Lookup ignores case and maps Windows family names to installed ones; unknown names, and
        // names with a style or size suffix, fall back to the default family.
        const CairoFonts::Typeface* t = r.GetOrCreateTypeface(c.requested, false);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->family, c.family) << ws2s(c.requested);
        EXPECT_EQ(r.GetOrCreateTypeface(c.requested, false), t);  // cached
    }
    EXPECT_TRUE(r.GetOrCreateTypeface(L"Consolas", true)->bold);
    // Bold is part of the cache key, giving a separate typeface for the same name.
    EXPECT_NE(r.GetOrCreateTypeface(L"Consolas", true), r.GetOrCreateTypeface(L"Consolas", false));
    // The description-like name is measured at the requested size, not at 30.
    EXPECT_FLOAT_EQ(r.GetTextWidthF(L"mmm", L"DejaVu Sans Mono Bold 30", 10, false),
                    r.GetTextWidthF(L"mmm", L"Segoe UI", 10, false));
}

TEST(CairoRenderer, TextMetrics) {
    CairoRenderer r;
    EXPECT_EQ(r.GetTextWidthF(L"", L"Consolas", 10, false), 0.0f);
    float zero = r.GetTextWidthF(L"0", L"Consolas", 10, false);
    EXPECT_GT(zero, 5.0f);
    EXPECT_LT(zero, 12.0f);
    // Consolas resolves to a monospaced family, so eight zeros are exactly eight times one.
    EXPECT_FLOAT_EQ(r.GetTextWidthF(L"00000000", L"Consolas", 10, false), 8 * zero);  // monospace
    // The integer width truncates the float width rather than rounding it.
    EXPECT_EQ(r.GetTextWidth(L"00000000", L"Consolas", 10, false),
              static_cast<int>(r.GetTextWidthF(L"00000000", L"Consolas", 10, false)));
    EXPECT_GT(r.GetTextWidthF(L"Wide", L"Segoe UI", 10, true), r.GetTextWidthF(L"Wide", L"Segoe UI", 10, false));
    EXPECT_GT(r.GetTextWidthF(L"Wide", L"Segoe UI", 20, false), r.GetTextWidthF(L"Wide", L"Segoe UI", 10, false));

    // Size 0 is the default size.
    r.SetDefaultFontSize(14);
    EXPECT_FLOAT_EQ(r.GetTextWidthF(L"abc", L"", 0, false), r.GetTextWidthF(L"abc", L"", 14, false));
    int h10 = r.GetTextHeight(L"", L"Consolas", 10);
    EXPECT_GE(h10, 13);
    EXPECT_LE(h10, 20);
    EXPECT_GT(r.GetTextHeight(L"", L"Consolas", 20), h10);

    // Widths do not change with the surface's scale.
    float before = r.GetTextWidthF(L"Hello, world", L"Segoe UI", 10, false);
    r.Initialize(nullptr, 10, 10, 1.5f, 1.0f);
    EXPECT_NEAR(r.GetTextWidthF(L"Hello, world", L"Segoe UI", 10, false), before, 0.01f);
}

TEST(CairoRenderer, FallbackRunsAndTheirWidths) {
    CairoRenderer r;
    const std::wstring text = L"Ab\u4E2D\u6587\U0001F600x";
    const CairoFonts::Typeface* base = r.GetOrCreateTypeface(L"Consolas", false);
    // Runs group neighbouring characters by the typeface drawing them: the base for Latin, Droid
    // Sans Fallback for the CJK pair, DejaVu Sans for the emoji outside the BMP, the base again
    // for the last letter.
    auto runs = r.BuildFontRuns(text, base);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].typeface, base);
    EXPECT_EQ(runs[0].text, "Ab");
    EXPECT_EQ(runs[1].typeface->family, "Droid Sans Fallback");
    EXPECT_EQ(runs[1].text, "\u4E2D\u6587");
    EXPECT_EQ(runs[2].typeface->family, "DejaVu Sans");
    EXPECT_EQ(runs[3].typeface, base);

    float sum = 0.0f;
    // Each run is measured alone in its own family; the whole string must equal their sum within
    // 0.01.
    for (const auto& run : runs) sum += r.GetTextWidthF(s2ws(run.text), s2ws(run.typeface->family), 12, false);
    EXPECT_NEAR(r.GetTextWidthF(text, L"Consolas", 12, false), sum, 0.01f);

    // Escapes of invalid bytes and stray surrogates show as U+FFFD.
    auto escaped = r.BuildFontRuns(std::wstring(1, wchar_t(0xDC80)) + std::wstring(1, wchar_t(0xD800)), base);
    std::string joined;
    for (const auto& run : escaped) joined += run.text;
    EXPECT_EQ(joined, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(CairoRenderer, TextIsDrawnBelowAndRightOfItsTopLeft) {
    for (float scale : {1.0f, 1.5f}) {
        auto r = canvas(200, 60, scale);
        const std::wstring text = L"Ab\u4E2D\u6587\U0001F600x";
        ASSERT_TRUE(r->DrawTextW(text, kBlack, 20, 20, L"Consolas", 12, false));
        FrameImage f = r->GetFrame();
        auto s = [scale](float v) { return static_cast<int>(v * scale); };
        int height = r->GetTextHeight(text, L"Consolas", 12);
        float width = r->GetTextWidthF(text, L"Consolas", 12, false);
        // Ink may start no earlier than one unit above and left of the 20,20 origin and must end
        // within two units past the measured width and height.
        EXPECT_EQ(ink(f, 0, 0, f.width, s(19)), 0) << "ink above the line";
        EXPECT_EQ(ink(f, 0, 0, s(19), f.height), 0) << "ink left of the text";
        EXPECT_EQ(ink(f, s(20 + width + 2), 0, f.width, f.height), 0) << "ink past the width";
        EXPECT_EQ(ink(f, 0, s(20 + height + 2), f.width, f.height), 0) << "ink below the line";
        // Each run left ink in its own stretch: Latin, CJK, the emoji, the last letter.
        float ab = r->GetTextWidthF(L"Ab", L"Consolas", 12, false);
        float cjk = r->GetTextWidthF(L"\u4E2D\u6587", L"Consolas", 12, false);
        float emoji = r->GetTextWidthF(L"\U0001F600", L"Consolas", 12, false);
        float stops[] = {20, 20 + ab, 20 + ab + cjk, 20 + ab + cjk + emoji, 20 + width};
        for (int i = 0; i < 4; ++i) {
            // Each stretch is shrunk by one pixel on both sides so a neighbouring run's
            // anti-aliasing cannot satisfy it; more than four inked pixels are required.
            EXPECT_GT(ink(f, s(stops[i]) + 1, s(20), s(stops[i + 1]) - 1, s(20 + height)), 4) << "run " << i;
        }
    }
}

TEST(CairoRenderer, PresentsToItsTargetAndWritesPng) {
    auto r = canvas(30, 20, 1.5f);
    Target target;
    r->PreparePaint(&target);
    r->DrawRect(kRed, 0, 0, 5, 5);
    EXPECT_TRUE(r->EndFrame());
    EXPECT_EQ(target.presented, 1);
    // 30 x 20 at 1.5 presents as 45 x 30 pixels; rows may be padded, so only a stride of at least
    // 45 * 4 bytes is required.
    EXPECT_EQ(target.last.width, 45);
    EXPECT_EQ(target.last.height, 30);
    EXPECT_GE(target.last.stride, 45 * 4);
    EXPECT_FLOAT_EQ(target.last.scale, 1.5f);
    EXPECT_EQ(target.firstPixel, pixel(kRed));
    // Detaching the target leaves EndFrame succeeding but presenting nothing more.
    r->PreparePaint(nullptr);
    EXPECT_TRUE(r->EndFrame());
    EXPECT_EQ(target.presented, 1);

    const std::string path = ::testing::TempDir() + "nimbrel_render_test.png";
    ASSERT_TRUE(r->WriteToPng(path));
    std::ifstream in(path, std::ios::binary);
    char magic[8] = {};
    in.read(magic, 8);
    // A PNG signature starts with one non-ASCII byte, then the letters PNG.
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    EXPECT_FALSE(r->WriteToPng("/nonexistent-folder/x.png"));
}

TEST(CairoRenderer, QueuedTextKeepsTheDrawingOrder) {
    auto r = canvas(120, 40, 1.0f);
    r->DrawTextW(L"MMMM", kBlack, 10, 10, L"Consolas", 12, false);
    r->DrawTextW(L"MMMM", kBlack, 60, 10, L"Consolas", 12, false);
    // Queued text must be drawn before this rectangle, so no glyph pixel survives on top of the
    // red.
    r->DrawRect(kRed, 0, 0, 120, 40);  // covers both strings
    FrameImage f = r->GetFrame();
    int notRed = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) notRed += px(f, x, y) != pixel(kRed);
    EXPECT_EQ(notRed, 0);
    // Text drawn after the red rectangle must appear over it: more than 40 non-red pixels, while
    // the untouched corner stays red.
    r->DrawTextW(L"MMMM", kBlack, 10, 10, L"Consolas", 12, false);
    r->DrawTextW(L"MMMM", kBlue, 60, 10, L"Consolas", 12, false);
    f = r->GetFrame();
    int inked = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) inked += px(f, x, y) != pixel(kRed);
    EXPECT_GT(inked, 40);
    EXPECT_EQ(px(f, 0, 0), pixel(kRed));
}
