// The controls in a real window under X: a harness program hosts one control at a time;
// xdotool drags, types, clicks and turns the wheel, xclip reads and writes the clipboard and
// import takes screenshots. Runs under xvfb-run, one GUI test at a time.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/gui_process.h"

namespace {

std::string Field(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 2;
    return line.substr(start, line.find(' ', start) - start);
}

struct Pixel {
    int r = -1, g = -1, b = -1;
};

bool Near(Pixel p, int r, int g, int b) {
    return std::abs(p.r - r) < 40 && std::abs(p.g - g) < 40 && std::abs(p.b - b) < 40;
}

// One pixel of the screen, device coordinates.
Pixel ScreenPixel(int x, int y) {
    const std::string path = "/tmp/nimbrel_controls_shot_" + std::to_string(getpid()) + ".png";
    gui::Run({"import", "-window", "root", "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y), path});
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    unlink(path.c_str());
    Pixel p;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        const uint32_t v = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
        p = {int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)};
    }
    cairo_surface_destroy(surface);
    return p;
}

class ControlsGui : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test command runs it under xvfb-run)";
        std::signal(SIGPIPE, SIG_IGN);
    }

    void Start(const std::string& kind) {
        ASSERT_TRUE(harness.Start({NIMBREL_CONTROLS_HARNESS, kind}));
        const std::string line = harness.WaitFor("READY");
        ASSERT_FALSE(line.empty()) << "the harness did not come up";
        xid = std::stoul(Field(line, "xid"), nullptr, 16);
        x0 = std::stoi(Field(line, "x"));
        y0 = std::stoi(Field(line, "y"));
        scale = std::stod(Field(line, "native"));
    }
    std::string X(int units) const { return std::to_string(x0 + int(units * scale)); }
    std::string Y(int units) const { return std::to_string(y0 + int(units * scale)); }
    Pixel At(int x, int y) const { return ScreenPixel(x0 + int((x + 0.5) * scale), y0 + int((y + 0.5) * scale)); }

    // The answer to a command.
    std::string Ask(const std::string& command, const std::string& prefix) {
        harness.Send(command);
        return harness.WaitFor(prefix);
    }
    bool AnswerBecomes(const std::string& command, const std::string& prefix, const std::string& expected) {
        return gui::Eventually([&] { return Ask(command, prefix) == expected; });
    }
    void Focus() {
        gui::Run({"xdotool", "mousemove", X(400), Y(200)});
        gui::Run({"xdotool", "windowfocus", "--sync", std::to_string(xid)});
    }

    gui::Process harness;
    unsigned long xid = 0;
    int x0 = 0, y0 = 0;
    double scale = 1.0;
};

}  // namespace

TEST_F(ControlsGui, DraggingATabPastItsNeighbourReordersTheTabs) {
    Start("tabs");
    // Four tabs of 116 units; the first is active (green), the others blue (probed above the titles).
    ASSERT_EQ(Ask("tabs", "TABS"), "TABS tab-A:0:116 tab-B:116:116 tab-C:232:116 tab-D:348:116 active=0");
    EXPECT_TRUE(gui::Eventually([&] { return Near(At(40, 5), 0, 0xC0, 0) && Near(At(156, 5), 0, 0, 0xC0); }));

    gui::Run({"xdotool", "mousemove", X(40), Y(20), "sleep", "0.1", "mousedown", "1", "sleep", "0.1", "mousemove",
              X(50), Y(20), "sleep", "0.1", "mousemove", X(110), Y(20), "sleep", "0.1", "mousemove", X(170), Y(22),
              "sleep", "0.1", "mouseup", "1"});
    EXPECT_EQ(harness.WaitFor("MOVED"), "MOVED 0 1");
    EXPECT_EQ(Ask("tabs", "TABS"), "TABS tab-B:0:116 tab-A:116:116 tab-C:232:116 tab-D:348:116 active=1");
    // Once the tabs have slid into place, the screen shows the new order.
    EXPECT_TRUE(AnswerBecomes("animating", "ANIMATING", "ANIMATING 0"));
    EXPECT_TRUE(gui::Eventually([&] { return Near(At(40, 5), 0, 0, 0xC0) && Near(At(156, 5), 0, 0xC0, 0); }));
    for (const auto& line : harness.Lines()) EXPECT_NE(line.rfind("SELECTED", 0), 0u) << line;

    // A plain click on another tab selects it on the release.
    gui::Run({"xdotool", "mousemove", X(260), Y(20), "sleep", "0.1", "click", "1"});
    EXPECT_EQ(harness.WaitFor("SELECTED"), "SELECTED 2");
}

TEST_F(ControlsGui, TypeSelectCopyAndPasteInAnEditField) {
    Start("edit");
    Focus();
    gui::Run({"xdotool", "type", "--delay", "20", "hello world"});
    ASSERT_TRUE(AnswerBecomes("text", "TEXT", "TEXT hello world|caret=11"));

    gui::Run({"xdotool", "key", "--delay", "30", "shift+Home", "ctrl+c"});
    EXPECT_TRUE(gui::Eventually([] { return gui::Run({"xclip", "-o", "-selection", "clipboard"}) == "hello world"; }));

    // A mouse selection of "world".
    const std::string from = Field(" " + Ask("charx 6", "CHARX").replace(0, 6, "x="), "x");
    const std::string to = Field(" " + Ask("charx 11", "CHARX").replace(0, 6, "x="), "x");
    ASSERT_FALSE(from.empty());
    gui::Run({"xdotool", "mousemove", X(std::stoi(from) + 1), Y(34), "sleep", "0.1", "mousedown", "1", "sleep", "0.1",
              "mousemove", X(std::stoi(to) + 2), Y(34), "sleep", "0.1", "mouseup", "1", "sleep", "0.1", "key",
              "ctrl+c"});
    EXPECT_TRUE(gui::Eventually([] { return gui::Run({"xclip", "-o", "-selection", "clipboard"}) == "world"; }));

    // Text from another program: the line break is dropped, the accented letter kept.
    gui::Process owner;
    ASSERT_TRUE(owner.Start({"xclip", "-quiet", "-i", "-selection", "clipboard"}, {}, true));
    owner.Write("caf\xC3\xA9\nX");
    owner.CloseInput();
    ASSERT_TRUE(gui::Eventually([] {
        return gui::Run({"xclip", "-o", "-selection", "clipboard"}) == "caf\xC3\xA9\nX";
    }));
    gui::Run({"xdotool", "key", "--delay", "30", "End", "ctrl+v"});
    EXPECT_TRUE(AnswerBecomes("text", "TEXT", "TEXT hello worldcaf\xC3\xA9X|caret=16"));

    // Copied back out, it is valid UTF-8.
    gui::Run({"xdotool", "key", "--delay", "30", "ctrl+a", "ctrl+c"});
    EXPECT_TRUE(gui::Eventually(
        [] { return gui::Run({"xclip", "-o", "-selection", "clipboard"}) == "hello worldcaf\xC3\xA9X"; }));
}

TEST_F(ControlsGui, WheelAndScrollBarMoveAListOfAMillionRows) {
    Start("list");
    gui::Run({"xdotool", "mousemove", X(200), Y(150)});
    // A notch is three rows of 24; two notches glide to 144.
    gui::Run({"xdotool", "click", "--delay", "30", "--repeat", "2", "5"});
    EXPECT_TRUE(AnswerBecomes("pos", "POS", "POS 144 max=23999700 selected=-1"));
    gui::Run({"xdotool", "click", "4"});
    EXPECT_TRUE(AnswerBecomes("pos", "POS", "POS 72 max=23999700 selected=-1"));

    // Dragging the grip (at the top of the track) to the bottom reaches the last row.
    gui::Run({"xdotool", "mousemove", X(593), Y(10), "sleep", "0.1", "mousedown", "1", "sleep", "0.1", "mousemove",
              X(593), Y(150), "sleep", "0.1", "mousemove", X(593), Y(295), "sleep", "0.1", "mouseup", "1"});
    EXPECT_TRUE(AnswerBecomes("pos", "POS", "POS 23999700 max=23999700 selected=-1"));
    EXPECT_TRUE(
        gui::Eventually([&] { return Near(At(593, 290), 255, 255, 255) && Near(At(593, 100), 0x30, 0x30, 0x30); }));

    // A click on a row selects and activates it.
    gui::Run({"xdotool", "mousemove", X(100), Y(24 * 11 + 5), "sleep", "0.1", "click", "1"});
    EXPECT_EQ(harness.WaitFor("ACTIVATED"), "ACTIVATED 999998");
}
