// Drives the real editor under X as a person would: start `nimbrel` with its own XDG folders,
// find its window, focus it, press keys, answer dialogs, take screenshots and close it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/cairo_screen_shot.h"
#include "tests/support/gui_process.h"
#include "tests/ui/gtk/x11_close.h"

namespace editor_gui {

using gui::Near;
using gui::Pixel;

// A screenshot of one window.
using Shot = gui::ScreenShot;

// A file's bytes as text ("" when it cannot be read).
inline std::string Disk(const std::string& path) {
    const auto bytes = nimbrel_test::readFile(path);
    return {bytes.begin(), bytes.end()};
}

// Waits until the file holds these bytes.
inline bool DiskBecomes(const std::string& path, const std::string& contents) {
    return gui::Eventually([&] { return Disk(path) == contents; });
}

// The first row below the menu bar that is dark: the top of the tab bar.
inline int TabBarTop(const Shot& shot) {
    for (int y = 0; y < shot.Height(); ++y)
        if (shot.At(shot.Width() - 20, y).r < 80) return y;
    return -1;
}

// Rightmost pixel of the tab bar's labels: it moves right as tabs are added.
inline int TabsEnd(const Shot& shot) {
    const int top = TabBarTop(shot);
    if (top < 0) return -1;
    const Pixel bar = shot.At(shot.Width() - 20, top + 4);
    for (int x = shot.Width() - 1; x >= 0; --x)
        for (int y = top + 2; y < top + 26; ++y)
            if (!Near(shot.At(x, y), bar.r, bar.g, bar.b, 24)) return x;
    return -1;
}

// The middle of the active tab's underline (the dark theme's accent); -1 when none is seen.
inline int ActiveTabX(const Shot& shot) {
    const int top = TabBarTop(shot);
    if (top < 0) return -1;
    long sum = 0, count = 0;
    for (int y = top; y < top + 40; ++y)
        for (int x = 0; x < shot.Width(); ++x)
            if (Near(shot.At(x, y), 0x3E, 0x7B, 0xD6, 12)) sum += x, ++count;
    return count ? int(sum / count) : -1;
}

// Content units of a design length at the shipped 9-point UI font, as the overlays scale them.
inline int Units(int n) { return static_cast<int>(std::lround(9.0 * 96.0 / 72.0 * n / 12.0)); }

// The design heights of a row of the command palette and of the switcher.
constexpr int kPaletteRow = 24;
constexpr int kSwitcherRow = 44;

// How many rows the palette or the switcher lists: its box grows by one row height per row, up
// to its largest size; -1 while neither is shown (the shipped dark theme's "paletteBgColor").
inline int OverlayRows(const Shot& shot, int rowHeight = kPaletteRow) {
    const int top = TabBarTop(shot);
    if (top < 0) return -1;
    const int boxX = (shot.Width() - std::min(Units(500), shot.Width())) / 2;
    const int boxY = top + Units(35) + Units(8);
    // In the box's left margin, beside the rows' own backgrounds.
    const int x = boxX + Units(8) / 2;
    auto inBox = [&](int y) { return y < shot.Height() && Near(shot.At(x, y), 0x26, 0x28, 0x2F, 6); };
    int bottom = boxY + Units(16);
    if (!inBox(bottom)) return -1;
    while (inBox(bottom)) ++bottom;
    const int listHeight = bottom - boxY - Units(32) - 2 * Units(8);
    return (listHeight + Units(rowHeight) / 2) / Units(rowHeight);
}

class EditorGui : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test command runs it under xvfb-run)";
        ASSERT_TRUE(StayConnectedToTheDisplay());
        std::signal(SIGPIPE, SIG_IGN);
        for (const char* sub : {"/config", "/data", "/run"}) mkdir((dir.path() + sub).c_str(), 0700);
    }

    std::vector<std::string> Env() const {
        return {"XDG_CONFIG_HOME=" + dir.path() + "/config", "XDG_DATA_HOME=" + dir.path() + "/data",
                "XDG_RUNTIME_DIR=" + dir.path() + "/run", "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"};
    }

    // Starts the editor and waits for its window; false when it did not come up.
    bool StartEditor(const std::vector<std::string>& args, const std::string& stdinBytes = "") {
        return StartProgram(NIMBREL_PROGRAM, args, {}, stdinBytes);
    }

    // The same for another copy of the program, with extra environment entries ("NAME=value").
    bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& extraEnv, const std::string& stdinBytes = "") {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = Env();
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        if (!editor.Start(argv, env, true)) return false;
        editor.Write(stdinBytes);
        editor.CloseInput();
        xid = FindWindow("^Nimbrel$");
        if (xid == 0) return false;
        // The first frame is painted once the window is mapped.
        gui::Eventually([&] { return Shot(xid).Valid(); });
        Focus();
        return true;
    }

    // The first window whose title matches, waiting for it; 0 when none appears in time.
    static unsigned long FindWindow(const std::string& titleRegex) {
        const std::string out = gui::Run({"xdotool", "search", "--sync", "--onlyvisible", "--name", titleRegex});
        return out.empty() ? 0 : std::stoul(out.substr(0, out.find('\n')));
    }

    // Pointer on the window and keyboard focus in it: without a window manager nobody else
    // hands out the focus.
    void Focus(unsigned long window = 0) {
        const std::string id = std::to_string(window ? window : xid);
        gui::Run({"xdotool", "mousemove", "--window", id, "300", "300"});
        gui::Run({"xdotool", "windowfocus", "--sync", id});
    }

    void Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> argv = {"xdotool", "key", "--delay", "30"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        gui::Run(argv);
    }

    void Type(const std::string& text) { gui::Run({"xdotool", "type", "--delay", "40", text}); }

    void Click(int x, int y) {
        gui::Run({"xdotool", "mousemove", "--window", std::to_string(xid), std::to_string(x), std::to_string(y),
                  "click", "1"});
    }

    // Waits until a fresh screenshot of the editor's window satisfies the condition.
    bool ShotUntil(const std::function<bool(const Shot&)>& condition) {
        return gui::Eventually([&] { return condition(Shot(xid)); });
    }

    // With the palette or the switcher open: types the text and waits until it lists one row,
    // so that a Return after it takes that row and no other.
    bool TypeUntilAlone(const std::string& text, int rowHeight = kPaletteRow) {
        gui::Run({"xdotool", "type", "--delay", "30", text});
        return ShotUntil([rowHeight](const Shot& s) { return OverlayRows(s, rowHeight) == 1; });
    }

    // Runs the command with this title from the command palette. Its title is typed only once
    // the palette is there to take it (earlier keys go to the document). The palette's last
    // screenshot goes to shotPath when one is given.
    void RunFromPalette(const std::string& title, const std::string& shotPath = "") {
        Keys({"ctrl+shift+p"});
        ASSERT_TRUE(ShotUntil([](const Shot& s) { return OverlayRows(s) > 1; })) << "no palette";
        ASSERT_TRUE(TypeUntilAlone(title)) << "\"" << title << "\" is not alone in the palette";
        if (!shotPath.empty()) Shot(xid, shotPath);
        Keys({"Return"});
    }

    // Answers the dialog with this title by keys, after focusing it.
    bool AnswerDialog(const std::string& titleRegex, const std::vector<std::string>& keys) {
        const unsigned long dialog = FindWindow(titleRegex);
        if (dialog == 0) return false;
        Focus(dialog);
        Keys(keys);
        return WaitGone(titleRegex);
    }

    // Waits until no window with this title is shown any more.
    static bool WaitGone(const std::string& titleRegex) {
        return gui::Eventually(
            [&] { return gui::Run({"xdotool", "search", "--onlyvisible", "--name", titleRegex}).empty(); });
    }

    // A second start of the program hands the file to the running editor; its exit code.
    int HandOver(const std::string& path) {
        gui::Process second;
        if (!second.Start({NIMBREL_PROGRAM, path}, Env(), true)) return -1;
        second.CloseInput();
        return second.Wait();
    }

    // Sends the window manager's close request and returns the exit code (-1: still running).
    int CloseEditor() {
        SendWmDeleteWindow(xid);
        return editor.Wait();
    }

    nimbrel_test::TempDir dir;
    gui::Process editor;
    unsigned long xid = 0;
};

}  // namespace editor_gui
