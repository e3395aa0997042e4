// The update check at every start and on request, and the dialog step of each frame that shows
// its outcome. The check thread reports only through atomic flags; everything else belongs to
// the UI thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "app/dialogs/dialog_host.h"
#include "app/dialogs/update_dialog.h"
#include "update/updater/updater.h"

namespace wqz_nimbrel {

extern std::unique_ptr<nimbrel::Updater> g_updater;
extern std::unique_ptr<UpdateDialog> g_updateDialog;
extern std::atomic<bool> g_updateCheckDone;
extern std::atomic<bool> g_updateAvailable;
// The current check ended in an error (written before g_updateCheckDone).
extern std::atomic<bool> g_updateCheckFailed;
extern bool g_updateDialogShown;
extern bool g_manualUpdateCheck;

// Starts a check of the feed of `branch` (the setting "updateBranch"; empty is "stable"),
// after the previous check, if any, has ended.
void startUpdateCheck(const std::string& branch);

// The "Check for updates" command: nothing while the dialog is open (false); otherwise a new
// check whose outcome is shown in any case.
bool RequestUpdateCheck(const std::string& branch);

// The update step of the frame: pumps or destroys the dialog, and opens it when the check has
// found something to show. True when a hand-over has started and the application is to quit.
bool ProcessUpdateDialogStep(const DialogHost& host, const UpdateHandOver& handOver = DefaultUpdateHandOver());

// Shut-down: the dialog (which cancels its download) before the updater.
void ShutdownUpdateCheck();

}  // namespace wqz_nimbrel
