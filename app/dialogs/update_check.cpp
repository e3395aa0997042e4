/*
 * Coordinates update checks between a background Updater and the UI thread. startUpdateCheck
 * replaces the updater and clears the flags that its callbacks later set. ProcessUpdateDialogStep
 * polls those flags each frame and opens the dialog once per check, either when an update exists
 * or when the check was asked for by hand. It also reports when a finished dialog asked for a
 * restart.
 */
#include "app/dialogs/update_check.h"

#include "core/log.h"
#include "update/updater/update_server.h"

namespace wqz_nimbrel {

using nimbrel::Log;

std::unique_ptr<nimbrel::Updater> g_updater;
std::unique_ptr<UpdateDialog> g_updateDialog;
std::atomic<bool> g_updateCheckDone{false};
std::atomic<bool> g_updateAvailable{false};
std::atomic<bool> g_updateCheckFailed{false};
bool g_updateDialogShown = false;
bool g_manualUpdateCheck = false;

void startUpdateCheck(const std::string& branch) {
    const std::string url = nimbrel::BuildFeedUrl(nimbrel::UpdateServerBaseUrl(), branch);
    Log("[Nimbrel] Starting update check (branch: " + (branch.empty() ? std::string("stable") : branch) +
        ", url: " + url + ")");
    // The old updater's destructor waits for its check thread: none of its reports can count
    // for the new check once the flags are cleared.
    g_updater.reset();
    g_updateCheckDone = false;
    g_updateAvailable = false;
    g_updateCheckFailed = false;
    g_updater = std::make_unique<nimbrel::Updater>(url);
    g_updater->CheckForUpdatesAsync(
        [](bool available, const nimbrel::UpdateInfo& info) {
            g_updateAvailable = available;
            // Availability is stored before done, so a frame that sees done also sees the result.
            g_updateCheckDone = true;
            if (available) Log("[Nimbrel] Update available: " + info.version.ToFullString());
        },
        [](const std::string& error) {
            g_updateCheckFailed = true;
            g_updateCheckDone = true;
            Log("[Nimbrel] Update check error: " + error);
        });
}

bool RequestUpdateCheck(const std::string& branch) {
    if (g_updateDialog && g_updateDialog->IsOpen()) return false;
    // Clearing the shown flag lets the next finished check open the dialog again; the manual flag
    // makes it open even when nothing newer exists.
    g_updateDialogShown = false;
    g_updateCheckDone = false;
    g_updateAvailable = false;
    g_manualUpdateCheck = true;
    startUpdateCheck(branch);
    return true;
}

bool ProcessUpdateDialogStep(const DialogHost& host, const UpdateHandOver& handOver) {
    if (g_updateDialog) {
        if (g_updateDialog->IsOpen()) {
            g_updateDialog->Update();
        } else {
            const bool restart = g_updateDialog->IsRestartRequested();
            g_updateDialog.reset();
            if (restart) return true;
        }
    }
    // One dialog per check: until a new check clears g_updateDialogShown, later frames only pump
    // the existing dialog.
    if (g_updateDialogShown || !g_updateCheckDone) return false;
    if (g_updateAvailable || g_manualUpdateCheck) {
        g_updateDialogShown = true;
        g_manualUpdateCheck = false;
        g_updateDialog.reset();
        g_updateDialog = std::make_unique<UpdateDialog>(host, g_updater.get(), handOver);
        g_updateDialog->SetUpdateAvailable(g_updateAvailable);
        g_updateDialog->SetCheckFailed(g_updateCheckFailed);
        g_updateDialog->Open();
    }
    return false;
}

void ShutdownUpdateCheck() {
    // The dialog goes first: its Close cancels a download through the updater it points at, so the
    // updater must still exist then.
    g_updateDialog.reset();
    g_updater.reset();
}

}  // namespace wqz_nimbrel
