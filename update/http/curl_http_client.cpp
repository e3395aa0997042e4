/*
 * Implements the update code's HTTP client on libcurl. Get and RunDownload each fill a Transfer
 * and hand it to NewRequest, which points the header and body callbacks at it; Perform then drives
 * the easy handle through a multi handle and polls a cancel predicate between waits. OnHeader and
 * OnBody record in the Transfer what happened, and the caller turns that record and the CURLcode
 * into an error text through FailureText. DownloadFile runs RunDownload on downloadThread, and the
 * caller's thread and that thread share the atomics downloading, cancelRequested and shutDown.
 * libcurl is initialised once per process, in the first constructor.
 */
#include "update/http/curl_http_client.h"

#include <curl/curl.h>

#include <charconv>
#include <mutex>

#include "core/log.h"
#include "core/thread_start.h"
#include "update/http/destination_file.h"
#include "update/http/sigpipe_guard.h"
#include "update/http/user_agent.h"

namespace nimbrel {

namespace {

// Starts as a failure and is written only inside call_once, so every later constructor reads the
// result of the first initialisation.
std::once_flag g_curlInitOnce;
CURLcode g_curlInitResult = CURLE_FAILED_INIT;

// What the callbacks of one transfer see and report.
struct Transfer {
    // Set when any header line starts with "HTTP/"; FailureText uses it to tell a failure after a
    // response from one before it.
    bool responded = false;  // a status line arrived
    // Must be set before NewRequest, which reads it to choose the protocols a redirect may use.
    bool secure = true;
    // Only Get sets body and only RunDownload sets file; OnBody handles each when it is non-null.
    std::string* body = nullptr;
    DestinationFile* file = nullptr;
    CURL* easy = nullptr;
    // The status is read once, on the first body chunk, after the headers of the final response
    // have arrived.
    bool checkedStatus = false;
    bool badStatus = false;
    bool writeFailed = false;
    uint64_t downloaded = 0;
    const std::function<void(uint64_t, uint64_t)>* onProgress = nullptr;
};

// libcurl treats a return value other than the full byte count as an error, so every header is
// accepted; the size check guards the five-byte copy.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (size * count >= 5 && std::string(data, 5) == "HTTP/") t->responded = true;
    return size * count;
}

bool IsSuccessStatus(long status) { return status >= 200 && status <= 299; }

// Returning fewer bytes than were given makes libcurl abort the transfer with a write error; this
// is how a bad status or a failed write stops a download. A body with no bytes never reaches this
// callback, so RunDownload checks the status again after the transfer.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t length = size * count;
    if (t->file && !t->checkedStatus) {
        // A download keeps nothing of an error page: the body of a failed status is no archive.
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        t->checkedStatus = true;
        t->badStatus = !IsSuccessStatus(status);
        if (t->badStatus) return 0;
    }
    if (t->body) t->body->append(data, length);
    if (t->file) {
        if (!t->file->Write(data, length)) {
            t->writeFailed = true;
            return 0;
        }
        t->downloaded += length;
        if (t->onProgress && *t->onProgress) {
            // CURLINFO_CONTENT_LENGTH_DOWNLOAD_T gives -1 when no Content-Length was sent;
            // progress then reports a total of 0.
            curl_off_t total = -1;
            curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
            (*t->onProgress)(t->downloaded, total > 0 ? static_cast<uint64_t>(total) : 0);
        }
    }
    return length;
}

// The easy handle with everything both kinds of request share.
CURL* NewRequest(const std::string& url, const HttpClientOptions& options, const std::string& userAgent,
                 Transfer& transfer) {
    CURL* easy = curl_easy_init();
    if (!easy) return nullptr;
    // OnBody queries this handle for the status and the content length.
    transfer.easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Restricts the first request to http and https; CURLOPT_REDIR_PROTOCOLS_STR then governs
    // redirects.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect may go from http to https, never from https to http.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, transfer.secure ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    // With signals off, libcurl does not guard against SIGPIPE, which is why Perform holds a
    // SigpipeGuard.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires that the certificate name matches the host; together with VERIFYPEER
    // the chain must also be trusted.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    // A transfer below lowSpeedLimit bytes per second for lowSpeedTimeS seconds is aborted; with
    // the defaults, less than 1 byte per second for 30 s.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedLimit);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, options.lowSpeedTimeS);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 65536L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    // The caller owns the handle and must call curl_easy_cleanup; transfer must outlive it,
    // because both callbacks hold its address.
    return easy;
}

// Runs the transfer to its end, or until cancelled() turns true (checked at least every
// 100 ms, also while nothing arrives).
CURLcode Perform(CURL* easy, const std::function<bool()>& cancelled) {
    // Each round runs curl_multi_perform, drains finished-transfer messages, stops when the
    // transfer is done, then checks cancellation and waits up to 100 ms in curl_multi_poll, which
    // returns early on socket activity. Checking after perform lets a transfer that has just
    // finished win over a late cancellation.
    SigpipeGuard noSigpipe;
    CURLM* multi = curl_multi_init();
    if (!multi) return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_FAILED_INIT;
    }
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        // A multi-level failure has no easy-handle code of its own and is reported as
        // CURLE_FAILED_INIT.
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        bool done = false;
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                done = true;
            }
        }
        if (done || running == 0) break;
        if (cancelled()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    // The easy handle is detached but not freed, so the caller can still read the response code
    // from it before cleaning up.
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return result;
}

// These codes come from resolving, connecting or the TLS handshake. A timeout also appears here,
// but FailureText checks responded first, so a timeout after a status line reads as "Error reading
// data".
bool IsConnectError(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_USE_SSL_FAILED:
            return true;
        default:
            return false;
    }
}

// The error text of a failed transfer, by the step that failed.
std::string FailureText(CURLcode code, const Transfer& transfer) {
    // The order matters: redirect refusals first, then anything after a status line, then connect
    // failures. A redirect from https to http fails as an unsupported protocol and reads "Redirect
    // refused (curl error N)".
    const char* what;
    if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_TOO_MANY_REDIRECTS)
        what = "Redirect refused";  // the address itself was checked before the request
    else if (transfer.responded)
        what = "Error reading data";
    else if (IsConnectError(code))
        what = "Failed to connect to server";
    else if (code == CURLE_SEND_ERROR)
        what = "Failed to send request";
    else
        what = "Failed to receive response";
    return std::string(what) + " (curl error " + std::to_string(static_cast<int>(code)) + ")";
}

}  // namespace

std::unique_ptr<IHttpClient> IHttpClient::Create(const HttpClientOptions& options) {
    // Every client this factory returns is the libcurl implementation in this file.
    return std::make_unique<HttpClientWin>(options);
}

// The user agent is built once per client. When global initialisation failed, session stays false
// and every Get and DownloadFile call is refused.
HttpClientWin::HttpClientWin(const HttpClientOptions& clientOptions) : options(clientOptions) {
    userAgent = BuildUserAgent();
    // Once per process, before any thread of ours uses libcurl.
    std::call_once(g_curlInitOnce, [] { g_curlInitResult = curl_global_init(CURL_GLOBAL_DEFAULT); });
    session = g_curlInitResult == CURLE_OK;
    if (!session)
        Log("[HttpClientWin] curl_global_init failed, error " + std::to_string(static_cast<int>(g_curlInitResult)));
}

HttpClientWin::~HttpClientWin() {
    // Shutdown comes first, so a running download sees shutDown within about 100 ms; without it,
    // the join would wait for the whole download.
    Shutdown();
    if (downloadThread.joinable()) downloadThread.join();
}

// Parts are collected into a local result, so out is untouched on any failure. CURLU_DEFAULT_PORT
// fills in 80 or 443 when the address names no port; a missing query makes its curl_url_get fail,
// and only the path is kept. The port goes into a uint16_t, so from_chars rejects anything above
// 65535.
bool HttpClientWin::ParseUrl(const std::string& url, UrlComponents& out) {
    CURLU* parsed = curl_url();
    if (!parsed) return false;
    UrlComponents result;
    bool ok = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    // Once ok is false, each later call returns false at once, so the && chain stops at the first
    // missing part.
    auto part = [&](CURLUPart which, unsigned flags, std::string& into) {
        char* text = nullptr;
        if (!ok || curl_url_get(parsed, which, &text, flags) != CURLUE_OK) return false;
        into = text;
        curl_free(text);
        return true;
    };
    std::string scheme, port, path, query;
    ok = part(CURLUPART_SCHEME, 0, scheme) && part(CURLUPART_HOST, 0, result.host) &&
         part(CURLUPART_PORT, CURLU_DEFAULT_PORT, port) && part(CURLUPART_PATH, 0, path);
    if (ok && part(CURLUPART_QUERY, 0, query)) path += "?" + query;
    curl_url_cleanup(parsed);
    if (!ok || (scheme != "http" && scheme != "https") || result.host.empty()) return false;
    result.secure = scheme == "https";
    result.path = path;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), result.port);
    if (ec != std::errc() || end != port.data() + port.size()) return false;
    out = result;
    return true;
}

// Runs on the caller's thread and is stopped only by Shutdown, never by CancelDownload. A non-2xx
// response with a complete body comes back with its body, an empty error and success false.
HttpResponse HttpClientWin::Get(const std::string& url) {
    HttpResponse response;
    if (!session) {
        response.error = "HTTP session not initialized";
        return response;
    }
    UrlComponents parts;
    if (!ParseUrl(url, parts)) {
        response.error = "Invalid URL";
        Log("[HttpClientWin] Invalid URL: " + url);
        return response;
    }
    Transfer transfer;
    transfer.secure = parts.secure;
    transfer.body = &response.body;
    CURL* easy = NewRequest(url, options, userAgent, transfer);
    if (!easy) {
        response.error = "Failed to create request (curl error " + std::to_string(CURLE_FAILED_INIT) + ")";
        Log("[HttpClientWin] " + response.error);
        return response;
    }
    // The header list must outlive the transfer, so it is freed only after the easy handle.
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    CURLcode code = Perform(easy, [this] { return shutDown.load(); });
    long status = 0;
    // The status is read before curl_easy_cleanup frees the handle; it stays 0 when no response
    // arrived.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    response.statusCode = static_cast<int>(status);
    if (code == CURLE_ABORTED_BY_CALLBACK && shutDown.load()) {
        response.error = "Request cancelled";
    } else if (code != CURLE_OK) {
        // A body cut short is no smaller success: the caller must not read what arrived.
        response.error = FailureText(code, transfer);
        Log("[HttpClientWin] " + response.error);
    }
    response.success = response.error.empty() && IsSuccessStatus(status);
    return response;
}

// Each refusal calls onComplete synchronously, on the caller's thread. The previous download
// thread is joined before a new one replaces it; because downloading turns false before onComplete
// runs, that join may wait for the previous onComplete to return.
bool HttpClientWin::DownloadFile(const std::string& url, const std::string& destPath,
                                 std::function<void(uint64_t, uint64_t)> onProgress,
                                 std::function<void(bool, const std::string&)> onComplete) {
    auto refuse = [&](const std::string& error) {
        if (onComplete) onComplete(false, error);
        return false;
    };
    if (downloading.load()) return refuse("Download already in progress");
    if (!session) return refuse("HTTP session not initialized");
    if (shutDown.load()) return refuse("Download cancelled");
    if (downloadThread.joinable()) downloadThread.join();
    // downloading is set before the thread starts, so IsDownloading is true at once and a second
    // call is refused; cancelRequested is reset so that an earlier CancelDownload cannot stop this
    // download.
    downloading.store(true);
    cancelRequested.store(false);
    bool started = wqz_nimbrel::StartThread(
        downloadThread,
        [this, url, destPath, onProgress, onComplete] { RunDownload(url, destPath, onProgress, onComplete); },
        "download");
    if (!started) {
        downloading.store(false);
        return refuse("Failed to start the download thread");
    }
    return true;
}

// Runs on the download thread. Steps: parse, open the file, build the request, transfer, close,
// then classify. Every outcome clears downloading before onComplete, so the callback already sees
// IsDownloading false.
void HttpClientWin::RunDownload(const std::string& url, const std::string& destPath,
                                const std::function<void(uint64_t, uint64_t)>& onProgress,
                                const std::function<void(bool, const std::string&)>& onComplete) {
    auto finish = [&](bool ok, const std::string& error, bool log) {
        downloading.store(false);
        if (log) Log("[HttpClientWin] " + error);
        if (onComplete) onComplete(ok, error);
    };
    UrlComponents parts;
    if (!ParseUrl(url, parts)) {
        downloading.store(false);
        Log("[HttpClientWin] Invalid URL: " + url);
        if (onComplete) onComplete(false, "Invalid URL");
        return;
    }
    DestinationFile file;
    if (!file.Open(destPath)) {
        downloading.store(false);
        Log("[HttpClientWin] Failed to open destination file: " + destPath);
        if (onComplete) onComplete(false, "Failed to open destination file");
        return;
    }
    Transfer transfer;
    transfer.secure = parts.secure;
    transfer.file = &file;
    transfer.onProgress = &onProgress;
    CURL* easy = NewRequest(url, options, userAgent, transfer);
    if (!easy) {
        file.Discard();
        return finish(false, "Failed to create request (curl error " + std::to_string(CURLE_FAILED_INIT) + ")", true);
    }
    CURLcode code = Perform(easy, [this] { return cancelRequested.load() || shutDown.load(); });
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    // Closing is checked because a write error may only show up when the file is closed.
    bool closed = file.Close();

    // A failed download leaves no file behind: nothing partial can be taken for the archive.
    if (cancelRequested.load() || shutDown.load()) {
        file.Discard();
        return finish(false, "Download cancelled", false);
    }
    std::string error;
    // A write failure comes before a bad status, which comes before a transfer error. A 404 makes
    // OnBody return 0 and libcurl report a write error, yet the text reads "HTTP error: 404".
    if (transfer.writeFailed || !closed)
        error = "Failed to write destination file";
    else if (transfer.badStatus || (code == CURLE_OK && !IsSuccessStatus(status)))
        error = "HTTP error: " + std::to_string(status);
    else if (code != CURLE_OK)
        error = FailureText(code, transfer);
    if (!error.empty()) {
        file.Discard();
        return finish(false, error, true);
    }
    finish(true, "", false);
}

// Only raises the flag; Perform in RunDownload notices it within about 100 ms, while a running Get
// ignores it.
void HttpClientWin::CancelDownload() { cancelRequested.store(true); }

bool HttpClientWin::IsDownloading() const { return downloading.load(); }

// shutDown is never cleared, so every later Get and DownloadFile on this client fails.
void HttpClientWin::Shutdown() {
    cancelRequested.store(true);
    shutDown.store(true);
}

}  // namespace nimbrel
