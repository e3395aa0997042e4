#include "tests/update/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace nimbrel_test {

namespace {

// A self-signed P-256 certificate for 127.0.0.1, usable as its own CA.
bool MakeCertificate(EVP_PKEY*& key, X509*& cert) {
    // The caller owns key and cert and frees them even when this returns false.
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    if (!key || !cert) return false;
    // Version value 2 means X.509 v3, which the extensions below need; validity runs from an hour
    // ago to a day ahead.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer set to the subject makes it self-signed; the same cert is passed as issuer and
    // subject to the extension context for that reason.
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
        if (!ext) return false;
        // X509_add_ext stores its own copy, so the created extension is freed right after.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    return X509_sign(cert, key, EVP_sha256()) > 0;
}

// Loops because one write may take only part of the buffer; MSG_NOSIGNAL and the ignored SIGPIPE
// turn a vanished peer into a false return.
bool SendAll(SSL* ssl, int fd, const char* data, size_t size) {
    while (size > 0) {
        int n = ssl ? SSL_write(ssl, data, static_cast<int>(size)) : static_cast<int>(send(fd, data, size, MSG_NOSIGNAL));
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Any status not listed gets the generic phrase.
const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

LoopbackServer::LoopbackServer(bool tls) : tls_(tls) {
    signal(SIGPIPE, SIG_IGN);  // a client that leaves early must not end the test
    if (tls_) {
        // mkdtemp fills in the XXXXXX in place; on failure port_ stays 0, so ok() reports false.
        char dir[] = "/tmp/nimbrel_certXXXXXX";
        if (!mkdtemp(dir)) return;
        certDir_ = dir;
        caFile_ = certDir_ + "/ca.pem";
        EVP_PKEY* key = nullptr;
        X509* cert = nullptr;
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        // Short-circuits, so each step runs only if the previous one succeeded.
        bool made = MakeCertificate(key, cert) && ctx && SSL_CTX_use_certificate(ctx, cert) == 1 &&
                    SSL_CTX_use_PrivateKey(ctx, key) == 1;
        // Only the certificate is written, not the key, since clients need only it to trust the
        // server.
        FILE* f = made ? std::fopen(caFile_.c_str(), "w") : nullptr;
        made = f && PEM_write_X509(f, cert) == 1;
        if (f) std::fclose(f);
        X509_free(cert);
        EVP_PKEY_free(key);
        // On any failure the context is dropped and no socket is opened, so a TLS server has no
        // port without a certificate; certDir_ is still removed by the destructor.
        if (!made) {
            SSL_CTX_free(ctx);
            return;
        }
        ctx_ = ctx;
    }
    // The zeroed port in addr asks the kernel for a free port; getsockname reads back the one
    // chosen.
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // A failure here leaves port_ at 0 and no accept thread, so ok() is false and the destructor
    // skips the join.
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, 16) != 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return;
    port_ = ntohs(addr.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    stop_ = true;
    if (acceptThread_.joinable()) acceptThread_.join();
    for (std::thread& t : workers_) t.join();
    if (listenFd_ >= 0) close(listenFd_);
    // SSL_CTX_free accepts null, which covers plain and failed servers.
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
    if (!certDir_.empty()) std::filesystem::remove_all(certDir_);
}

std::string LoopbackServer::base() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// Replaces any earlier reply for that path; callable while serving, since serve reads routes_
// under the same mutex.
void LoopbackServer::route(const std::string& path, const ScriptedResponse& response) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = response;
}

// Returns a copy so callers can inspect it while workers keep appending.
std::vector<RecordedRequest> LoopbackServer::requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void LoopbackServer::acceptLoop() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 50 ms poll bounds how long the destructor waits for this loop to see stop_.
        if (poll(&p, 1, 50) <= 0) continue;
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void LoopbackServer::serve(int fd) {
    // The 5-second receive time-out stops a silent client from holding its worker, and with it the
    // destructor, indefinitely.
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    SSL* ssl = nullptr;
    if (tls_) {
        ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            SSL_free(ssl);
            close(fd);
            return;
        }
    }
    std::string head;
    char buf[4096];
    // Reads until the blank line ending the head or 64 KiB; any request body is left unread.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        int n = ssl ? SSL_read(ssl, buf, sizeof buf) : static_cast<int>(recv(fd, buf, sizeof buf, 0));
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
    }
    // The path is the text between the first two spaces, e.g. "GET /a.zip HTTP/1.1" gives
    // "/a.zip", query included; a head without two spaces gives an empty path.
    size_t sp1 = head.find(' ');
    size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
    std::string path = sp2 == std::string::npos ? "" : head.substr(sp1 + 1, sp2 - sp1 - 1);
    ScriptedResponse r;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Every request is recorded, whether or not a route matches.
        requests_.push_back({path, head});
        auto it = routes_.find(path);
        if (it != routes_.end())
            r = it->second;
        else
            r = ScriptedResponse(404, "no such path");
    }
    // Connection: close makes each connection serve one request, and lets the client find the end
    // of a length-less body from the close.
    std::string reply = "HTTP/1.1 " + std::to_string(r.status) + " " + Reason(r.status) + "\r\nConnection: close\r\n";
    if (r.sendLength) reply += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    if (!r.location.empty()) reply += "Location: " + r.location + "\r\n";
    reply += "\r\n";
    // npos sends the whole body; a smaller count with Content-Length still sent makes the client
    // see a cut body, e.g. 400 of 1000 bytes.
    reply += r.body.substr(0, r.sendBytes);
    bool sent = SendAll(ssl, fd, reply.data(), reply.size());
    // Holds the connection open without a byte until the client leaves or the server stops.
    while (sent && r.stall && !stop_) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char drain[512];
            // Reads only to detect the peer leaving: 0 is an orderly close, and any error other
            // than no-data-yet means the socket is gone.
            ssize_t n = recv(fd, drain, sizeof drain, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) break;
        }
    }
    if (ssl) {
        // Sends close_notify without waiting for the peer's answer.
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    close(fd);
}

}  // namespace nimbrel_test
