// A small program for the dialogs' window tests: a main window on the real frame loop that
// pumps the about window and the update dialog once a frame, as the editor does. The
// hand-over is a stand-in that prints what it would start, so patchkin never runs on the build
// folder; the unsaved-changes question is answered by a command.
//
// Commands: "about" (ABOUT opened|busy), "check" (CHECK started|refused), "answer 0|1" (the
// next answers to the question), "state" (STATE about=0|1 update=0|1 status=<text>).
// Events: ABOUT closed, QUESTION, HANDOVER <archive>, RESTART.
#include <memory>
#include <string>

#include "app/dialogs/about_dialog.h"
#include "app/dialogs/update_check.h"
#include "core/text_convert.h"
#include "tests/support/gtk_probe_app.h"
#include "tests/support/gtk_probe_io.h"

using namespace wqz_nimbrel;
using probe::Say;

namespace {

class DialogsProbe : public probe::ProbeApp {
public:
    DialogsProbe() : ProbeApp("Nimbrel Dialogs Probe", 300, 200) {}
    void OnShutdown() override {
        g_aboutDialog.reset();
        ShutdownUpdateCheck();
    }

protected:
    bool OnProbeStart(Window& window) override {
        host.mainWindow = window.GetHandle();
        host.animationManager = &GetAnimationManager();
        host.requestRepaint = [this] { RequestRepaint(); };
        handOver.canUpdate = [] { return true; };
        handOver.install = [](const std::string& archive, std::string&) {
            Say("HANDOVER %s", archive.c_str());
            return true;
        };
        handOver.confirmCloseAll = [this] {
            Say("QUESTION");
            return answer;
        };
        return true;
    }

    void OnProbeInput(Window&) override {
        const bool hadAbout = g_aboutDialog != nullptr;
        ProcessAboutDialogStep();
        if (hadAbout && !g_aboutDialog) Say("ABOUT closed");
        if (ProcessUpdateDialogStep(host, handOver)) {
            Say("RESTART");
            Quit();
        }
    }

    bool OnCommand(const std::string& command, const std::string& argument) override {
        if (command == "about") {
            const bool busy = g_aboutDialog && g_aboutDialog->IsOpen();
            Say("ABOUT %s", OpenAboutDialog(host) ? "opened" : busy ? "busy" : "failed");
        } else if (command == "check") {
            Say("CHECK %s", RequestUpdateCheck("") ? "started" : "refused");
        } else if (command == "answer") {
            answer = argument == "1";
            Say("ANSWER %d", answer ? 1 : 0);
        } else if (command == "state") {
            const bool open = g_updateDialog && g_updateDialog->IsOpen();
            Say("STATE about=%d update=%d status=%s", g_aboutDialog && g_aboutDialog->IsOpen() ? 1 : 0, open ? 1 : 0,
                open ? ws2sDisplay(g_updateDialog->GetFlow().GetStatusText()).c_str() : "");
        } else {
            return false;
        }
        return true;
    }

private:
    DialogHost host;
    UpdateHandOver handOver;
    bool answer = true;
};

}  // namespace

int main(int argc, char** argv) {
    DialogsProbe app;
    return probe::RunProbe(app, argc, argv);
}
