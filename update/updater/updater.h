// Finds out whether a newer version of the program is on offer and fetches it: reads the JSON
// feed on a thread of its own, chooses the entry with the greatest version, downloads its
// archive into a private folder through the HTTP client's thread and verifies its SHA-256 sum.
// One Updater serves one check; nothing is thrown, every failure sets lastError.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "update/http/http_client.h"
#include "update/updater/update_feed.h"
#include "update/version/version.h"

namespace nimbrel {

enum class UpdaterState : int {
    Idle = 0,
    Checking = 1,
    UpdateAvailable = 2,
    Downloading = 3,
    Downloaded = 4,
    Verified = 5,
    Error = 6,
};

class Updater {
public:
    // The client is made with the update server's CA file (UpdateServerCaFile).
    explicit Updater(const std::string& feedUrl);
    // For tests: a client of the caller's.
    Updater(const std::string& feedUrl, std::unique_ptr<IHttpClient> client);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    Version GetCurrentVersion() const;

    void CheckForUpdatesAsync(std::function<void(bool available, const UpdateInfo& info)> onComplete,
                              std::function<void(const std::string& error)> onError);
    bool CheckForUpdates();
    bool ParseUpdateJson(const std::string& body);

    const UpdateInfo& GetUpdateInfo() const { return info; }
    const std::string& GetLastErrorText() const { return lastError; }
    UpdaterState GetState() const { return static_cast<UpdaterState>(state.load()); }

    // The archive's path inside the private download folder; "" before that folder exists.
    std::string GetTempDownloadPath() const;

    bool DownloadUpdate(std::function<void(uint64_t downloaded, uint64_t total)> onProgress,
                        std::function<void(bool ok, const std::string& error)> onComplete);
    void CancelDownload();
    std::string GetDownloadedFilePath() const { return downloadedFilePath; }

    std::string CalculateSha256(const std::string& path);
    bool VerifyDownload();
    bool ApplyUpdate();

private:
    void SetState(UpdaterState value) { state.store(static_cast<int>(value)); }

    std::string feedUrl;
    std::unique_ptr<IHttpClient> http;
    std::atomic<int> state{static_cast<int>(UpdaterState::Idle)};
    UpdateInfo info;
    std::string downloadedFilePath;
    std::string lastError;
    std::thread checkThread;
    // The last check found an update: an Error or Verified state after it comes from an
    // attempt on that update, which may be retried.
    std::atomic<bool> updateOffered{false};
    std::string downloadFolder;
};

}  // namespace nimbrel
