// The update dialog: a window of its own (not modal) that shows the two versions, the release
// notes, a status line, a progress bar and two buttons, and drives an UpdateFlow from the UI
// thread. The application pumps it once a frame; when it has closed, the application destroys
// it and, after a successful hand-over, quits.
#pragma once

#include <memory>

#include "app/dialogs/dialog_host.h"
#include "app/dialogs/update_flow.h"
#include "ui/controls/button.h"
#include "ui/controls/progress_bar.h"
#include "ui/framework/control.h"
#include "ui/gtk/window.h"

namespace wqz_nimbrel {

class UpdateDialog {
public:
    UpdateDialog(const DialogHost& host, nimbrel::Updater* updater, UpdateHandOver handOver = DefaultUpdateHandOver());
    ~UpdateDialog();
    UpdateDialog(const UpdateDialog&) = delete;
    UpdateDialog& operator=(const UpdateDialog&) = delete;

    void SetUpdateAvailable(bool value) { flow.SetUpdateAvailable(value); }
    void SetCheckFailed(bool value) { flow.SetCheckFailed(value); }
    // Fills the texts, then creates the window and its controls; without a window the dialog
    // stays closed.
    void Open();
    void Close();
    bool IsOpen() const { return isOpen; }
    bool IsRestartRequested() const { return flow.IsRestartRequested(); }

    void Update();
    void HandleInput();
    void Render() {}
    void RenderContent();
    void StartDownload() { flow.StartDownload(); }
    void ProcessDownloadState() { flow.ProcessDownloadState(); }

    const UpdateFlow& GetFlow() const { return flow; }
    Window* GetWindow() const { return window.get(); }

private:
    void ReleaseControls();

    DialogHost host;
    nimbrel::Updater* updater;
    std::unique_ptr<Window> window;
    std::unique_ptr<Control> rootControl;
    bool isOpen = false;
    bool updateClicked = false;  // the buttons' clicks, for the frame step
    bool closeClicked = false;
    UpdateFlow flow;
    std::unique_ptr<Button> updateButton;
    std::unique_ptr<Button> closeButton;
    std::unique_ptr<ProgressBar> progressBar;
};

}  // namespace wqz_nimbrel
