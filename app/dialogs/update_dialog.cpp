/*
 * Window and controls for an UpdateFlow. Open lets the flow fill its texts, creates the window,
 * and registers the buttons as mouse targets. Each frame, Update pumps events, turns recorded
 * clicks into flow actions, polls the download and repaints when something changed. Close cancels
 * any download and releases the controls before the window. A restart request ends the dialog
 * without cancelling, so that the application can quit.
 */
#include "app/dialogs/update_dialog.h"

#include <algorithm>
#include <utility>

#include "app/dialogs/dialog_window.h"
#include "ui/framework/mouse_manager.h"

namespace wqz_nimbrel {

UpdateDialog::UpdateDialog(const DialogHost& host_, nimbrel::Updater* updater_, UpdateHandOver handOver)
    : host(host_), updater(updater_), flow(updater_, std::move(handOver)) {}

UpdateDialog::~UpdateDialog() {
    Close();
    ReleaseControls();
}

void UpdateDialog::Open() {
    // Without an updater there is nothing to show, and the dialog stays closed.
    if (isOpen || !updater) return;
    flow.Begin();
    DialogWindowConfig config;
    config.title = "Nimbrel Update";
    config.width = host.ScaleDialogSize(450);
    config.height = host.ScaleDialogSize(280);
    config.reservedFlag1 = false;
    if (!OpenDialogWindow(host, config, [this] { RenderContent(); }, window, rootControl)) return;
    window->externalEventLoop = true;
    isOpen = true;

    MouseManager* mouse = rootControl->GetMouseManager();
    // The Update button exists only when an update was found; otherwise it stays null, and Update
    // and RenderContent skip it.
    if (flow.IsUpdateAvailable()) {
        updateButton = std::make_unique<Button>(rootControl.get());
        updateButton->SetText(flow.GetUpdateCaption());
        updateButton->onClick = [this] { updateClicked = true; };
        if (mouse) mouse->RegisterTarget(updateButton.get());
    }
    closeButton = std::make_unique<Button>(rootControl.get());
    closeButton->SetText(flow.GetCloseCaption());
    closeButton->onClick = [this] { closeClicked = true; };
    if (mouse) mouse->RegisterTarget(closeButton.get());
    progressBar = std::make_unique<ProgressBar>(rootControl.get());
    if (host.enableAnimations) progressBar->animationManager = host.animationManager;
}

void UpdateDialog::ReleaseControls() {
    if (rootControl) {
        if (MouseManager* mouse = rootControl->GetMouseManager()) {
            // The targets are unregistered before the buttons are freed, so the mouse manager
            // keeps no pointer to a freed button.
            mouse->UnregisterTarget(updateButton.get());
            mouse->UnregisterTarget(closeButton.get());
        }
    }
    updateButton.reset();
    closeButton.reset();
    progressBar.reset();
    CloseDialogWindow(window, rootControl);
}

void UpdateDialog::Close() {
    if (!isOpen) return;
    // The download is cancelled before the controls and window go; Cancel does nothing when no
    // download runs.
    flow.Cancel();
    isOpen = false;
    ReleaseControls();
}

void UpdateDialog::HandleInput() {
    if (!isOpen || !window) return;
    // Escape is ignored while a download runs, and the Close button is disabled for that time.
    if (window->IsKeyPressed(InputKey::Escape) && !flow.IsDownloading()) {
        Close();
        return;
    }
    if (closeButton) closeButton->enabled = !flow.IsDownloading();
}

void UpdateDialog::Update() {
    if (!isOpen || !window) return;
    if (!window->IsOpen() || window->IsCloseRequested()) {
        Close();
        return;
    }
    // A snapshot of status and caption taken before this frame's events and polling; comparing it
    // afterwards decides whether to repaint.
    const std::wstring shownBefore = flow.GetStatusText() + L"\n" + flow.GetUpdateCaption();
    window->ProcessEvents();
    HandleInput();
    if (!isOpen) return;
    // Clicks are acted on here, after the window's dispatch: closing from inside the button's
    // own handler would free the button, the root control and the window under it.
    if (std::exchange(closeClicked, false)) {
        Close();
        return;
    }
    if (std::exchange(updateClicked, false)) StartDownload();
    ProcessDownloadState();
    if (flow.IsRestartRequested()) {
        // Closed without cancelling anything: the application destroys the dialog and quits.
        isOpen = false;
        return;
    }
    if (flow.IsCloseWanted()) {
        Close();
        return;
    }
    if (updateButton) updateButton->SetText(flow.GetUpdateCaption());
    if (progressBar) progressBar->SetProgress(flow.GetProgress());
    // During a download or a bar animation the window repaints every frame, and the host is asked
    // for another frame so the progress keeps moving.
    const bool moving = flow.IsDownloading() || (progressBar && progressBar->IsAnimating());
    if (moving || shownBefore != flow.GetStatusText() + L"\n" + flow.GetUpdateCaption()) {
        window->SetNeedsRepaint(true);
        if (moving && host.requestRepaint) host.requestRepaint();
    }
    RepaintDialogWindow(*window);
}

void UpdateDialog::RenderContent() {
    if (!rootControl) return;
    Control& c = *rootControl;
    const AppTheme& st = host.GetTheme();
    auto s = [this](int n) { return host.ScaleDialogSize(n); };
    auto f = [this](int n) { return host.ScaleDialogFontSize(n); };
    const int W = static_cast<int>(c.GetWidth());
    const int H = static_cast<int>(c.GetHeight());
    const std::wstring& font = host.fontName;

    DrawDialogFrame(c, st);

    const std::wstring& title = flow.GetTitle();
    c.Text(title, st.paletteTextColor, (W - c.GetTextWidth(title, font, f(18), false)) / 2, s(25), font, f(18), false);
    c.Text(flow.GetCurrentVersionText(), st.paletteDescriptionColor, s(25), s(25) + s(40), font, f(13), false);
    c.Text(flow.GetLatestVersionText(), st.paletteTextColor, s(25), s(25) + s(40) + s(22), font, f(14), false);

    // Rows stack down from a 25-unit margin: the title, the current version 40 below, the latest
    // version 22 further, then a 28-unit gap. Notes and status each move y down only when present.
    int y = s(25) + s(40) + s(22) + s(28);
    if (!flow.GetReleaseNotes().empty()) {
        c.Text(flow.GetReleaseNotes(), st.paletteDescriptionColor, s(25), y, font, f(12), false);
        y += s(25);
    }
    if (!flow.GetStatusText().empty()) {
        c.Text(flow.GetStatusText(), st.paletteDescriptionColor, s(25), y, font, f(12), false);
        y += s(22);
    }
    if (progressBar)
        progressBar->Draw(s(25), y, static_cast<unsigned>(std::max(W - s(50), 0)), s(14), st.progressBarTrackColor,
                          st.progressBarFillColor, st.cornerRadius);
    // The Close button is hidden during a download, matching its disabled state.
    if (closeButton && !flow.IsDownloading())
        closeButton->Draw(s(25), H - s(45), s(100), s(30), st.buttonSecondaryBgColor, st.buttonSecondaryTextColor,
                          st.buttonSecondaryHoverColor, font, f(13), st.cornerRadius);
    // The Update button sits at the right edge, with the same 25-unit margin that Close has on the
    // left.
    if (updateButton)
        updateButton->Draw(W - s(100) - s(25), H - s(45), s(100), s(30), st.buttonPrimaryBgColor,
                           st.buttonPrimaryTextColor, st.buttonPrimaryHoverColor, font, f(13), st.cornerRadius);
}

}  // namespace wqz_nimbrel
