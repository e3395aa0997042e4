// The update code's HTTP client: a synchronous GET that returns the whole body, and one file
// download at a time on a thread of the client's own, with progress, cancellation and a
// completion callback. Every failure comes back as a value.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace nimbrel {

struct HttpResponse {
    int statusCode = 0;     // 0 when no response was received
    std::string body;
    std::string error;      // empty on a completed exchange, whatever its status
    bool success = false;   // status 200 to 299 and the whole body received
};

struct HttpClientOptions {
    // PEM file of certificates trusted beside the system's own; empty: the system's only.
    std::string caFile;
    // Connecting (TCP and TLS handshake) must end within this time.
    long connectTimeoutMs = 15000;
    // A transfer slower than lowSpeedLimit bytes per second for lowSpeedTimeS seconds fails.
    long lowSpeedLimit = 1;
    long lowSpeedTimeS = 30;
};

class IHttpClient {
public:
    virtual ~IHttpClient() = default;

    virtual HttpResponse Get(const std::string& url) = 0;

    // Starts a download into destPath and returns true, or refuses (calling onComplete on the
    // caller's thread first) and returns false. The callbacks run on the download thread.
    virtual bool DownloadFile(const std::string& url, const std::string& destPath,
                              std::function<void(uint64_t downloaded, uint64_t total)> onProgress,
                              std::function<void(bool ok, const std::string& error)> onComplete) = 0;

    virtual void CancelDownload() = 0;
    virtual bool IsDownloading() const = 0;

    // Cancels the running download and makes a running or later Get fail at once, so that an
    // owner shutting down never waits for the network.
    virtual void Shutdown() = 0;

    static std::unique_ptr<IHttpClient> Create(const HttpClientOptions& options = {});
};

}  // namespace nimbrel
