// The about window: a small modal window of its own with the program's name, version and a
// two-line description, drawn in the UI font and the theme's colours. The application pumps it
// once a frame and destroys it once it has closed.
#pragma once

#include <memory>

#include "app/dialogs/dialog_host.h"
#include "ui/framework/control.h"
#include "ui/gtk/window.h"

namespace wqz_nimbrel {

class AboutDialog {
public:
    explicit AboutDialog(const DialogHost& host);
    ~AboutDialog();
    AboutDialog(const AboutDialog&) = delete;
    AboutDialog& operator=(const AboutDialog&) = delete;

    // Nothing when already open; without a window the dialog stays closed.
    void Open();
    void Update();
    void Close();
    // Escape in the dialog's window closes it.
    void HandleInput();
    void Render() {}
    void RenderContent();

    bool IsOpen() const { return isOpen; }
    Window* GetWindow() const { return window.get(); }

private:
    DialogHost host;
    std::unique_ptr<Window> window;
    std::unique_ptr<Control> rootControl;
    bool isOpen = false;
};

// The one about window of the application, open or waiting to be deleted.
extern std::unique_ptr<AboutDialog> g_aboutDialog;

// The "&About ..." command: nothing while the window is open; otherwise a new window replaces a
// closed one. True when a window opened.
bool OpenAboutDialog(const DialogHost& host);

// The about step of the frame: pumps the open window and deletes a closed one.
void ProcessAboutDialogStep();

}  // namespace wqz_nimbrel
