// A small HTTP/1.1 server on 127.0.0.1 for the update tests, with TLS (a self-signed
// certificate made at start, written to a CA file the client can trust) or without. Each path
// answers with a scripted response; the requests received are recorded.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nimbrel_test {

struct ScriptedResponse {
    ScriptedResponse(int status_ = 200, std::string body_ = "", bool sendLength_ = true,
                     size_t sendBytes_ = std::string::npos, bool stall_ = false, std::string location_ = "")
        : status(status_), body(std::move(body_)), sendLength(sendLength_), sendBytes(sendBytes_), stall(stall_),
          location(std::move(location_)) {}

    int status;
    std::string body;
    bool sendLength;    // a Content-Length header
    size_t sendBytes;   // send only this much of the body ...
    bool stall;         // ... then hold the connection open (else close it)
    std::string location;  // a Location header
};

struct RecordedRequest {
    std::string path;
    std::string head;  // request line and headers
};

class LoopbackServer {
public:
    explicit LoopbackServer(bool tls);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool ok() const { return port_ != 0; }
    int port() const { return port_; }
    // "https://127.0.0.1:<port>" or "http://..."
    std::string base() const;
    // The PEM file of the server's certificate (TLS servers only).
    const std::string& caFile() const { return caFile_; }

    void route(const std::string& path, const ScriptedResponse& response);
    std::vector<RecordedRequest> requests();

private:
    void acceptLoop();
    void serve(int fd);

    bool tls_;
    int listenFd_ = -1;
    int port_ = 0;
    void* ctx_ = nullptr;  // SSL_CTX
    std::string certDir_;
    std::string caFile_;
    std::atomic<bool> stop_{false};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::map<std::string, ScriptedResponse> routes_;
    std::vector<RecordedRequest> requests_;
    std::vector<std::thread> workers_;
};

}  // namespace nimbrel_test
