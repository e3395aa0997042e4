// Panels: open and close, Escape, mouse routing, drawing.
#include <gtest/gtest.h>

#include "tests/ui/framework/controls_fixture.h"
#include "ui/controls/panel.h"
#include "ui/framework/input_key.h"

using namespace wqz_nimbrel;
using namespace wqz_nimbrel::test;
using Op = RecordingRenderer::Op;

namespace {

// A panel whose height comes from an override and whose Close counts its calls, so the tests can
// check the height used in drawing and that Escape reaches Close through the virtual call.
class TallPanel : public Panel {
public:
    using Panel::Panel;
    uint32_t GetHeight() const override { return 120; }
    void Close() override {
        ++closes;
        // Calling the base keeps the real closing, so IsOpen turns false after Escape.
        Panel::Close();
    }
    int closes = 0;
};

}  // namespace

TEST(Panel, OpenCloseAndEscape) {
    ControlsFixture f;
    // The area spans x 0..799 and y 500..599. The hit tests below probe its edges: (799, 599) is
    // inside and (10, 499) is one row above.
    Control area(&f.root, 0, 500, 800, 100);
    TallPanel panel(&area);
    EXPECT_FALSE(panel.IsOpen());
    EXPECT_FALSE(panel.OnKeyDown(InputKey::Escape));  // closed: not handled
    EXPECT_FALSE(panel.CanReceiveMouse());
    EXPECT_FALSE(panel.HitTest(10, 510));
    panel.Open();
    EXPECT_TRUE(panel.CanReceiveMouse());
    EXPECT_TRUE(panel.HitTest(10, 510));
    EXPECT_TRUE(panel.MouseHitTest(799, 599));
    EXPECT_FALSE(panel.MouseHitTest(10, 499));
    EXPECT_FALSE(panel.OnKeyDown(InputKey::Enter));
    EXPECT_TRUE(panel.OnKeyDown(InputKey::Escape));  // through the virtual Close
    EXPECT_EQ(panel.closes, 1);
    EXPECT_FALSE(panel.IsOpen());
    EXPECT_FALSE(panel.CanFocus());
    EXPECT_EQ(panel.GetMouseZOrder(), 20);
    EXPECT_EQ(panel.GetMouseParentControl(), &area);
    // A press while closed, here also outside the area, is not handled.
    EXPECT_FALSE(panel.OnMouseDown(10, 10, 0));
}

TEST(Panel, DrawsItsBackgroundOnlyWhileOpen) {
    ControlsFixture f;
    Control area(&f.root, 0, 500, 800, 100);
    TallPanel panel(&area);
    // While closed, Draw makes no renderer call at all.
    panel.Draw();
    EXPECT_TRUE(f.rec->calls.empty());
    panel.Open();
    panel.Draw();
    auto rects = f.rec->CallsOf(Op::Rect);
    // Two rectangles: the background first, then a 1-pixel line as wide as the area.
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].colour, 0xFF252526u);
    EXPECT_EQ(rects[0].y, 500);
    // 120 comes from GetHeight, not from the area's 100.
    EXPECT_EQ(rects[0].h, 120);  // the derived height
    EXPECT_EQ(rects[1].colour, 0xFF3C3C3Cu);
    EXPECT_EQ(rects[1].h, 1);
    EXPECT_EQ(rects[1].w, 800);
}
