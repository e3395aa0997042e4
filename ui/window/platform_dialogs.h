// The system's modal dialogs: an error message, a choice among buttons of the caller's wording,
// and open and save dialogs. Texts are UTF-8 and shown as plain text. The dialogs are modal for
// the main window; while one runs, the main window ignores its close and commands.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace wqz_nimbrel {

// One entry of a file dialog's filter list: a name and the glob patterns it shows.
struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;
};

// What the dialogs need of the platform. The window layer installs the real one; tests install
// their own answers. Without one, nothing is shown: errors go to the log and a choice takes
// the last (safe) answer.
struct DialogProvider {
    std::function<void(const std::string& title, const std::string& message)> showError;
    // The index of the pressed button, or a negative value when the dialog was closed without one.
    std::function<int(const std::string& title, const std::string& message, const std::vector<std::string>& buttons)>
        showChoice;
    // The chosen path, or "" when cancelled.
    // The first filter is selected; an empty list shows every file.
    std::function<std::string(const std::string& initialDir, const std::vector<FileFilter>& filters)> openFile;
    std::function<std::string(const std::string& defaultName, const std::string& initialDir)> saveFile;
};

class PlatformDialogs {
public:
    static void ShowError(const std::string& title, const std::string& message);
    // The index of the chosen button. Closing the dialog without a button (Escape, the close
    // box) or a failure gives the last index, so callers put the safe answer last; -1 for an
    // empty list.
    static int ShowChoice(const std::string& title, const std::string& message, const std::vector<std::string>& buttons);
    // "" when cancelled. The title is not used.
    static std::string OpenFileDialog(const std::string& title, const std::vector<FileFilter>& filters,
                                      const std::string& initialDir);
    // Confirms overwriting; "" when cancelled. The first text is not used.
    static std::string SaveFileDialog(const std::string& title, const std::string& defaultName,
                                      const std::string& initialDir);

    // True while any of these dialogs runs.
    static bool IsDialogRunning();

    static void SetProvider(DialogProvider provider);
};

}  // namespace wqz_nimbrel
