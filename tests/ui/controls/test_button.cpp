// Buttons: clicks, toggles, hover, drawing and routing.
#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/framework/controls_fixture.h"
#include "ui/framework/input_key.h"
#include "ui/controls/button.h"

using namespace wqz_nimbrel;
using namespace wqz_nimbrel::test;
using Op = RecordingRenderer::Op;

namespace {

struct ButtonFixture : ControlsFixture {
    Control area{&root, 100, 200, 400, 50};
    Button button{&area};
    int clicks = 0;
    std::vector<bool> statesSeen;
    ButtonFixture() {
        button.SetText(L"Find");
        button.onClick = [this] {
            ++clicks;
            statesSeen.push_back(button.GetToggleState());
        };
        Draw();
    }
    void Draw() { button.Draw(10, 5, 80, 30, 0xFF111111, 0xFFEEEEEE, 0xFF333333, L"Menlo", 13, 3); }
};

}  // namespace

TEST(Button, ClickIsAPressAndAReleaseInside) {
    ButtonFixture f;
    EXPECT_TRUE(f.button.OnMouseDown(20, 10, 0));
    EXPECT_TRUE(f.button.pressed);
    EXPECT_TRUE(f.button.OnMouseUp(85, 30, 0));
    EXPECT_EQ(f.clicks, 1);

    // Released outside: no click, the press is over; a later release inside does nothing.
    f.button.OnMouseDown(20, 10, 0);
    EXPECT_FALSE(f.button.OnMouseUp(95, 10, 0));
    EXPECT_FALSE(f.button.pressed);
    EXPECT_FALSE(f.button.OnMouseUp(20, 10, 0));
    EXPECT_EQ(f.clicks, 1);

    // The press survives the pointer leaving and coming back.
    f.button.OnMouseDown(20, 10, 0);
    f.button.OnMouseLeave();
    EXPECT_TRUE(f.button.OnMouseUp(20, 10, 0));
    EXPECT_EQ(f.clicks, 2);

    // Other buttons and presses outside are not handled.
    EXPECT_FALSE(f.button.OnMouseDown(20, 10, 1));
    EXPECT_FALSE(f.button.OnMouseDown(9, 10, 0));
    EXPECT_FALSE(f.button.OnMouseDown(90, 10, 0));  // the right edge is outside
    EXPECT_FALSE(f.button.OnMouseUp(20, 10, 1));
}

TEST(Button, ToggleFlipsBeforeTheCallback) {
    ButtonFixture f;
    f.button.SetToggle(true);
    for (int i = 0; i < 2; ++i) {
        f.button.OnMouseDown(20, 10, 0);
        f.button.OnMouseUp(20, 10, 0);
    }
    EXPECT_EQ(f.statesSeen, (std::vector<bool>{true, false}));
}

TEST(Button, HoverAndFillColour) {
    ButtonFixture f;
    EXPECT_TRUE(f.button.OnMouseMove(20, 10));
    EXPECT_FALSE(f.button.OnMouseMove(21, 10));
    EXPECT_TRUE(f.button.OnMouseMove(200, 10));
    EXPECT_FALSE(f.button.OnMouseLeave());

    struct Case {
        bool hovered, pressed, toggle, state;
        uint32_t fill;
    } cases[] = {
        {false, false, false, false, 0xFF111111}, {true, false, false, false, 0xFF333333},
        {false, true, false, false, 0xFF333333},  {false, false, true, true, 0xFF333333},
        {false, false, false, true, 0xFF111111},  // the state of a push button does not count
    };
    for (const Case& c : cases) {
        f.button.hovered = c.hovered;
        f.button.pressed = c.pressed;
        f.button.SetToggle(c.toggle);
        f.button.SetToggleState(c.state);
        f.rec->Clear();
        f.Draw();
        auto rects = f.rec->CallsOf(Op::RoundedRect);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].colour, c.fill);
    }
    auto rect = f.rec->CallsOf(Op::RoundedRect)[0];
    EXPECT_EQ(rect.x, 110);  // moved by the control's position
    EXPECT_EQ(rect.y, 205);
    EXPECT_EQ(rect.radius, 3);
    auto text = f.rec->CallsOf(Op::Text)[0];
    EXPECT_EQ(text.x, 110 + (80 - 28) / 2);
    EXPECT_EQ(text.y, 205 + (30 - 16) / 2);
}

TEST(Button, RoutedThroughTheMouseManager) {
    ButtonFixture f;
    f.root.GetMouseManager()->RegisterTarget(&f.button);
    EXPECT_TRUE(f.button.MouseHitTest(115, 210));
    EXPECT_FALSE(f.button.MouseHitTest(15, 10));  // the local rectangle in root space is not it
    EXPECT_TRUE(f.root.HandleMouseDown(115, 210, 0));
    EXPECT_TRUE(f.root.HandleMouseUp(115, 210, 0));
    EXPECT_EQ(f.clicks, 1);
    // A disabled button is skipped.
    f.button.enabled = false;
    EXPECT_FALSE(f.root.HandleMouseDown(115, 210, 0));
    EXPECT_EQ(f.button.GetMouseZOrder(), 0);
}
