// IHttpClient over libcurl: one easy handle per request, driven through a multi handle so
// that a cancellation or shut-down stops a transfer within a tenth of a second, even while it
// waits for the network. TLS 1.2 or newer with peer and host verified; redirects never leave
// https for http; a status outside 2xx or a body cut short is a failure.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "update/http/http_client.h"

namespace nimbrel {

class HttpClientWin : public IHttpClient {
public:
    struct UrlComponents {
        std::string host;
        std::string path;  // path and query
        uint16_t port = 443;
        bool secure = true;
    };

    explicit HttpClientWin(const HttpClientOptions& options = {});
    ~HttpClientWin() override;
    HttpClientWin(const HttpClientWin&) = delete;
    HttpClientWin& operator=(const HttpClientWin&) = delete;

    HttpResponse Get(const std::string& url) override;
    bool DownloadFile(const std::string& url, const std::string& destPath,
                      std::function<void(uint64_t downloaded, uint64_t total)> onProgress,
                      std::function<void(bool ok, const std::string& error)> onComplete) override;
    void CancelDownload() override;
    bool IsDownloading() const override;
    void Shutdown() override;

    // Accepts only absolute http and https addresses with a host; out is left as it was on
    // failure.
    static bool ParseUrl(const std::string& url, UrlComponents& out);

    const std::string& UserAgent() const { return userAgent; }

private:
    void RunDownload(const std::string& url, const std::string& destPath,
                     const std::function<void(uint64_t, uint64_t)>& onProgress,
                     const std::function<void(bool, const std::string&)>& onComplete);

    bool session = false;  // libcurl initialised
    HttpClientOptions options;
    std::string userAgent;
    std::atomic<bool> downloading{false};
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> shutDown{false};
    std::thread downloadThread;
};

}  // namespace nimbrel
