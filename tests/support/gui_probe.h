// The test side of the GUI probe programs (tests/support/gtk_probe_app.h): the fields of their
// lines, where their window is on the screen, and a fixture that starts one.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/gui_process.h"

namespace gui {

// The value of "key=" in a line of a probe; "" when the line has none.
inline std::string Field(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 2;
    return line.substr(start, line.find(' ', start) - start);
}

// The probe's window as its READY line gives it.
struct ProbeWindow {
    unsigned long xid = 0;
    int x = 0, y = 0;     // device pixels of the drawing area's origin on the screen
    double native = 1.0;  // device pixels per content unit

    // Device pixels of a point given in content units.
    int DevX(double units) const { return x + int(units * native); }
    int DevY(double units) const { return y + int(units * native); }
};

// What the probe's last frame took in (its answer to "input").
struct ProbeInput {
    int x = -1, y = -1;  // pointer, content units
    unsigned buttons = 0;  // bit 0 left, 1 right, 2 middle
    bool shift = false, ctrl = false, alt = false, focus = false;
    long keys = -1;  // key presses and releases received before that frame
    long frames = -1;
    bool valid = false;

    static ProbeInput Parse(const std::string& line) {
        ProbeInput in;
        if (line.rfind("INPUT ", 0) != 0) return in;
        auto num = [&](const char* key) { return std::stol(Field(line, key)); };
        in.x = int(num("x"));
        in.y = int(num("y"));
        in.buttons = unsigned(num("buttons"));
        in.shift = num("shift") != 0;
        in.ctrl = num("ctrl") != 0;
        in.alt = num("alt") != 0;
        in.focus = num("focus") != 0;
        in.keys = num("keys");
        in.frames = num("frames");
        in.valid = true;
        return in;
    }
};

// Skips without an X display; a probe that exits must not kill the test with SIGPIPE.
class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test command runs it under xvfb-run)";
        std::signal(SIGPIPE, SIG_IGN);
    }

    // Waits for the probe's READY line and records the window; false when it never came.
    bool WaitReady() {
        const std::string line = probe.WaitFor("READY");
        if (line.empty()) return false;
        window.xid = std::stoul(Field(line, "xid"), nullptr, 16);
        window.x = std::stoi(Field(line, "x"));
        window.y = std::stoi(Field(line, "y"));
        window.native = std::stod(Field(line, "native"));
        return true;
    }

    // Starts the probe and waits until its window is up.
    bool StartProbe(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
        return probe.Start(argv, env) && WaitReady();
    }

    // Device pixels of a point given in content units, as xdotool's arguments.
    std::string DevX(double units) const { return std::to_string(window.DevX(units)); }
    std::string DevY(double units) const { return std::to_string(window.DevY(units)); }

    // The answer to a command: the next line that starts with `prefix`.
    std::string Ask(const std::string& command, const std::string& prefix) {
        probe.Send(command);
        return probe.WaitFor(prefix);
    }

    // What the probe's last frame took in.
    ProbeInput Input() { return ProbeInput::Parse(Ask("input", "INPUT")); }

    // Asks until the probe's frames have taken in what `condition` wants. An event is only
    // known to be handled once a frame reports it; the next step waits for that, never for time,
    // so two steps never fall into one frame (where a press and a move would lose their order).
    bool WaitInput(const std::function<bool(const ProbeInput&)>& condition) {
        return Eventually([&] {
            const ProbeInput in = Input();
            return in.valid && condition(in);
        });
    }

    // Moves the pointer to a point of the window (content units) and waits until a frame saw it
    // there.
    bool MovePointer(double ux, double uy) {
        gui::Run({"xdotool", "mousemove", DevX(ux), DevY(uy)});
        const int x = ContentAt(window.DevX(ux) - window.x), y = ContentAt(window.DevY(uy) - window.y);
        return WaitInput([&](const ProbeInput& in) { return in.x == x && in.y == y; });
    }

    // Holds down or lets go of an X button (1 left, 2 middle, 3 right) and waits until a frame
    // saw it.
    bool PressButton(int button, bool down = true) {
        gui::Run({"xdotool", down ? "mousedown" : "mouseup", std::to_string(button)});
        const unsigned bit = 1u << (button == 1 ? 0 : button == 3 ? 1 : 2);
        return WaitInput([&](const ProbeInput& in) { return ((in.buttons & bit) != 0) == down; });
    }
    bool ReleaseButton(int button) { return PressButton(button, false); }
    bool Click(int button) { return PressButton(button) && ReleaseButton(button); }

    // Pointer on the window (with the focus on the root, X sends keys to the window under it),
    // then the keyboard focus, confirmed by the probe: without a window manager nobody else
    // hands it out.
    bool FocusWindow(double ux, double uy) {
        if (!MovePointer(ux, uy)) return false;
        gui::Run({"xdotool", "windowfocus", "--sync", std::to_string(window.xid)});
        return WaitInput([](const ProbeInput& in) { return in.focus; });
    }

    // Presses each chord ("Left", "shift+Home", "ctrl+c") as a person would: the modifiers held
    // until a frame saw them, then the key, which is let go of only after a frame took it in.
    // A frame reads the modifiers as they are when it runs, so a chord that came and went
    // within one frame would lose them.
    bool Keys(const std::vector<std::string>& chords) {
        for (const std::string& chord : chords) {
            std::vector<std::string> parts;
            std::stringstream split(chord);
            for (std::string part; std::getline(split, part, '+');) parts.push_back(part);
            const std::string key = parts.back();
            parts.pop_back();
            const ProbeInput start = Input();
            if (!start.valid) return false;
            long expected = start.keys;
            auto modifiersAre = [&](bool down) {
                return [&, down](const ProbeInput& in) {
                    if (in.keys < expected) return false;
                    for (const std::string& m : parts) {
                        if ((m == "shift" && in.shift != down) || (m == "ctrl" && in.ctrl != down) ||
                            (m == "alt" && in.alt != down))
                            return false;
                    }
                    return true;
                };
            };
            for (const std::string& m : parts) gui::Run({"xdotool", "keydown", m});
            expected += long(parts.size());
            if (!WaitInput(modifiersAre(true))) return false;
            gui::Run({"xdotool", "key", key});
            expected += 2;
            if (!WaitInput([&](const ProbeInput& in) { return in.keys >= expected; })) return false;
            for (auto m = parts.rbegin(); m != parts.rend(); ++m) gui::Run({"xdotool", "keyup", *m});
            expected += long(parts.size());
            if (!WaitInput(modifiersAre(false))) return false;
        }
        return true;
    }

    Process probe;
    ProbeWindow window;

private:
    // The content unit that a device pixel offset falls in, as the window computes it.
    int ContentAt(int devOffset) const { return int(std::floor(devOffset / window.native + 1e-6)); }
};

}  // namespace gui
