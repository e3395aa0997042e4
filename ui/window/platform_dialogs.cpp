/*
 * Forwards each dialog to a replaceable provider held in a function-local static. Each call is
 * counted in g_running while it lasts, so IsDialogRunning reports true while any dialog is open.
 * When a provider function is missing, errors go to the log, a choice gives the last button and
 * the file dialogs give an empty path.
 */
#include "ui/window/platform_dialogs.h"

#include "core/log.h"

namespace wqz_nimbrel {

namespace {

DialogProvider& Provider() {
    static DialogProvider provider;
    return provider;
}

// A count rather than a flag, so nested dialogs keep it above zero until the outer one returns.
int g_running = 0;

// Counts a dialog as running for the lifetime of the call, even when it returns early.
struct RunningScope {
    RunningScope() { ++g_running; }
    ~RunningScope() { --g_running; }
};

}  // namespace

void PlatformDialogs::SetProvider(DialogProvider provider) { Provider() = std::move(provider); }

bool PlatformDialogs::IsDialogRunning() { return g_running > 0; }

void PlatformDialogs::ShowError(const std::string& title, const std::string& message) {
    if (!Provider().showError) {
        nimbrel::Log("[PlatformDialogs] " + title + ": " + message);
        return;
    }
    RunningScope scope;
    Provider().showError(title, message);
}

int PlatformDialogs::ShowChoice(const std::string& title, const std::string& message,
                                const std::vector<std::string>& buttons) {
    if (buttons.empty()) return -1;
    const int last = static_cast<int>(buttons.size()) - 1;
    if (!Provider().showChoice) return last;
    int pressed;
    {
        RunningScope scope;
        pressed = Provider().showChoice(title, message, buttons);
    }
    // Out-of-range answers, such as -1 for a closed dialog or 5 with three buttons, become the
    // last index, 2.
    return pressed >= 0 && pressed <= last ? pressed : last;
}

std::string PlatformDialogs::OpenFileDialog(const std::string&, const std::vector<FileFilter>& filters,
                                            const std::string& initialDir) {
    if (!Provider().openFile) return "";
    RunningScope scope;
    return Provider().openFile(initialDir, filters);
}

std::string PlatformDialogs::SaveFileDialog(const std::string&, const std::string& defaultName,
                                            const std::string& initialDir) {
    if (!Provider().saveFile) return "";
    RunningScope scope;
    return Provider().saveFile(defaultName, initialDir);
}

}  // namespace wqz_nimbrel
