// The plain renderer, by pixel probes of the frames it presents: whole-pixel borders, the clamp
// at negative coordinates, a surface that never shrinks and is never cleared, no anti-aliasing.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "ui/native/cairo_native_renderer.h"

using namespace wqz_nimbrel;

namespace {

// Colours passed to the renderer are 0xAABBGGRR, so red sits in the lowest byte.
constexpr uint32_t kRed = 0xFF0000FF;   // 0xAABBGGRR
constexpr uint32_t kBlue = 0xFFFF0000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
// The same colours as ARGB32 pixels.
constexpr uint32_t kRedPixel = 0xFFFF0000;
constexpr uint32_t kBluePixel = 0xFF0000FF;
constexpr uint32_t kWhitePixel = 0xFFFFFFFF;

// Keeps a copy of the last frame presented to it.
class CapturingTarget : public IPaintTarget {
public:
    // Rows are copied one by one because the frame's stride may exceed width * 4; pixels ends up
    // packed, and presents counts the calls.
    bool Present(const FrameImage& frame) override {
        width = frame.width;
        height = frame.height;
        pixels.assign(static_cast<size_t>(width) * height, 0);
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(frame.pixels + static_cast<size_t>(y) * frame.stride);
            std::copy(row, row + width, pixels.begin() + static_cast<size_t>(y) * width);
        }
        ++presents;
        return true;
    }
    // Row-major lookup with no bounds check; the coordinates must be inside the last frame.
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

    int width = 0, height = 0, presents = 0;
    std::vector<uint32_t> pixels;
};

class NativeRendererTest : public ::testing::Test {
protected:
    // One paint of width x height content units; `draw` runs between BeginFrame and EndFrame.
    template <typename Draw>
    void paint(int width, int height, float scale, Draw draw) {
        ASSERT_TRUE(renderer.PreparePaint(&target, width, height, scale));
        ASSERT_TRUE(renderer.BeginFrame());
        draw();
        ASSERT_TRUE(renderer.EndFrame());
    }

    NativeRenderer renderer;
    CapturingTarget target;
};

TEST_F(NativeRendererTest, BorderIsWholePixelsInsideTheRectangle) {
    struct Case {
        float width;
        int pixels;
    } cases[] = {{0.4f, 1}, {1.0f, 1}, {2.6f, 3}, {3.4f, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        paint(40, 40, 1.0f, [&] {
            renderer.DrawRect(kWhite, 0, 0, 40, 40);
            EXPECT_TRUE(renderer.DrawRoundedRect(kRed, 10, 10, 20, 20, 6, c.width, kBlue));
        });
        // Each side is c.pixels wide, inside the rectangle, and the corners are square.
        const int last = 10 + c.pixels - 1;
        for (int i = 0; i < c.pixels; ++i) {
            EXPECT_EQ(target.at(10 + i, 20), kBluePixel);
            EXPECT_EQ(target.at(29 - i, 20), kBluePixel);
            EXPECT_EQ(target.at(20, 10 + i), kBluePixel);
            EXPECT_EQ(target.at(20, 29 - i), kBluePixel);
        }
        EXPECT_EQ(target.at(last + 1, 20), kRedPixel);
        // This is 38 - last, the first column inside the right border: with 3 pixels, last is 12,
        // the border is 27 to 29, and 26 must be red.
        EXPECT_EQ(target.at(28 - last + 10, 20), kRedPixel);
        // The corner pixel is border colour despite a radius of 6, so corners stay square.
        EXPECT_EQ(target.at(10, 10), kBluePixel);
        EXPECT_EQ(target.at(9, 20), kWhitePixel);
        EXPECT_EQ(target.at(30, 20), kWhitePixel);
    }
}

TEST_F(NativeRendererTest, NegativeStartIsFilledFromZero) {
    paint(20, 20, 1.0f, [&] {
        renderer.DrawRect(kWhite, 0, 0, 20, 20);
        // Starting at -5,-3 with size 15x8, the rectangle covers x 0 to 9 and y 0 to 4 after
        // clamping.
        renderer.DrawRect(kRed, -5, -3, 15, 8);  // ends at x 10, y 5
    });
    EXPECT_EQ(target.at(0, 0), kRedPixel);
    EXPECT_EQ(target.at(9, 4), kRedPixel);
    EXPECT_EQ(target.at(10, 4), kWhitePixel);
    EXPECT_EQ(target.at(9, 5), kWhitePixel);
}

TEST_F(NativeRendererTest, SmallerPaintKeepsTheLargerSurfaceAndItsPixels) {
    paint(100, 80, 1.0f, [&] { renderer.DrawRect(kRed, 0, 0, 100, 80); });
    EXPECT_EQ(renderer.GetSurfaceWidth(), 100);
    EXPECT_EQ(renderer.GetSurfaceHeight(), 80);
    // Nothing clears: what the smaller paint leaves alone is the previous paint's.
    paint(50, 40, 1.0f, [&] { renderer.DrawRect(kBlue, 0, 0, 10, 10); });
    EXPECT_EQ(renderer.GetSurfaceWidth(), 100);
    EXPECT_EQ(renderer.GetSurfaceHeight(), 80);
    EXPECT_EQ(target.width, 50);
    EXPECT_EQ(target.height, 40);
    EXPECT_EQ(target.at(5, 5), kBluePixel);
    // The smaller frame still shows the first paint here, because the second paint only drew
    // 10x10.
    EXPECT_EQ(target.at(49, 39), kRedPixel);
    // Wider but lower grows the width only.
    paint(120, 10, 1.0f, [] {});
    EXPECT_EQ(renderer.GetSurfaceWidth(), 120);
    EXPECT_EQ(renderer.GetSurfaceHeight(), 80);
}

TEST_F(NativeRendererTest, ScaleMapsUnitsToCeiledPixels) {
    // At scale 1.5, 11x10 units become 16.5x15 pixels, rounded up to 17x15; the red rectangle at 2
    // with size 4 covers pixels 3 up to 9, not including 9.
    paint(11, 10, 1.5f, [&] {
        renderer.DrawRect(kWhite, 0, 0, 11, 10);
        renderer.DrawRect(kRed, 2, 2, 4, 4);  // pixels 3 to 8
    });
    EXPECT_EQ(target.width, 17);  // ceil(16.5)
    EXPECT_EQ(target.height, 15);
    EXPECT_EQ(target.at(2, 5), kWhitePixel);
    EXPECT_EQ(target.at(3, 5), kRedPixel);
    EXPECT_EQ(target.at(8, 5), kRedPixel);
    EXPECT_EQ(target.at(9, 5), kWhitePixel);
}

TEST_F(NativeRendererTest, ShapesAndTextAreNotAntiAliased) {
    const PathPoint triangle[] = {{2, 2}, {37, 9}, {11, 37}};
    paint(40, 40, 1.0f, [&] {
        renderer.DrawRect(kWhite, 0, 0, 40, 40);
        EXPECT_TRUE(renderer.DrawPath(kRed, triangle, 3, 8, 1.6f, kBlue));
        EXPECT_TRUE(renderer.DrawLine(kBlue, 0, 39, 39, 20, 0.3f));
        EXPECT_TRUE(renderer.DrawTextW(L"Ag", kRed, 20, 20, L"DejaVu Sans", 10, true));
    });
    // Any blending would add colours beyond these three, so the set of distinct pixels must have
    // exactly three members.
    std::set<uint32_t> seen(target.pixels.begin(), target.pixels.end());
    EXPECT_EQ(seen, (std::set<uint32_t>{kWhitePixel, kRedPixel, kBluePixel}));
    // A path of two points is rejected.
    EXPECT_FALSE(renderer.DrawPath(kRed, triangle, 2, 0, 0.0f, 0));
}

TEST_F(NativeRendererTest, ClipsNestAndAFrameStartsWithoutThem) {
    paint(20, 20, 1.0f, [&] {
        renderer.DrawRect(kWhite, 0, 0, 20, 20);
        renderer.PushClipRect(0, 0, 10, 20);
        // Nested clips intersect: 0 to 10 and 5 to 15 leave 5 to 10, and after the pop the blue
        // rectangle is clipped to 0 to 10 again.
        renderer.PushClipRect(5, 0, 10, 20);
        renderer.DrawRect(kRed, 0, 0, 20, 10);  // lands on x 5 to 9 only
        renderer.PopClipRect();
        renderer.DrawRect(kBlue, 0, 10, 20, 10);  // x 0 to 9
        renderer.PushClipRect(0, 0, 1, 1);        // left open on purpose
    });
    EXPECT_EQ(target.at(4, 5), kWhitePixel);
    EXPECT_EQ(target.at(5, 5), kRedPixel);
    EXPECT_EQ(target.at(10, 5), kWhitePixel);
    EXPECT_EQ(target.at(9, 15), kBluePixel);
    EXPECT_EQ(target.at(10, 15), kWhitePixel);
    // The clip left open in the last frame would confine this fill to one pixel; (19,19) turning
    // red shows the new frame started without it.
    paint(20, 20, 1.0f, [&] { renderer.DrawRect(kRed, 0, 0, 20, 20); });
    EXPECT_EQ(target.at(19, 19), kRedPixel);
}

TEST_F(NativeRendererTest, TextMeasuresAndSurvivesInvalidUnits) {
    int narrow = renderer.GetTextWidth(L"i", L"DejaVu Sans Mono", 10, false);
    int wide = renderer.GetTextWidth(L"iiii", L"DejaVu Sans Mono", 10, false);
    EXPECT_GT(narrow, 0);
    // In a monospaced family four i's measure exactly four times one.
    EXPECT_EQ(wide, 4 * narrow);
    // The fixed-pitch families of the settings are monospaced here too.
    for (const wchar_t* family : {L"Consolas", L"Courier New", L"Lucida Console", L"Menlo"})
        EXPECT_EQ(renderer.GetTextWidth(L"i", family, 10, false), renderer.GetTextWidth(L"W", family, 10, false))
            << family;
    EXPECT_EQ(renderer.GetTextWidth(L"ab", L"DejaVu Sans", 10, true),
              renderer.GetTextWidth(L"ab", L"DejaVu Sans", 10, false));
    // Even an empty string gets a line height that grows with the font size.
    EXPECT_GT(renderer.GetTextHeight(L"", L"DejaVu Sans", 20), renderer.GetTextHeight(L"", L"DejaVu Sans", 10));
    // Size 0 is the default size.
    renderer.SetDefaultFontSize(20);
    EXPECT_EQ(renderer.GetTextHeight(L"", L"DejaVu Sans", 0), renderer.GetTextHeight(L"", L"DejaVu Sans", 20));
    paint(40, 20, 1.0f, [&] {
        renderer.DrawRect(kWhite, 0, 0, 40, 20);
        // 0xDC80 is an unpaired low surrogate; the draw still succeeds, and the pixel drawn after
        // it shows rendering went on.
        EXPECT_TRUE(renderer.DrawTextW(std::wstring(L"a") + wchar_t(0xDC80), kRed, 0, 0, L"DejaVu Sans", 10, false));
        EXPECT_TRUE(renderer.DrawRect(kBlue, 39, 19, 1, 1));
    });
    EXPECT_EQ(target.at(39, 19), kBluePixel);
}

TEST_F(NativeRendererTest, NothingToPaintWithoutTargetOrSize) {
    // Before any PreparePaint there is no surface, so drawing fails.
    EXPECT_FALSE(renderer.DrawRect(kRed, 0, 0, 1, 1));  // no surface yet
    renderer.PreparePaint(nullptr, 10, 10, 1.0f);
    EXPECT_FALSE(renderer.BeginFrame());
    renderer.PreparePaint(&target, 0, 10, 1.0f);
    // A zero width fails like a null target; EndFrame then succeeds but presents nothing.
    EXPECT_FALSE(renderer.BeginFrame());
    EXPECT_TRUE(renderer.EndFrame());
    EXPECT_EQ(target.presents, 0);
}

}  // namespace
