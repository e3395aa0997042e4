// The test side of the GUI probe programs (tests/support/gtk_probe_app.h): the fields of their
// lines, where their window is on the screen, and a fixture that starts one.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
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

    Process probe;
    ProbeWindow window;
};

}  // namespace gui
