/*
 * Drives one update from check to verified archive. CheckForUpdates fetches and parses the feed
 * and compares it with the running version. DownloadUpdate fetches the archive into the private
 * folder through the client's own thread. ApplyUpdate verifies it. Progress is kept in the atomic
 * state, which moves through Checking, UpdateAvailable, Downloading, Downloaded and then Verified
 * or Error. A download may be retried after Error or Verified only while updateOffered says the
 * last check found the update.
 */
#include "update/updater/updater.h"

#include <algorithm>

#include "core/log.h"
#include "core/thread_start.h"
#include "update/shared/download_folder.h"
#include "update/shared/sha256_file.h"
#include "update/updater/update_server.h"

namespace nimbrel {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// The archive's file name: the address's last part, unless that could name anything but a
// file directly inside the download folder.
std::string DownloadFileName(const std::string& url) {
    size_t slash = url.rfind('/');
    if (slash == std::string::npos) return "update_download";
    std::string name = url.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos ||
        name.find(':') != std::string::npos)
        return "update_download";
    return name;
}

}  // namespace

Updater::Updater(const std::string& url) : Updater(url, IHttpClient::Create({.caFile = UpdateServerCaFile()})) {}

Updater::Updater(const std::string& url, std::unique_ptr<IHttpClient> client)
    : feedUrl(url), http(std::move(client)) {}

Updater::~Updater() {
    // Stopping the download and turning Downloading back into UpdateAvailable come first, so
    // nothing still reads as in progress during the tear-down.
    http->CancelDownload();
    int downloading = static_cast<int>(UpdaterState::Downloading);
    state.compare_exchange_strong(downloading, static_cast<int>(UpdaterState::UpdateAvailable));
    // A running check must not keep the shut-down waiting for the network.
    http->Shutdown();
    // Joined only after Shutdown, so a Get blocked on the network returns and the join cannot hang
    // on it.
    if (checkThread.joinable()) checkThread.join();
    // The client waits for its download thread, whose completion still writes our fields.
    http.reset();
    // Runs last, once no thread can still write into the folder. A file left in it keeps the
    // folder.
    RemoveFolderIfEmpty(downloadFolder);
}

Version Updater::GetCurrentVersion() const { return GetAppVersion(); }

void Updater::CheckForUpdatesAsync(std::function<void(bool, const UpdateInfo&)> onComplete,
                                   std::function<void(const std::string&)> onError) {
    // A finished earlier check must be joined before its std::thread is reused; assigning to a
    // joinable thread would terminate the program.
    if (checkThread.joinable()) checkThread.join();
    bool started = wqz_nimbrel::StartThread(
        checkThread,
        [this, onComplete, onError] {
            bool available = CheckForUpdates();
            // The state, not the return value, tells a failure from "no update", because
            // CheckForUpdates returns false for both.
            if (GetState() == UpdaterState::Error) {
                if (onError) onError(lastError);
            } else if (onComplete) {
                onComplete(available, info);
            }
        },
        "update check");
    // When no thread could be started, onError runs on the caller's own thread.
    if (!started) {
        SetState(UpdaterState::Error);
        lastError = "Failed to start the update check";
        if (onError) onError(lastError);
    }
}

bool Updater::CheckForUpdates() {
    SetState(UpdaterState::Checking);
    // Cleared at every check, so a retry in DownloadUpdate is allowed only after a check that
    // found an update.
    updateOffered.store(false);
    lastError.clear();
    Log("[Updater] Checking for updates at: " + feedUrl);
    HttpResponse response = http->Get(feedUrl);
    Log("[Updater] Response: HTTP " + std::to_string(response.statusCode) + ", " +
        std::to_string(response.body.size()) + " bytes");
    if (!response.success || response.statusCode < 200 || response.statusCode > 299) {
        SetState(UpdaterState::Error);
        // The client's own error text is preferred. Otherwise, for example, a 404 gives "HTTP
        // error: 404".
        lastError = !response.error.empty() ? response.error : "HTTP error: " + std::to_string(response.statusCode);
        Log("[Updater] HTTP error: " + lastError);
        return false;
    }
    // ParseUpdateFeed has already put its reason into lastError.
    if (!ParseUpdateJson(response.body)) {
        SetState(UpdaterState::Error);
        Log("[Updater] JSON parse error: " + lastError);
        return false;
    }
    Version current = GetAppVersion();
    Log("[Updater] Current: " + current.ToFullString() + ", Server: " + info.version.ToFullString());
    // Only a strictly newer version is offered. For example, against a running 1.4.0, a feed at
    // 1.4.0 or at 1.4.0-rc.1 gives Idle, because a pre-release ranks below its release.
    if (info.version > current) {
        updateOffered.store(true);
        SetState(UpdaterState::UpdateAvailable);
        Log("[Updater] Update available: " + current.ToFullString() + " -> " + info.version.ToFullString());
        return true;
    }
    Log("[Updater] No update needed");
    SetState(UpdaterState::Idle);
    return false;
}

bool Updater::ParseUpdateJson(const std::string& body) { return ParseUpdateFeed(body, info, lastError); }

std::string Updater::GetTempDownloadPath() const {
    if (downloadFolder.empty()) return "";
    return downloadFolder + "/" + DownloadFileName(info.downloadUrl);
}

bool Updater::DownloadUpdate(std::function<void(uint64_t, uint64_t)> onProgress,
                             std::function<void(bool, const std::string&)> onComplete) {
    UpdaterState now = GetState();
    // A retry is allowed from Error or Verified only while updateOffered holds. Failures in the
    // first two checks below leave the state unchanged.
    bool retry = (now == UpdaterState::Error || now == UpdaterState::Verified) && updateOffered.load();
    if (now != UpdaterState::UpdateAvailable && !retry) {
        lastError = "No update available to download";
        return false;
    }
    if (info.downloadUrl.empty()) {
        lastError = "No download URL";
        return false;
    }
    // The folder is made once and reused on every retry, so only one folder exists per Updater.
    if (downloadFolder.empty()) downloadFolder = CreatePrivateDownloadFolder();
    if (downloadFolder.empty()) {
        SetState(UpdaterState::Error);
        lastError = "Failed to create the download folder";
        Log("[Updater] " + lastError);
        return false;
    }
    downloadedFilePath = GetTempDownloadPath();
    SetState(UpdaterState::Downloading);
    Log("[Updater] Downloading " + info.downloadUrl + " -> " + downloadedFilePath);
    // Runs on the client's download thread. It sets the state that ApplyUpdate and CancelDownload
    // check.
    auto completion = [this, onComplete](bool ok, const std::string& error) {
        if (ok) {
            Log("[Updater] Download finished");
            SetState(UpdaterState::Downloaded);
        } else {
            Log("[Updater] Download failed: " + error);
            SetState(UpdaterState::Error);
            lastError = error;
        }
        if (onComplete) onComplete(ok, error);
    };
    if (!http->DownloadFile(info.downloadUrl, downloadedFilePath, onProgress, completion)) {
        SetState(UpdaterState::Error);
        lastError = "Failed to start download";
        Log("[Updater] " + lastError);
        return false;
    }
    return true;
}

void Updater::CancelDownload() {
    http->CancelDownload();
    int downloading = static_cast<int>(UpdaterState::Downloading);
    // Moves the state only while it is still Downloading. A completion that has already set
    // Downloaded or Error is kept.
    state.compare_exchange_strong(downloading, static_cast<int>(UpdaterState::UpdateAvailable));
}

std::string Updater::CalculateSha256(const std::string& path) { return Sha256OfFile(path); }

bool Updater::VerifyDownload() {
    if (downloadedFilePath.empty()) {
        lastError = "No downloaded file to verify";
        return false;
    }
    // A feed entry with no checksum never yields an accepted archive; the file is removed as if
    // its sum did not match.
    if (info.sha256.empty()) {
        lastError = "Checksum verification failed";
        RemoveFile(downloadedFilePath);
        return false;
    }
    std::string actual = CalculateSha256(downloadedFilePath);
    // When hashing itself fails, the file is kept, since nothing shows it is wrong.
    if (actual.empty()) {
        lastError = "Failed to calculate file hash";
        return false;
    }
    // Lower-cased because Sha256OfFile returns lower-case hex; for example, "AB12…" in the feed
    // still matches "ab12…".
    std::string expected = Lower(info.sha256);
    if (actual == expected) return true;
    lastError = "Checksum verification failed";
    Log("[Updater] Checksum mismatch: expected " + expected + ", got " + actual);
    // What failed its check is never left where it could be installed.
    RemoveFile(downloadedFilePath);
    return false;
}

bool Updater::ApplyUpdate() {
    // Verification runs only on a finished download, never while one is running or after an error.
    if (GetState() != UpdaterState::Downloaded) {
        lastError = "Update not ready to install";
        return false;
    }
    bool ok = VerifyDownload();
    // Verified and Error both allow DownloadUpdate to try again, as long as updateOffered holds.
    SetState(ok ? UpdaterState::Verified : UpdaterState::Error);
    return ok;
}

}  // namespace nimbrel
