// The renderer's direct pixel path for rectangles and rounded shapes against Cairo drawing the
// same calls: a table of shapes, sizes, radii, colours, borders, clips and scales, drawn both
// ways over the same background, must match within a few levels per channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ui/cairo/cairo_fast_blend.h"
#include "ui/cairo/cairo_fast_fill.h"
#include "ui/cairo/cairo_renderer.h"

using namespace wqz_nimbrel;

namespace {

constexpr int kWidth = 90;  // content units
constexpr int kHeight = 70;

enum class Kind { Rect, RoundedRect, Path };

// Which path draws a shape (with the hex view's radii of up to 4): the direct one, Cairo, or
// either, depending on radius and border.
enum class Way { Direct, Cairo, Either };

struct Shape {
    const char* name;
    Kind kind;
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<PathPoint> points;
    Way fill = Way::Direct;
    Way border = Way::Direct;
};

struct Style {
    uint32_t colour;
    float borderWidth;
    uint32_t borderColour;
};

struct Clip {
    bool on;
    int x, y, w, h;
};

// The hex view's region polygon: from a start column on the first row to the right edge, down to
// the last row, back to the end column, down, across to the left edge and up.
std::vector<PathPoint> region(int left, int right, int startX, int endX, int top, int lineHeight, int bottom) {
    return {{startX, top},  {right, top},   {right, bottom - lineHeight}, {endX, bottom - lineHeight},
            {endX, bottom}, {left, bottom}, {left, top + lineHeight},     {startX, top + lineHeight}};
}

Shape rect(const char* name, Kind kind, int x, int y, int w, int h, Way fill = Way::Direct,
           Way border = Way::Direct) {
    return {name, kind, x, y, w, h, {}, fill, border};
}

// Polygons with a border are drawn by Cairo.
Shape path(const char* name, std::vector<PathPoint> points, Way fill = Way::Direct) {
    return {name, Kind::Path, 0, 0, 0, 0, std::move(points), fill, Way::Cairo};
}

std::vector<Shape> shapes() {
    return {
        rect("rect", Kind::Rect, 7, 9, 40, 17),
        rect("rect off the surface", Kind::Rect, -20, 60, 50, 30),
        rect("rect of negative size", Kind::Rect, 30, 30, -10, 5),
        rect("rounded rect", Kind::RoundedRect, 7, 9, 40, 17),
        rect("rounded rect narrow", Kind::RoundedRect, 20, 5, 9, 17),
        rect("rounded rect odd width", Kind::RoundedRect, 11, 13, 5, 40),
        rect("rounded rect off the surface", Kind::RoundedRect, 70, -8, 40, 30),
        // Sides whose length times its reciprocal is not exactly 1 (49, 98, 161, ...).
        rect("rounded rect 49 wide", Kind::RoundedRect, 7, 9, 49, 17),
        rect("rounded rect 49 high", Kind::RoundedRect, 60, 5, 20, 49),
        // A border around nothing is a line.
        rect("rounded rect of zero width", Kind::RoundedRect, 30, 30, 0, 10, Way::Direct, Way::Cairo),
        rect("rounded rect of negative height", Kind::RoundedRect, 30, 30, 10, -4, Way::Direct, Way::Cairo),
        // Past the range of Cairo's fixed-point coordinates.
        rect("rounded rect far away", Kind::RoundedRect, -5000000, 20, 5000040, 20, Way::Either, Way::Cairo),
        path("region of eight corners", region(5, 80, 40, 30, 6, 17, 57)),
        path("region of six corners", {{40, 6}, {80, 6}, {80, 57}, {5, 57}, {5, 23}, {40, 23}}),
        path("region off the surface", region(-30, 75, 20, 50, -10, 17, 41)),
        path("region with edges 49 long", {{5, 6}, {54, 6}, {54, 40}, {30, 40}, {30, 55}, {5, 55}}),
        path("counter-clockwise", {{10, 10}, {10, 50}, {70, 50}, {70, 30}, {40, 30}, {40, 10}}),
        // Two rows whose pieces only touch: the outline runs back over itself between them.
        path("region touching itself", region(5, 80, 50, 30, 10, 17, 44)),
        path("a tab flaring into its base line",
             {{2, 40}, {10, 40}, {10, 10}, {60, 10}, {60, 40}, {68, 40}, {68, 48}, {2, 48}}),
        // Edges shorter than the corners need: the arcs run backwards and overlap.
        path("short edges", {{10, 10}, {15, 10}, {15, 13}, {60, 13}, {60, 50}, {10, 50}}, Way::Either),
        path("point on an edge", {{10, 10}, {40, 10}, {70, 10}, {70, 50}, {10, 50}}, Way::Either),
        path("slanted", {{10, 10}, {60, 20}, {40, 55}}, Way::Cairo),
        path("crossing itself", {{10, 10}, {60, 10}, {60, 30}, {30, 30}, {30, 60}, {50, 60}, {50, 20}, {10, 20}},
             Way::Either),
    };
}

uint32_t maxChannelDifference(uint32_t a, uint32_t b) {
    uint32_t most = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int da = static_cast<int>((a >> shift) & 0xFF), db = static_cast<int>((b >> shift) & 0xFF);
        most = std::max(most, static_cast<uint32_t>(std::abs(da - db)));
    }
    return most;
}

// Stripes of opaque colours, so that translucent shapes blend over more than white.
void background(IRenderer& r) {
    const uint32_t colours[] = {0xFF1E1E1Eu, 0xFFFFFFFFu, 0xFF3C78D8u, 0xFF20C040u};
    for (int i = 0; i * 11 < kWidth; ++i) r.DrawRect(colours[i % 4], i * 11, 0, 11, kHeight);
}

void draw(IRenderer& r, const Shape& shape, uint8_t radius, const Style& style, const Clip& clip) {
    if (clip.on) r.PushClipRect(clip.x, clip.y, clip.w, clip.h);
    switch (shape.kind) {
        case Kind::Rect:
            r.DrawRect(style.colour, shape.x, shape.y, shape.w, shape.h);
            break;
        case Kind::RoundedRect:
            r.DrawRoundedRect(style.colour, shape.x, shape.y, shape.w, shape.h, radius, style.borderWidth,
                              style.borderColour);
            break;
        case Kind::Path:
            r.DrawPath(style.colour, shape.points.data(), shape.points.size(), radius, style.borderWidth,
                       style.borderColour);
            break;
    }
    if (clip.on) r.PopClipRect();
}

std::unique_ptr<CairoRenderer> renderer(float scale, bool fast) {
    auto r = std::make_unique<CairoRenderer>();
    r->SetFastFill(fast);
    EXPECT_TRUE(r->Initialize(nullptr, kWidth, kHeight, scale, 1.0f));
    r->BeginFrame();
    background(*r);
    return r;
}

// Whether the direct path takes the shape (drawing into a scratch buffer).
bool drawnDirectly(const Shape& shape, uint8_t radius, const Style& style, float scale) {
    std::vector<uint32_t> scratch(static_cast<size_t>(kWidth * 2 * kHeight * 2));
    FastFillTarget target{scratch.data(), kWidth * 2, {0, 0, kWidth * 2, kHeight * 2}, scale};
    FastFill fill;
    switch (shape.kind) {
        case Kind::Rect:
            return fill.Rect(target, 0xFF000000u, shape.x, shape.y, shape.w, shape.h);
        case Kind::RoundedRect:
            return fill.RoundedRect(target, 0xFF000000u, shape.x, shape.y, shape.w, shape.h, radius,
                                    style.borderWidth, 0xFF000000u);
        case Kind::Path:
            return fill.Path(target, 0xFF000000u, shape.points.data(), shape.points.size(), radius,
                             style.borderWidth, 0xFF000000u);
    }
    return false;
}

}  // namespace

// Shapes without anti-aliasing snap to whole pixels and must match exactly. Anti-aliased ones
// differ where Cairo's scan converter samples 15 sub-rows per pixel (off by up to about 10
// levels from the exact area on shallow or fractional horizontal edges), a little more along the
// long shallow stretches of big arcs.
uint32_t tolerance(uint8_t radius) { return radius == 0 ? 0 : radius <= 4 ? 10 : 20; }

TEST(CairoFastFill, MatchesCairoAcrossShapesRadiiColoursBordersClipsAndScales) {
    const float scales[] = {1.0f, 1.5f, 2.0f};
    const uint8_t radii[] = {0, 1, 3, 4, 8};
    const Style styles[] = {
        {0xFF2040E0u, 0.0f, 0},            // opaque
        {0x60C08010u, 0.0f, 0},            // translucent
        {0x60C08010u, 1.0f, 0xFF1060A0u},  // the search hit: translucent with an opaque border
        {0x00000000u, 1.0f, 0xFF0000FFu},  // a border alone
        {0xA0FFFFFFu, 2.0f, 0x80000000u},  // even width: no half-unit shift
        {0xFF00A0A0u, 1.5f, 0xC0FF00FFu},  // fractional width
        {0x20103050u, 3.0f, 0x60FFA000u},
    };
    const Clip clips[] = {{false, 0, 0, 0, 0}, {true, 13, 11, 51, 33}};

    uint32_t worst = 0;
    std::string worstCase;
    int cases = 0, direct = 0;
    for (const Shape& shape : shapes()) {
        for (float scale : scales) {
            for (uint8_t radius : radii) {
                for (const Style& style : styles) {
                    if (shape.kind == Kind::Rect && (radius != 0 || style.borderWidth > 0.0f)) continue;
                    const bool bordered = style.borderWidth > 0.0f;
                    const bool taken = drawnDirectly(shape, radius, style, scale);
                    // A radius below half the border width leaves no room for the border's inner edge.
                    const bool thin = radius > 0 && radius < style.borderWidth / 2.0f;
                    // So are sharp rectangles with a border.
                    const Way way = bordered ? (radius == 0 ? Way::Cairo : shape.border) : shape.fill;
                    if (radius <= 4 && !(bordered && thin) && way != Way::Either) {
                        EXPECT_EQ(taken, way == Way::Direct)
                            << shape.name << ", radius " << int(radius) << ", border " << style.borderWidth;
                    }
                    for (const Clip& clip : clips) {
                        auto cairo = renderer(scale, false);
                        auto fast = renderer(scale, true);
                        draw(*cairo, shape, radius, style, clip);
                        draw(*fast, shape, radius, style, clip);
                        const FrameImage a = cairo->GetFrame(), b = fast->GetFrame();
                        uint32_t most = 0;
                        int atX = 0, atY = 0;
                        for (int y = 0; y < a.height; ++y) {
                            for (int x = 0; x < a.width; ++x) {
                                uint32_t pa, pb;
                                std::memcpy(&pa, a.pixels + y * a.stride + x * 4, 4);
                                std::memcpy(&pb, b.pixels + y * b.stride + x * 4, 4);
                                const uint32_t d = maxChannelDifference(pa, pb);
                                if (d > most) {
                                    most = d;
                                    atX = x;
                                    atY = y;
                                }
                            }
                        }
                        ++cases;
                        direct += taken;
                        char what[200];
                        std::snprintf(what, sizeof what,
                                      "%s, scale %.1f, radius %d, colour %08x, border %.1f %08x%s, at pixel %d,%d",
                                      shape.name, scale, radius, style.colour, style.borderWidth, style.borderColour,
                                      clip.on ? ", clipped" : "", atX, atY);
                        EXPECT_LE(most, tolerance(radius)) << what;
                        if (taken && most > worst) {
                            worst = most;
                            worstCase = what;
                        }
                    }
                }
            }
        }
    }
    std::printf("%d cases, %d drawn directly; largest difference %u levels: %s\n", cases, direct, worst,
                worstCase.c_str());
}

namespace {

uint32_t largestDifference(CairoRenderer& a, CairoRenderer& b) {
    const FrameImage fa = a.GetFrame(), fb = b.GetFrame();
    uint32_t most = 0;
    for (int y = 0; y < fa.height; ++y) {
        for (int x = 0; x < fa.width; ++x) {
            uint32_t pa, pb;
            std::memcpy(&pa, fa.pixels + y * fa.stride + x * 4, 4);
            std::memcpy(&pb, fb.pixels + y * fb.stride + x * 4, 4);
            most = std::max(most, maxChannelDifference(pa, pb));
        }
    }
    return most;
}

}  // namespace

// Tall shapes wait to be blended; text, shapes Cairo draws, shapes blended at once and clips
// must still come out in the order they were drawn, and nested clips must hold for shapes
// drawn after an inner one ends. The vector blending and the portable loops both.
TEST(CairoFastFill, KeepsTheDrawingOrderAcrossTextCairoShapesAndNestedClips) {
    const auto scene = [](CairoRenderer& r) {
        r.DrawRect(0xFF202020u, 0, 0, kWidth, kHeight);
        r.PushClipRect(4, 4, 80, 64);
        // Tall layers over the same pixels, two by two, with short shapes between the pairs.
        for (int i = 0; i < 8; ++i) {
            r.DrawRoundedRect(0x40000000u | (0x1F3F7Fu * (i + 1) & 0xFFFFFFu), 2, 1, 60, 68, 4, 0.0f, 0);
            if (i % 2 == 1) r.DrawRoundedRect(0x60FFFFFFu, 50, 6 + 4 * i, 30, 4, 1, 0.0f, 0);
        }
        r.DrawTextW(L"Wg", 0xFFFFFFFFu, 10, 10, L"Consolas", 12, false);
        r.DrawRoundedRect(0x80FF00FFu, 6, 2, 30, 66, 4, 1.0f, 0xFF00FF00u);   // tall, over the text
        r.DrawRoundedRect(0xC00000FFu, 12, 14, 20, 17, 4, 1.0f, 0xFF00FF00u);  // short, over that
        const PathPoint slanted[] = {{20, 20}, {50, 26}, {30, 44}};
        r.DrawPath(0xA0FF0000u, slanted, 3, 4, 0.0f, 0);  // drawn by Cairo, over the shapes
        r.PushClipRect(30, 0, 20, 70);
        r.DrawPath(0x8000FF00u, region(5, 80, 40, 30, 6, 17, 57).data(), 8, 4, 0.0f, 0);
        r.DrawPath(0, region(5, 80, 40, 30, 6, 17, 57).data(), 8, 4, 1.0f, 0xFFFFFFFFu);  // Cairo's
        r.PopClipRect();
        r.DrawRoundedRect(0x80FFFF00u, 40, 40, 60, 30, 4, 0.0f, 0);  // cut by the outer clip only
        r.PopClipRect();
        r.DrawRect(0xFF0000FFu, 80, 60, 10, 10);
    };
    for (bool vector : {true, false}) {
        UseVectorBlending(vector);
        for (float scale : {1.0f, 1.5f}) {
            auto cairo = renderer(scale, false);
            auto fast = renderer(scale, true);
            scene(*cairo);
            scene(*fast);
            EXPECT_LE(largestDifference(*cairo, *fast), tolerance(4)) << "scale " << scale << ", vector " << vector;
        }
    }
    UseVectorBlending(true);
}

// A new frame clears the surface; shapes still waiting from the last one must not land on it,
// then or with the next frame's shapes.
TEST(CairoFastFill, ANewFrameDropsShapesStillWaiting) {
    auto fast = renderer(1.0f, true);
    // Tall enough to wait.
    fast->DrawRoundedRect(0xFF0000FFu, 10, 0, 40, kHeight, 4, 1.0f, 0xFF00FF00u);
    fast->DrawRect(0x80FF0000u, 0, 0, 30, kHeight);
    ASSERT_TRUE(fast->BeginFrame());
    fast->DrawRect(0xFF000000u, 60, 40, 10, 10);
    const FrameImage frame = fast->GetFrame();
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            uint32_t p;
            std::memcpy(&p, frame.pixels + y * frame.stride + x * 4, 4);
            const bool inBlack = x >= 60 && x < 70 && y >= 40 && y < 50;
            ASSERT_EQ(p, inBlack ? 0xFF000000u : 0xFFFFFFFFu) << x << "," << y;
        }
    }
}

// The vector blending must give what the rule for one pixel gives, at every length and
// alignment (the vector loops start at a boundary and leave a tail).
TEST(CairoFastFill, VectorBlendingMatchesThePerPixelRule) {
    const uint32_t colours[] = {0xFF2040E0u, 0x60301008u, 0x01010000u, 0x80808080u, 0xFEFEFEFEu};
    uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (uint32_t colour : colours) {
        for (int start = 0; start < 8; ++start) {
            for (int count : {0, 1, 3, 7, 8, 9, 33, 100}) {
                std::vector<uint32_t> pixels(static_cast<size_t>(start + count)), expected;
                std::vector<uint8_t> coverage(pixels.size());
                for (size_t i = 0; i < pixels.size(); ++i) {
                    const uint32_t alpha = next() >> 24;  // premultiplied: no channel above alpha
                    const uint32_t v = next();
                    pixels[i] = alpha << 24 | (((v & 0xFF) * alpha / 255) << 16) |
                                ((((v >> 8) & 0xFF) * alpha / 255) << 8) | (((v >> 16) & 0xFF) * alpha / 255);
                    coverage[i] = static_cast<uint8_t>(next() >> 24);
                }
                std::vector<uint32_t> covered = pixels;
                expected = pixels;
                for (int i = start; i < start + count; ++i) BlendPixel(&expected[static_cast<size_t>(i)], colour);
                BlendSpan(pixels.data() + start, count, colour);
                EXPECT_EQ(pixels, expected) << std::hex << colour << std::dec << " " << start << "+" << count;
                expected = covered;
                for (int i = start; i < start + count; ++i)
                    BlendPixel(&expected[static_cast<size_t>(i)], ScalePixel(colour, coverage[static_cast<size_t>(i)]));
                BlendCoverage(covered.data() + start, coverage.data() + start, count, colour);
                EXPECT_EQ(covered, expected) << std::hex << colour << std::dec << " " << start << "+" << count;
            }
        }
    }
}
