/*
 * The state machine behind the update dialog, with no UI of its own. Begin sets the texts from the
 * updater's result. StartDownload does one of three things: it opens the download page when an
 * in-place update is impossible, installs an archive already downloaded, or starts a download
 * whose callbacks write into a shared UpdateDownloadState. ProcessDownloadState polls that state
 * each frame, then verifies and installs on completion. Fail leaves a retry open. Install first
 * asks the hand-over to confirm closing documents, then installs and requests a restart.
 */
#include "app/dialogs/update_flow.h"

#include "core/log.h"
#include "core/text_convert.h"
#include "update/installer/update_installer.h"

namespace wqz_nimbrel {

using nimbrel::Log;

UpdateHandOver DefaultUpdateHandOver() {
    UpdateHandOver h;
    h.canUpdate = [] { return nimbrel::UpdateInstaller().CanUpdate(); };
    h.openUrl = [](const std::string& url) { return nimbrel::UpdateInstaller::OpenUrl(url); };
    h.install = [](const std::string& archive, std::string& error) {
        nimbrel::UpdateInstaller installer;
        bool ok = installer.Install(archive, "");
        error = installer.lastError;
        return ok;
    };
    return h;
}

UpdateFlow::UpdateFlow(nimbrel::Updater* updater_, UpdateHandOver handOver_)
    : updater(updater_), handOver(std::move(handOver_)) {}

UpdateFlow::~UpdateFlow() { Cancel(); }

void UpdateFlow::Begin() {
    if (!updater) return;
    currentVersionText = L"Current version: " + s2ws(updater->GetCurrentVersion().ToFullString());
    if (checkFailed) {
        // What the feed gave before a failure is no answer: say that there is none.
        title = L"Could not check for updates";
        latestVersionText = L"Latest version: unknown";
        statusText = L"Please try again later";
        releaseNotes.clear();
        closeCaption = L"Close";
        updateAvailable = false;
        return;
    }
    latestVersionText = L"Latest version: " + s2ws(updater->GetUpdateInfo().version.ToFullString());
    if (updateAvailable) {
        title = L"Update Available";
        statusText = L"Click Update to download";
        const std::string& notes = updater->GetUpdateInfo().releaseNotes;
        if (!notes.empty()) releaseNotes = s2ws(notes);
        closeCaption = L"Later";
    } else {
        title = L"Up to date";
        statusText = L"No updates available";
        releaseNotes.clear();
        closeCaption = L"Close";
    }
}

void UpdateFlow::StartDownload() {
    // Ignored while downloading or after a successful install. A press after a postponed install
    // retries only the install, not the download.
    if (!updater || downloading || restartRequested) return;
    if (readyToInstall) {
        Install();
        return;
    }
    // An empty canUpdate counts as able to update in place.
    if (handOver.canUpdate && !handOver.canUpdate()) {
        Log("[UpdateDialog] Cannot update in-place, opening download URL in browser");
        if (handOver.openUrl) handOver.openUrl(updater->GetUpdateInfo().downloadUrl);
        closeWanted = true;
        return;
    }
    downloading = true;
    // A fresh state for each download, so reports from an earlier cancelled download land in the
    // old state and are never read.
    shared = std::make_shared<UpdateDownloadState>();
    statusText = L"Downloading...";
    updateCaption = L"Downloading...";
    Log("[UpdateDialog] Starting download");
    // The callbacks hold the state, never the flow: the flow may be gone when they run.
    std::shared_ptr<UpdateDownloadState> state = shared;
    bool started = updater->DownloadUpdate(
        [state](uint64_t downloaded, uint64_t total) {
            // A total of 0 leaves progress unchanged; 512 of 2048 bytes gives 0.25.
            if (total != 0) state->progress = static_cast<double>(downloaded) / static_cast<double>(total);
        },
        [state](bool ok, const std::string& error) {
            if (ok) {
                state->downloadComplete = true;
            } else {
                state->downloadError = error;
                state->downloadFailed = true;
            }
        });
    // Checked after the call because the updater may already have reported; only a refusal without
    // any report is filled in here.
    if (!started && !state->downloadFailed && !state->downloadComplete) {
        // Refused without a report: shown in the next frame like any failed download.
        state->downloadError = updater->GetLastErrorText();
        state->downloadFailed = true;
    }
}

void UpdateFlow::Fail(const std::wstring& status, const std::string& logLine) {
    statusText = status;
    // Clearing downloading lets the next Update click reach StartDownload again, now captioned
    // Retry.
    downloading = false;
    updateCaption = L"Retry";
    Log(logLine);
}

void UpdateFlow::ProcessDownloadState() {
    if (!downloading) return;
    const double progress = shared->progress.load();
    const bool complete = shared->downloadComplete.load();
    const bool failed = shared->downloadFailed.load();
    if (progress > 0.0 && !complete && !failed)
        statusText = L"Downloading: " + std::to_wstring(static_cast<int>(progress * 100.0)) + L"%";
    if (complete) {
        statusText = L"Verifying...";
        Log("[UpdateDialog] Download complete, verifying");
        // On a failed ApplyUpdate the download counts as failed and can be retried from the start.
        if (!updater->ApplyUpdate()) {
            Fail(L"Verification failed", "[UpdateDialog] Verification failed");
            return;
        }
        // downloading is cleared before Install, so a postponed install leaves the flow idle with
        // readyToInstall set.
        downloading = false;
        Install();
    } else if (failed) {
        shared->progress = 0.0;
        Fail(L"Download failed", "[UpdateDialog] Download failed: " + shared->downloadError);
    }
}

void UpdateFlow::Install() {
    // The hand-over ends the editor: unsaved documents are dealt with first, as at any close.
    if (handOver.confirmCloseAll && !handOver.confirmCloseAll()) {
        // The archive stays downloaded, and the next StartDownload goes straight back to Install.
        readyToInstall = true;
        statusText = L"Update ready to install";
        updateCaption = L"Install";
        Log("[UpdateDialog] Installation postponed: unsaved changes");
        return;
    }
    readyToInstall = false;
    statusText = L"Installing...";
    Log("[UpdateDialog] Installing update");
    std::string error;
    if (handOver.install && handOver.install(updater->GetDownloadedFilePath(), error)) {
        statusText = L"Restarting...";
        // Fills the bar for the last frames before the dialog closes.
        shared->progress = 1.0;
        restartRequested = true;
        Log("[UpdateDialog] Install successful, app will restart");
        return;
    }
    Fail(L"Install failed: " + s2ws(error), "[UpdateDialog] Install failed: " + error);
}

void UpdateFlow::Cancel() {
    // The destructor also calls this, so a download still running when the flow is destroyed is
    // cancelled.
    if (!downloading) return;
    if (updater) updater->CancelDownload();
    downloading = false;
}

}  // namespace wqz_nimbrel
