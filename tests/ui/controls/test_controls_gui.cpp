// The controls in a real window under X: a harness program hosts one control at a time;
// xdotool drags, types, clicks and turns the wheel, xclip reads and writes the clipboard and
// import takes screenshots. Runs under xvfb-run, one GUI test at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cairo_screen_shot.h"
#include "tests/support/gui_probe.h"

namespace {

using gui::Near;

class ControlsGui : public gui::ProbeTest {
protected:
    void Start(const std::string& kind) {
        ASSERT_TRUE(StartProbe({NIMBREL_CONTROLS_HARNESS, kind})) << "the harness did not come up";
    }
    gui::Pixel At(int x, int y) const { return gui::ScreenPixel(window.DevX(x + 0.5), window.DevY(y + 0.5)); }

    bool AnswerBecomes(const std::string& command, const std::string& prefix, const std::string& expected) {
        return gui::Eventually([&] { return Ask(command, prefix) == expected; });
    }
    // A drag with the left button along the points (content units), each step seen by a frame
    // before the next.
    bool Drag(const std::vector<std::pair<double, double>>& points) {
        if (!MovePointer(points[0].first, points[0].second) || !PressButton(1)) return false;
        for (size_t i = 1; i < points.size(); ++i)
            if (!MovePointer(points[i].first, points[i].second)) return false;
        return ReleaseButton(1);
    }
    std::string Clipboard() { return gui::Run({"xclip", "-o", "-selection", "clipboard"}); }
};

}  // namespace

TEST_F(ControlsGui, DraggingATabPastItsNeighbourReordersTheTabs) {
    Start("tabs");
    // Four tabs of 116 units; the first is active (green), the others blue (probed above the titles).
    ASSERT_EQ(Ask("tabs", "TABS"), "TABS tab-A:0:116 tab-B:116:116 tab-C:232:116 tab-D:348:116 active=0");
    EXPECT_TRUE(gui::Eventually([&] { return Near(At(40, 5), 0, 0xC0, 0) && Near(At(156, 5), 0, 0, 0xC0); }));

    ASSERT_TRUE(Drag({{40, 20}, {50, 20}, {110, 20}, {170, 22}}));
    EXPECT_EQ(probe.WaitFor("MOVED"), "MOVED 0 1");
    EXPECT_EQ(Ask("tabs", "TABS"), "TABS tab-B:0:116 tab-A:116:116 tab-C:232:116 tab-D:348:116 active=1");
    // Once the tabs have slid into place, the screen shows the new order.
    EXPECT_TRUE(AnswerBecomes("animating", "ANIMATING", "ANIMATING 0"));
    EXPECT_TRUE(gui::Eventually([&] { return Near(At(40, 5), 0, 0, 0xC0) && Near(At(156, 5), 0, 0xC0, 0); }));
    for (const auto& line : probe.Lines()) EXPECT_NE(line.rfind("SELECTED", 0), 0u) << line;

    // A plain click on another tab selects it on the release.
    ASSERT_TRUE(MovePointer(260, 20));
    ASSERT_TRUE(Click(1));
    EXPECT_EQ(probe.WaitFor("SELECTED"), "SELECTED 2");
}

TEST_F(ControlsGui, TypeSelectCopyAndPasteInAnEditField) {
    Start("edit");
    ASSERT_TRUE(FocusWindow(400, 200)) << "the harness did not get the keyboard focus";
    gui::Run({"xdotool", "type", "--delay", "20", "hello world"});
    ASSERT_TRUE(AnswerBecomes("text", "TEXT", "TEXT hello world|caret=11"));

    ASSERT_TRUE(Keys({"shift+Home", "ctrl+c"}));
    EXPECT_TRUE(gui::Eventually([&] { return Clipboard() == "hello world"; }));

    // A mouse selection of "world".
    const std::string from = gui::Field(" " + Ask("charx 6", "CHARX").replace(0, 6, "x="), "x");
    const std::string to = gui::Field(" " + Ask("charx 11", "CHARX").replace(0, 6, "x="), "x");
    ASSERT_FALSE(from.empty());
    ASSERT_TRUE(Drag({{std::stoi(from) + 1, 34}, {std::stoi(to) + 2, 34}}));
    ASSERT_TRUE(Keys({"ctrl+c"}));
    EXPECT_TRUE(gui::Eventually([&] { return Clipboard() == "world"; }));

    // Text from another program: the line break is dropped, the accented letter kept.
    gui::Process owner;
    ASSERT_TRUE(owner.Start({"xclip", "-quiet", "-i", "-selection", "clipboard"}, {}, true));
    owner.Write("caf\xC3\xA9\nX");
    owner.CloseInput();
    ASSERT_TRUE(gui::Eventually([&] { return Clipboard() == "caf\xC3\xA9\nX"; }));
    ASSERT_TRUE(Keys({"End", "ctrl+v"}));
    EXPECT_TRUE(AnswerBecomes("text", "TEXT", "TEXT hello worldcaf\xC3\xA9X|caret=16"));

    // Copied back out, it is valid UTF-8.
    ASSERT_TRUE(Keys({"ctrl+a", "ctrl+c"}));
    EXPECT_TRUE(gui::Eventually([&] { return Clipboard() == "hello worldcaf\xC3\xA9X"; }));
}

TEST_F(ControlsGui, WheelAndScrollBarMoveAListOfAMillionRows) {
    Start("list");
    ASSERT_TRUE(MovePointer(200, 150));
    // A notch is three rows of 24; two notches glide to 144.
    gui::Run({"xdotool", "click", "--delay", "30", "--repeat", "2", "5"});
    EXPECT_TRUE(AnswerBecomes("pos", "POS", "POS 144 max=23999700 selected=-1"));
    gui::Run({"xdotool", "click", "4"});
    EXPECT_TRUE(AnswerBecomes("pos", "POS", "POS 72 max=23999700 selected=-1"));

    // Dragging the grip (at the top of the track) to the bottom reaches the last row.
    ASSERT_TRUE(Drag({{593, 10}, {593, 150}, {593, 295}}));
    EXPECT_TRUE(AnswerBecomes("pos", "POS", "POS 23999700 max=23999700 selected=-1"));
    EXPECT_TRUE(
        gui::Eventually([&] { return Near(At(593, 290), 255, 255, 255) && Near(At(593, 100), 0x30, 0x30, 0x30); }));

    // A click on a row selects and activates it.
    ASSERT_TRUE(MovePointer(100, 24 * 11 + 5));
    ASSERT_TRUE(Click(1));
    EXPECT_EQ(probe.WaitFor("ACTIVATED"), "ACTIVATED 999998");
}
