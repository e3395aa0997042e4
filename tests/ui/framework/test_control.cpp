// Colour statics, font sizing, and the control tree drawing into a recording renderer.
#include <gtest/gtest.h>

#include <memory>

#include "ui/framework/base_control.h"
#include "ui/framework/control.h"
#include "ui/framework/scrollbar.h"
#include "tests/support/recording_renderer.h"

using namespace wqz_nimbrel;
using Op = RecordingRenderer::Op;

namespace {

// Keys built from plain numbers. The tests below show the root treats kShift and kCtrl as
// modifiers and kKeyA as an ordinary key.
constexpr InputKey kShift = static_cast<InputKey>(10);
constexpr InputKey kCtrl = static_cast<InputKey>(11);
constexpr InputKey kKeyA = static_cast<InputKey>(100);

struct Root {
    // The control owns the renderer through the unique_ptr. rec is kept only for inspection and is
    // valid while control lives.
    RecordingRenderer* rec = new RecordingRenderer();
    Control control{nullptr, std::unique_ptr<IRenderer>(rec)};
};

}  // namespace

TEST(Colours, StaticsOfRendererAndControl) {
    // Colours pack as 0xAABBGGRR with an opaque alpha, so red 0xCC lands in the low byte. SwapBGR
    // swaps the low and third bytes, leaving alpha and green.
    EXPECT_EQ(IRenderer::GetColorFromRGB(0xCC, 0x7A, 0x00), 0xFF007ACCu);
    EXPECT_EQ(IRenderer::GetColorFromRGBA(1, 2, 3, 4), 0x04030201u);
    EXPECT_EQ(IRenderer::SwapBGR(0x11223344u), 0x11443322u);
    struct Case {
        const wchar_t* text;
        uint32_t expected;
    } cases[] = {
        {L"FF0000", 0xFF0000FFu},   {L"80FF0000", 0x800000FFu}, {L"007ACC", 0xFFCC7A00u},
        {L"", 0xFF000000u},         {L"#FF0000", 0x00000000u},  {L"FFFFFFFFF", 0xFFFFFFFFu},
        {L"  0x7acc", 0x00CC7A00u},  // eight characters: no alpha added
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IRenderer::GetColorFromHEX(c.text), c.expected);
        EXPECT_EQ(Control::GetColorFromHEX(c.text), c.expected);
    }
    // Points convert to pixels by 4/3: 12 gives 16 and 10 gives 13.33.
    EXPECT_FLOAT_EQ(IRenderer::PointsToPixels(12), 16.0f);
    EXPECT_FLOAT_EQ(IRenderer::PointsToPixels(10), 13.333333f);
}

TEST(Control, ScaleToFont) {
    struct Case {
        float value;
        uint8_t size;
        int expected;
    } cases[] = {{12, 12, 16}, {30, 9, 30}, {4, 13, 6}, {24, 9, 24}, {30, 14, 47}, {0, 10, 0}, {10, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Control::ScaleToFont(c.value, c.size), c.expected) << c.value << " at " << int(c.size);
    }
    // Rounds to nearest, with 2.5 going up.
    EXPECT_EQ(Control::ScaleToDpi(2.5f), 3);
    EXPECT_EQ(Control::ScaleToDpi(7.4f), 7);
}

TEST(Control, ChildDrawsAtItsPositionThroughTheRootRenderer) {
    Root r;
    // Every draw call of the child is moved by its position (10, 20) and sent to the root's
    // renderer.
    Control child(&r.control, 10, 20, 100, 50);
    Control grandchild(&child, 1, 2, 10, 10);
    EXPECT_EQ(child.GetRenderer(), r.rec);
    EXPECT_TRUE(child.DrawRect(0xFF0000FFu, 5, 5, 3, 4));
    EXPECT_TRUE(child.Text(L"hi", 0xFF000000u, 1, 1, L"Consolas", 9, true));
    EXPECT_TRUE(child.DrawRoundedRect(1, 0, 0, 8, 8, 3, 1.0f, 2));
    EXPECT_TRUE(child.DrawLine(1, 0, 0, 4, 4, 2.0f));
    child.PushClipRect(0, 0, 5, 5);
    child.PopClipRect();
    // A grandchild was placed relative to the root when created, not to its parent.
    grandchild.DrawRect(1, 0, 0, 1, 1);

    const auto& c = r.rec->calls;
    ASSERT_EQ(c.size(), 7u);
    EXPECT_EQ(c[0].op, Op::Rect);
    EXPECT_EQ(c[0].x, 15);
    EXPECT_EQ(c[0].y, 25);
    EXPECT_EQ(c[0].w, 3);
    EXPECT_EQ(c[1].op, Op::Text);
    EXPECT_EQ(c[1].text, L"hi");
    EXPECT_EQ(c[1].fontName, L"Consolas");
    EXPECT_EQ(c[1].fontSize, 9);
    EXPECT_TRUE(c[1].bold);
    EXPECT_EQ(c[1].x, 11);
    EXPECT_EQ(c[1].y, 21);
    EXPECT_EQ(c[2].radius, 3);
    EXPECT_EQ(c[2].x, 10);
    EXPECT_EQ(c[3].op, Op::Line);
    // A line records its second end point in w and h, so (4, 4) becomes (14, 24).
    EXPECT_EQ(c[3].w, 14);  // second end point moved too
    EXPECT_EQ(c[3].h, 24);
    EXPECT_EQ(c[4].op, Op::PushClip);
    EXPECT_EQ(c[4].x, 10);
    EXPECT_EQ(c[5].op, Op::PopClip);
    EXPECT_EQ(c[6].x, 1);
    EXPECT_EQ(c[6].y, 2);
}

TEST(Control, DrawPathMovesACopyAndRefusesAnEmptyList) {
    Root r;
    Control child(&r.control, 10, 20, 100, 50);
    // A null or empty point list is refused before the renderer is reached.
    EXPECT_FALSE(child.DrawPath(1, nullptr, 0, 0, 0, 0));
    PathPoint pts[3] = {{0, 0}, {10, 0}, {5, 5}};
    EXPECT_FALSE(child.DrawPath(1, pts, 0, 0, 0, 0));
    EXPECT_TRUE(r.rec->calls.empty());
    EXPECT_TRUE(child.DrawPath(1, pts, 3, 4, 1.0f, 2));
    // The recording renderer logs this two-point call yet returns false, which is why two calls
    // are recorded.
    EXPECT_FALSE(child.DrawPath(1, pts, 2, 0, 0, 0));  // the renderer refuses two points
    ASSERT_EQ(r.rec->calls.size(), 2u);
    const auto& p = r.rec->calls[0].points;
    ASSERT_EQ(p.size(), 3u);
    // The offset is applied to a copy: (5, 5) is recorded as (15, 25) while pts stays unchanged.
    EXPECT_EQ(p[2].x, 15);
    EXPECT_EQ(p[2].y, 25);
    EXPECT_EQ(pts[2].x, 5);  // the caller's points are untouched
}

TEST(Control, WithoutRenderer) {
    Control root(nullptr);
    EXPECT_FALSE(root.DrawRect(1, 0, 0, 1, 1));
    EXPECT_FALSE(root.Text(L"x", 1, 0, 0, L"", 0, false));
    EXPECT_EQ(root.GetTextWidth(L"abc", L"", 0, false), 0);
    EXPECT_EQ(root.GetTextWidthF(L"abc", L"", 0, false), 0.0f);
    // With no renderer, widths are 0 but the height and char width fall back to 16 and 7.
    EXPECT_EQ(root.GetTextHeight(L"abc", L"", 0), 16);
    EXPECT_EQ(root.GetCharWidthW(), 7);
    // Paint preparation and its end report success even though nothing can be drawn.
    EXPECT_TRUE(root.preparePaint(nullptr));
    EXPECT_TRUE(root.endPaint());
    root.PushClipRect(0, 0, 1, 1);
    root.PopClipRect();
}

TEST(Control, MetricsComeFromTheRenderer) {
    Root r;
    r.rec->charWidth = 8.5f;
    r.rec->lineHeight = 19;
    Control child(&r.control, 3, 3, 10, 10);
    // 3 characters × 8.5 = 25.5, which the integer form truncates to 25.
    EXPECT_EQ(child.GetTextWidth(L"abc", L"", 0, false), 25);
    EXPECT_FLOAT_EQ(child.GetTextWidthF(L"abc", L"", 0, false), 25.5f);
    EXPECT_EQ(child.GetTextHeight(L"", L"", 0), 19);
}

TEST(Control, NegativeSizesClampToZero) {
    Root r;
    // Sizes are clamped into 0 to 65535: −5 becomes 0 and 70000 becomes 65535.
    Control child(&r.control, 0, 0, -5, 70000);
    EXPECT_EQ(child.GetWidth(), 0u);
    EXPECT_EQ(child.GetHeight(), 65535u);
    child.SetRect(4, 5, 30, -1);
    EXPECT_EQ(child.GetPosX(), 4);
    EXPECT_EQ(child.GetWidth(), 30u);
    EXPECT_EQ(child.GetHeight(), 0u);
    r.control.SetSize(-800, -600);
    r.control.preparePaint(nullptr);
    // A zero-sized root does not set up a surface at all.
    EXPECT_TRUE(r.rec->CallsOf(Op::Initialize).empty());
}

TEST(Control, PaintPreparationWithoutAndWithWindowHooks) {
    Root r;
    r.control.SetSize(801, 601);
    // The argument-less form needs a window, which the root lacks without hooks.
    EXPECT_FALSE(r.control.preparePaint());  // no window
    EXPECT_TRUE(r.rec->calls.empty());

    // The order is fixed: Initialize at the root's size with scale 1, then PreparePaint, then
    // BeginFrame.
    EXPECT_TRUE(r.control.preparePaint(nullptr));
    ASSERT_EQ(r.rec->calls.size(), 3u);
    EXPECT_EQ(r.rec->calls[0].op, Op::Initialize);
    EXPECT_EQ(r.rec->calls[0].w, 801);
    EXPECT_EQ(r.rec->calls[0].h, 601);
    EXPECT_FLOAT_EQ(r.rec->calls[0].scale, 1.0f);
    EXPECT_EQ(r.rec->calls[1].op, Op::PreparePaint);
    EXPECT_EQ(r.rec->calls[2].op, Op::BeginFrame);
    EXPECT_TRUE(r.control.endPaint());
    EXPECT_EQ(r.rec->calls.back().op, Op::EndFrame);

    struct Target : IPaintTarget {
        bool Present(const FrameImage&) override { return true; }
    } target;
    int invalidations = 0;
    ControlWindowHooks hooks;
    hooks.deviceScale = [] { return 1.5f; };
    hooks.contentScale = [] { return 2.0f; };
    hooks.paintTarget = [&] { return &target; };
    hooks.invalidate = [&] { return ++invalidations > 0; };
    // A child reads scales and invalidation through the root's hooks.
    r.control.SetWindowHooks(hooks);
    Control child(&r.control, 0, 0, 10, 10);
    EXPECT_FLOAT_EQ(child.GetDeviceScale(), 1.5f);
    EXPECT_FLOAT_EQ(child.GetContentScale(), 2.0f);
    EXPECT_TRUE(child.ForceRepaint());
    EXPECT_EQ(invalidations, 1);

    r.rec->Clear();
    EXPECT_TRUE(r.control.preparePaint());
    // The surface scale is the product of device and content scales: 1.5 × 2.0 = 3.0. The hook's
    // paint target is handed to PreparePaint.
    EXPECT_FLOAT_EQ(r.rec->calls[0].scale, 3.0f);
    EXPECT_EQ(r.rec->calls[1].target, &target);

    // A surface that cannot be set up skips the paint.
    r.rec->Clear();
    r.rec->initializeResult = false;
    EXPECT_FALSE(r.control.preparePaint());
    // Only the failed Initialize is recorded, with no PreparePaint or BeginFrame.
    EXPECT_EQ(r.rec->calls.size(), 1u);
}

TEST(Control, RendererOwnershipAndFontSize) {
    struct Probe : RecordingRenderer {
        bool* gone;
        explicit Probe(bool* gone) : gone(gone) {}
        ~Probe() override { *gone = true; }
    };
    bool gone = false;
    auto* probe = new Probe(&gone);
    {
        Control root(nullptr);
        root.SetFontSize(12);
        root.SetRenderer(std::unique_ptr<IRenderer>(probe));
        // A font size set before the renderer is attached is passed on to it at SetRenderer.
        EXPECT_EQ(probe->defaultFontSize, 12);
        {
            Control child(&root, 0, 0, 1, 1);
            EXPECT_EQ(child.GetFontSize(), 12);
            // A child cannot replace or drop the root's renderer.
            child.SetRenderer(nullptr);  // only the root owns a renderer
            EXPECT_EQ(child.GetRenderer(), probe);
        }
        EXPECT_FALSE(gone);
        root.SetFontSize(9);
        EXPECT_EQ(probe->defaultFontSize, 9);
    }
    // The renderer is destroyed only with the root that owns it.
    EXPECT_TRUE(gone);
}

TEST(Control, ModifiersAndForwardsToTheAttachedView) {
    struct View : BaseControl {
        using BaseControl::BaseControl;
        bool OnKeyDown(InputKey key) override {
            ++keys;
            return key == kKeyA;
        }
        bool OnKeyUp(InputKey) override { return false; }
        bool OnInputChar(wchar_t c) override {
            chars += c;
            return true;
        }
        bool OnMouseDown(int, int, int) override { return true; }
        int keys = 0;
        std::wstring chars;
    };
    Control root(nullptr);
    EXPECT_FALSE(root.getIsShiftPressed());
    // Modifier flags are tracked even when no view takes the key.
    EXPECT_FALSE(root.KeyDownUp(kShift, true));  // no view, but the flag still follows
    EXPECT_TRUE(root.getIsShiftPressed());
    root.UpdateModifiers(kCtrl, true);
    EXPECT_TRUE(root.getIsCtrlPressed());
    // Ctrl also answers as the command modifier.
    EXPECT_TRUE(root.getIsCommandPressed());
    root.UpdateModifiers(kShift, false);
    EXPECT_FALSE(root.getIsShiftPressed());

    int repaints = 0;
    ControlWindowHooks hooks;
    hooks.invalidate = [&] { return ++repaints > 0; };
    hooks.isShiftDown = [] { return true; };
    root.SetWindowHooks(hooks);
    EXPECT_TRUE(root.getIsShiftPressed());  // the window decides when there is one

    View view(&root);
    EXPECT_FALSE(root.MouseDown(1, 1, 0));
    EXPECT_TRUE(root.SetBaseControl(&view));
    EXPECT_TRUE(root.KeyDownUp(kKeyA, true));
    // Shift is still forwarded, counting as the view's second key, but the view does not handle
    // it.
    EXPECT_FALSE(root.KeyDownUp(kShift, true));
    EXPECT_TRUE(root.InputChar(L'q'));
    EXPECT_TRUE(root.MouseDown(1, 1, 0));
    // View leaves OnMouseUp to BaseControl, which reports it unhandled.
    EXPECT_FALSE(root.MouseUp(1, 1, 0));
    EXPECT_EQ(view.keys, 2);
    EXPECT_EQ(view.chars, L"q");
    // The character was handled too, yet it caused no repaint.
    EXPECT_EQ(repaints, 2);  // the handled key and the handled press

    // BaseControl's own answers.
    EXPECT_TRUE(view.CanFocus());
    EXPECT_FALSE(view.HitTest(0, 0));
    EXPECT_FALSE(view.Copy());
    view.SetFocus(true);
    EXPECT_TRUE(view.HasFocus());
    EXPECT_EQ(view.GetControl(), &root);
}

TEST(Control, ScrollForwardsReachTheViewsScrollBar) {
    struct View : BaseControl {
        using BaseControl::BaseControl;
        bool OnKeyDown(InputKey) override { return false; }
        bool OnKeyUp(InputKey) override { return false; }
        bool OnInputChar(wchar_t) override { return false; }
    };
    Control root(nullptr);
    root.SetSize(400, 100);
    EXPECT_FALSE(root.UpdateScrollInfo());
    // The wheel delta travels in bits 16 to 31 of the first argument. Without a view there is
    // nothing to scroll.
    EXPECT_FALSE(root.DoWheel(uint64_t{120} << 16, 0));
    View view(&root);
    ASSERT_NE(view.GetScrollbar(), nullptr);
    root.SetBaseControl(&view);
    EXPECT_TRUE(root.UpdateScrollInfo());
    Scrollbar* bar = view.GetScrollbar();
    bar->SetContentHeight(1000);
    bar->SetScrollPos(500);
    // One notch away from the user: 3 lines of 24 units up.
    EXPECT_TRUE(root.DoWheel(uint64_t{120} << 16, 0));
    // One notch of 120 moves 3 lines of 24 units: 500 − 72 = 428.
    EXPECT_EQ(bar->GetScrollPos(), 428);
    // Half notches carry over; toward the user scrolls down.
    const uint64_t halfDown = static_cast<uint16_t>(-60);
    // A half notch is held back and scrolls nothing. The second completes a full notch down: 428 +
    // 72 = 500.
    EXPECT_FALSE(root.DoWheel(halfDown << 16, 0));
    EXPECT_TRUE(root.DoWheel(halfDown << 16, 0));
    EXPECT_EQ(bar->GetScrollPos(), 500);
    // Each DoScroll call here moves a single unit, up for 0 and down for 1.
    EXPECT_TRUE(root.DoScroll(0, 0));
    EXPECT_EQ(bar->GetScrollPos(), 499);
    EXPECT_TRUE(root.DoScroll(1, 0));
    EXPECT_EQ(bar->GetScrollPos(), 500);
    // A taller control leaves less to scroll: the position is clamped again.
    root.SetSize(400, 900);
    // With 1000 units of content in a 900-high control, the maximum position is 100.
    EXPECT_EQ(bar->GetScrollPos(), 100);
}
