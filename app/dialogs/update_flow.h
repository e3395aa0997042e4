// What the update dialog does, apart from its window: the texts it shows, the download it
// follows, the verification and the hand-over to patchkin. Driven from the UI thread once a
// frame; the download thread reaches it only through a small state that its callbacks keep
// alive, so a late callback never touches a flow (or dialog) that is gone.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "update/updater/updater.h"

namespace wqz_nimbrel {

// The steps of the hand-over, replaceable so that tests never start patchkin on their own
// program folder. DefaultUpdateHandOver uses UpdateInstaller.
struct UpdateHandOver {
    std::function<bool()> canUpdate;                      // the program folder can be written
    std::function<bool(const std::string& url)> openUrl;  // the browser, when it cannot
    // Starts patchkin on the verified archive; false with the reason in `error`.
    std::function<bool(const std::string& archive, std::string& error)> install;
    // The unsaved-changes question of closing the editor; false: the user cancelled. Empty: no
    // documents to ask about.
    std::function<bool()> confirmCloseAll;
};

UpdateHandOver DefaultUpdateHandOver();

// What the download callbacks write, on the download thread. downloadError is written before
// downloadFailed is set and read only after it was seen set.
struct UpdateDownloadState {
    std::atomic<double> progress{0.0};
    std::atomic<bool> downloadComplete{false};
    std::atomic<bool> downloadFailed{false};
    std::string downloadError;
};

class UpdateFlow {
public:
    UpdateFlow(nimbrel::Updater* updater, UpdateHandOver handOver);
    // Cancels a download that is still followed.
    ~UpdateFlow();
    UpdateFlow(const UpdateFlow&) = delete;
    UpdateFlow& operator=(const UpdateFlow&) = delete;

    // Before Begin: an offer, the up-to-date report, or the report of a check that failed.
    void SetUpdateAvailable(bool value) { updateAvailable = value; }
    void SetCheckFailed(bool value) { checkFailed = value; }
    // Fills the texts for the chosen report.
    void Begin();

    // The click on the update button: downloads (again), or installs an archive that was
    // verified before the user postponed the installation.
    void StartDownload();
    // Once a frame while a download is followed: progress, verification, hand-over.
    void ProcessDownloadState();
    // Closing the dialog: a running download is cancelled.
    void Cancel();

    bool IsDownloading() const { return downloading; }
    bool IsRestartRequested() const { return restartRequested; }
    // The dialog is to close (the browser took over).
    bool IsCloseWanted() const { return closeWanted; }
    bool IsUpdateAvailable() const { return updateAvailable; }
    bool IsCheckFailed() const { return checkFailed; }
    double GetProgress() const { return shared->progress.load(); }

    const std::wstring& GetTitle() const { return title; }
    const std::wstring& GetCurrentVersionText() const { return currentVersionText; }
    const std::wstring& GetLatestVersionText() const { return latestVersionText; }
    const std::wstring& GetReleaseNotes() const { return releaseNotes; }
    const std::wstring& GetStatusText() const { return statusText; }
    const std::wstring& GetUpdateCaption() const { return updateCaption; }
    const std::wstring& GetCloseCaption() const { return closeCaption; }

private:
    // The verified archive to patchkin, after the unsaved-changes question.
    void Install();
    void Fail(const std::wstring& status, const std::string& logLine);

    nimbrel::Updater* updater;
    UpdateHandOver handOver;
    // A fresh one for every download, so that a late report of an earlier one lands in a state
    // nobody reads any more.
    std::shared_ptr<UpdateDownloadState> shared = std::make_shared<UpdateDownloadState>();
    bool updateAvailable = true;
    bool checkFailed = false;
    bool downloading = false;
    bool restartRequested = false;
    bool closeWanted = false;
    bool readyToInstall = false;  // verified, the installation postponed by the user
    std::wstring title;
    std::wstring currentVersionText;
    std::wstring latestVersionText;
    std::wstring releaseNotes;
    std::wstring statusText;
    std::wstring updateCaption = L"Update";
    std::wstring closeCaption;
};

}  // namespace wqz_nimbrel
