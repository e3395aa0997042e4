// The common part of the GUI probe programs: a main window whose root control draws through the
// Cairo renderer on the real frame loop, commands one per line on standard input and answers one
// flushed line each on standard output. The base answers "ping" (PONG), "quit", "png <path>"
// (the last frame as a PNG: "PNG 1" or "PNG 0") and "input" (what the last frame took in:
// "INPUT x= y= buttons= shift= ctrl= alt= focus= keys= frames=", pointer in content units, a bit
// per held button, the number of key presses and releases received before that frame), says
// "READY xid= x= y= scale= native= w= h="
// (device pixels of the drawing area's origin on the screen, content size) once the window is
// mapped and painted, and "UNKNOWN <line>" for a command that neither it nor the probe knows.
// The window opens at the screen's top left; PROBE_SIZE=WxH in the environment overrides its
// size, PROBE_CONTENT_SCALE=f sets its content scale.
#pragma once

#include <memory>
#include <string>

#include "ui/framework/control.h"
#include "ui/gtk/base_application.h"

namespace probe {

class ProbeApp : public wqz_nimbrel::BaseApplication {
public:
    ProbeApp(const std::string& title, int width, int height);

    void OnStart() override;
    void OnProcessInput() override;

protected:
    // The window and the root control are up; false ends the program before any command.
    virtual bool OnProbeStart(wqz_nimbrel::Window&) { return true; }
    // The frame's input, after the window processed its events and before the typed characters
    // are consumed.
    virtual void OnProbeInput(wqz_nimbrel::Window&) {}
    // Draws the frame; the root control is sized to the window and its paint begun.
    virtual void OnProbePaint() {}
    // A command the base does not know; false answers UNKNOWN.
    virtual bool OnCommand(const std::string&, const std::string&) { return false; }

    wqz_nimbrel::Control& Root() { return *root; }
    long Paints() const { return paints; }

private:
    void Paint();
    void ReportReady();
    void Command(const std::string& line);
    void RecordFrameInput(wqz_nimbrel::Window& window);

    wqz_nimbrel::WindowConfig config;
    std::unique_ptr<wqz_nimbrel::Control> root;
    bool ready = false;
    long paints = 0;
    long keyEvents = 0;  // key presses and releases received so far
    // The input as the last frame left it: a test waits on this, not on the events still queued.
    struct {
        int x = 0, y = 0;
        unsigned buttons = 0;
        bool shift = false, ctrl = false, alt = false, focus = false;
        long keys = 0, frames = 0;
    } seen;
};

// The probe's main: "NO_DISPLAY" and 2 without a display, else the loop's result, said as
// "EXIT <result>".
int RunProbe(ProbeApp& app, int argc, char** argv);

}  // namespace probe
