// The real window under X: a probe program opens it, xdotool types and clicks, xclip reads and
// writes the clipboard, import takes screenshots. Runs under xvfb-run, one GUI test at a time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/cairo_screen_shot.h"
#include "tests/support/gui_probe.h"
#include "tests/ui/gtk/x11_close.h"

namespace {

using gui::Near;
using gui::ScreenShot;

class WindowGui : public gui::ProbeTest {
protected:
    gui::ProbeWindow StartProbe(const std::vector<std::string>& env = {}) {
        EXPECT_TRUE(gui::ProbeTest::StartProbe({NIMBREL_WINDOW_PROBE}, env)) << "the probe did not come up";
        return window;
    }

    void FocusProbe() { ASSERT_TRUE(FocusWindow(200, 150)) << "the probe did not get the keyboard focus"; }

    // Lines starting with `prefix` until `count` of them came.
    std::vector<std::string> Collect(const std::string& prefix, size_t count) {
        std::vector<std::string> out;
        while (out.size() < count) {
            std::string line = probe.WaitFor(prefix);
            if (line.empty()) break;
            out.push_back(line);
        }
        return out;
    }

    void CheckScreen(double expectedScale);
};

std::string CharLine(unsigned cp) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "CHAR U+%04X", cp);
    return buf;
}

}  // namespace

TEST_F(WindowGui, TypingDeliversEveryCharacterInOrder) {
    StartProbe();
    FocusProbe();
    const std::string fast = "The quick brown fox jumps 0123456789";
    gui::Run({"xdotool", "type", "--delay", "0", fast});
    std::vector<std::string> expected;
    for (unsigned char c : fast) expected.push_back(CharLine(c));
    EXPECT_EQ(Collect("CHAR", expected.size()), expected);

    // Characters the keymap does not hold, typed through remapped keys.
    const SpareKeys spare({"eacute", "EuroSign", "udiaeresis"});
    ASSERT_TRUE(spare.Bound());
    gui::Run({"xdotool", "type", "--delay", "30", "\xC3\xA9\xE2\x82\xAC\xC3\xBC"});  // é € ü
    EXPECT_EQ(Collect("CHAR", 3), (std::vector<std::string>{"CHAR U+00E9", "CHAR U+20AC", "CHAR U+00FC"}));
    // The frame's last character is the last one typed.
    bool lastSeen = false;
    for (const auto& line : probe.Lines()) lastSeen |= line.rfind("FRAMECHARS", 0) == 0 && line.find("U+00FC") != std::string::npos;
    EXPECT_TRUE(lastSeen);
}

TEST_F(WindowGui, KeysArriveAsKeyCodes) {
    StartProbe();
    FocusProbe();
    // One key a frame: keys that share a frame reach the view in the order of their codes.
    ASSERT_TRUE(Keys({"Left", "KP_Enter", "shift+Tab", "KP_Home", "KP_Left", "F5", "ctrl+c", "Escape", "BackSpace",
                      "Delete", "Page_Down"}));
    // Shift+Tab arrives as ISO_Left_Tab; F5 has no code; Ctrl+C types no character.
    const std::vector<int> codes = {1, 20, 10, 21, 5, 1, 11, 102, 22, 23, 24, 8};
    std::vector<std::string> expected;
    for (int c : codes) expected.push_back("KEYDOWN " + std::to_string(c));
    EXPECT_EQ(Collect("KEYDOWN", expected.size()), expected);
    probe.Send("ping");
    probe.WaitFor("PONG");
    for (const auto& line : probe.Lines()) EXPECT_NE(line.rfind("CHAR", 0), 0u) << line;
}

TEST_F(WindowGui, LosingTheFocusReleasesHeldKeys) {
    StartProbe();
    FocusProbe();
    // Each press in a frame of its own: keys that share a frame reach the view in the order of
    // their codes, not of their presses.
    gui::Run({"xdotool", "keydown", "ctrl"});
    EXPECT_EQ(probe.WaitFor("KEYDOWN"), "KEYDOWN 11");
    gui::Run({"xdotool", "keydown", "shift"});
    EXPECT_EQ(probe.WaitFor("KEYDOWN"), "KEYDOWN 10");
    // The real releases will go to whichever window has the focus then, never to this one. (With
    // the focus on the root, X sends keys to the window under the pointer: move it away first.)
    gui::Run({"xdotool", "mousemove", "1900", "1000"});
    ASSERT_TRUE(FocusRootWindow());
    EXPECT_EQ(Collect("KEYUP", 2), (std::vector<std::string>{"KEYUP 10", "KEYUP 11"}));
    gui::Run({"xdotool", "keyup", "shift", "keyup", "ctrl"});
    // Back in the window, a plain letter is not taken for a shortcut.
    FocusProbe();
    gui::Run({"xdotool", "type", "x"});
    EXPECT_EQ(probe.WaitFor("CHAR"), "CHAR U+0078");
}

TEST_F(WindowGui, ClicksAndWheelAtTheirPosition) {
    StartProbe();
    // The pointer moves on at once: the press and release keep the position they happened at.
    gui::Run({"xdotool", "mousemove", DevX(30), DevY(40), "click", "1", "mousemove", DevX(300), DevY(200)});
    EXPECT_EQ(probe.WaitFor("MOUSEDOWN"), "MOUSEDOWN 30 40 0");
    EXPECT_EQ(probe.WaitFor("MOUSEUP"), "MOUSEUP 30 40 0");
    gui::Run({"xdotool", "mousemove", DevX(120), DevY(70), "click", "3", "click", "2"});
    EXPECT_EQ(Collect("MOUSE", 4), (std::vector<std::string>{"MOUSEDOWN 120 70 1", "MOUSEUP 120 70 1",
                                                             "MOUSEDOWN 120 70 2", "MOUSEUP 120 70 2"}));
    // Buttons 4-7: wheel up, down, left, right. Each notch is waited for: notches that share a
    // frame add up (up and down to nothing).
    const std::vector<std::pair<const char*, const char*>> notches = {
        {"4", "WHEEL 1"}, {"5", "WHEEL -1"}, {"6", "HWHEEL -1"}, {"7", "HWHEEL 1"}};
    for (const auto& [button, report] : notches) {
        gui::Run({"xdotool", "click", button});
        EXPECT_EQ(probe.WaitFor(report), report);
    }
    probe.Send("ping");
    probe.WaitFor("PONG");
    std::vector<std::string> wheel;
    for (const auto& line : probe.Lines())
        if (line.find("WHEEL") != std::string::npos) wheel.push_back(line);
    EXPECT_EQ(wheel, (std::vector<std::string>{"WHEEL 1", "WHEEL -1", "HWHEEL -1", "HWHEEL 1"}));
}

TEST_F(WindowGui, CloseRequestRefusedThenAccepted) {
    const gui::ProbeWindow r = StartProbe();
    ASSERT_TRUE(SendWmDeleteWindow(r.xid));
    EXPECT_EQ(probe.WaitFor("CLOSE_REQUEST"), "CLOSE_REQUEST refused");
    probe.Send("ping");
    EXPECT_EQ(probe.WaitFor("PONG"), "PONG");

    probe.Send("allow_close");
    probe.WaitFor("OK");
    ASSERT_TRUE(SendWmDeleteWindow(r.xid));
    EXPECT_EQ(probe.WaitFor("CLOSE_REQUEST"), "CLOSE_REQUEST accepted");
    EXPECT_EQ(probe.WaitFor("SHUTDOWN"), "SHUTDOWN");
    EXPECT_EQ(probe.WaitFor("EXIT"), "EXIT 0");
    EXPECT_EQ(probe.Wait(), 0);
}

TEST_F(WindowGui, ClipboardKeepsBytesExactAndOffersText) {
    StartProbe();
    probe.Send("copy 410042");
    EXPECT_EQ(probe.WaitFor("COPIED"), "COPIED 3");
    // Another program sees the text up to the first 0 ...
    EXPECT_EQ(gui::Run({"xclip", "-o", "-selection", "clipboard"}), "A");
    // ... and the private target holds the exact bytes.
    EXPECT_EQ(gui::Run({"xclip", "-o", "-selection", "clipboard", "-t", "application/x-nimbrel-bytes"}),
              std::string("A\0B", 3));
    probe.Send("paste");
    EXPECT_EQ(probe.WaitFor("PASTE"), "PASTE 410042");

    // Text owned by another program pastes as its bytes.
    gui::Process owner;
    ASSERT_TRUE(owner.Start({"xclip", "-quiet", "-i", "-selection", "clipboard"}, {}, true));
    owner.Write("caf\xC3\xA9 text");
    owner.CloseInput();
    bool taken = gui::Eventually([&] { return gui::Run({"xclip", "-o", "-selection", "clipboard"}) == "caf\xC3\xA9 text"; });
    ASSERT_TRUE(taken);
    probe.Send("paste");
    EXPECT_EQ(probe.WaitFor("PASTE"), "PASTE 636166c3a92074657874");
    probe.Send("pastetext");
    EXPECT_EQ(probe.WaitFor("PASTETEXT"), "PASTETEXT 10 caf\xC3\xA9 text");
}

TEST_F(WindowGui, ChoiceDialogAnswers) {
    const gui::ProbeWindow r = StartProbe();
    probe.Send("allow_close");
    probe.WaitFor("OK");

    struct Round {
        const char* how;
        int expected;
    };
    for (const Round& round : {Round{"Return", 0}, Round{"click", 1}, Round{"Escape", 2}}) {
        SCOPED_TRACE(round.how);
        probe.Send("choice");
        const std::string dialog = probe.WaitFor("DIALOG");
        ASSERT_FALSE(dialog.empty());
        // Title and text are shown as given: no format expansion, no markup. The title is also
        // the dialog's bold first line, since a window manager may show no title bar.
        EXPECT_NE(dialog.find("title=Nimbrel %s text=Nimbrel %s secondary=Save <b>data%n.bin</b>? modal=1"),
                  std::string::npos)
            << dialog;
        const std::vector<std::string> buttons = Collect("BUTTON", 3);
        ASSERT_EQ(buttons.size(), 3u);
        EXPECT_NE(buttons[2].find("label=__Cancel"), std::string::npos) << buttons[2];  // "_" is not a mnemonic
        const std::string dialogXid = std::to_string(std::stoul(gui::Field(dialog, "xid"), nullptr, 16));

        if (round.expected == 2) {
            // While the dialog runs, the main window's close is ignored.
            ASSERT_TRUE(SendWmDeleteWindow(r.xid));
        }
        if (std::string(round.how) == "click") {
            gui::Run({"xdotool", "mousemove", gui::Field(buttons[1], "x"), gui::Field(buttons[1], "y"), "click", "1"});
        } else {
            gui::Run({"xdotool", "windowfocus", "--sync", dialogXid, "key", round.how});
        }
        EXPECT_EQ(probe.WaitFor("CHOICE"), "CHOICE " + std::to_string(round.expected));
    }
    probe.Send("ping");
    EXPECT_EQ(probe.WaitFor("PONG"), "PONG");
    for (const auto& line : probe.Lines()) EXPECT_NE(line.rfind("CLOSE_REQUEST", 0), 0u) << line;
}

// A red rectangle at (10, 10, 100 x 50), a blue one at (150, 20, 40 x 40), white elsewhere;
// after a repaint request the red one turns green.
void WindowGui::CheckScreen(double expectedScale) {
    EXPECT_DOUBLE_EQ(window.native, expectedScale);
    auto shot = [&] { return ScreenShot(window.x, window.y, int(320 * window.native), int(220 * window.native)); };
    auto at = [&](const ScreenShot& s, int x, int y) { return s.At(window.DevX(x), window.DevY(y)); };
    EXPECT_TRUE(gui::Eventually([&] { return Near(at(shot(), 60, 35), 255, 0, 0); }));
    const ScreenShot s = shot();
    EXPECT_TRUE(Near(at(s, 10, 10), 255, 0, 0));
    EXPECT_TRUE(Near(at(s, 109, 59), 255, 0, 0));
    EXPECT_TRUE(Near(at(s, 170, 40), 0, 0, 255));
    EXPECT_TRUE(Near(at(s, 300, 200), 255, 255, 255));
    EXPECT_TRUE(Near(at(s, 9, 9), 255, 255, 255));
    EXPECT_TRUE(Near(at(s, 110, 60), 255, 255, 255));
    // The last device pixel of a content unit still belongs to it at scale 2.
    if (expectedScale == 2.0) {
        EXPECT_TRUE(Near(s.At(window.x + 219, window.y + 119), 255, 0, 0));
    }
    probe.Send("fill 00ff00");
    EXPECT_TRUE(gui::Eventually([&] { return Near(at(shot(), 60, 35), 0, 255, 0); }));
}

TEST_F(WindowGui, ScreenShowsWhatTheRootControlDrew) {
    StartProbe();
    CheckScreen(1.0);
}

TEST_F(WindowGui, ScreenShowsWhatTheRootControlDrewAtScale2) {
    StartProbe({"GDK_SCALE=2"});
    CheckScreen(2.0);
}
