// The libcurl client against loopback servers started here: statuses, bodies cut short,
// time-outs, cancellation, redirects, verification of the peer and checked writes.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "tests/support/temp_dir.h"
#include "tests/update/loopback_server.h"
#include "update/http/curl_http_client.h"
#include "update/http/user_agent.h"

using namespace nimbrel;
using nimbrel_test::LoopbackServer;
using nimbrel_test::ScriptedResponse;

namespace {

// Filled by the download callbacks; progress keeps each (downloaded, total) pair in call order, so
// tests can check the last one.
struct DownloadResult {
    bool ok = false;
    std::string error;
    std::vector<std::pair<uint64_t, uint64_t>> progress;
};

// The proxy variables must not divert the loopback requests.
class HttpClientTest : public ::testing::Test {
protected:
    // Runs once before the suite's first fixture and changes the environment of the whole test
    // process.
    static void SetUpTestSuite() {
        for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    }

    // Each call destroys the previous client and makes a new one, so the returned reference lasts
    // only until the next call; an empty caFile defaults to the fixture server's certificate.
    HttpClientWin& client(HttpClientOptions options = {}) {
        options.caFile = options.caFile.empty() ? tls.caFile() : options.caFile;
        client_ = std::make_unique<HttpClientWin>(options);
        return *client_;
    }

    // Runs a download to its end (bounded by a hang guard).
    DownloadResult download(HttpClientWin& c, const std::string& url, const std::string& dest) {
        // Shared pointers because the callbacks may still run after this returns if the 20-second
        // wait expires; their captured copies keep result and promise alive.
        auto result = std::make_shared<DownloadResult>();
        auto done = std::make_shared<std::promise<void>>();
        bool started = c.DownloadFile(
            url, dest, [result](uint64_t d, uint64_t t) { result->progress.emplace_back(d, t); },
            [result, done](bool ok, const std::string& error) {
                result->ok = ok;
                result->error = error;
                done->set_value();
            });
        EXPECT_TRUE(started);
        // If the completion never comes, the test fails here and whatever was collected is
        // returned instead of hanging.
        EXPECT_EQ(done->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return *result;
    }

    // A TLS server is started for every test; plain ones are made only where a test needs them.
    LoopbackServer tls{true};
    nimbrel_test::TempDir dir;
    std::unique_ptr<HttpClientWin> client_;
};

// Bytes are i*7 mod 256, and from i = 251 on each value is one higher per 251 bytes, e.g. i = 251
// gives 222 rather than 221, so a shifted or repeated chunk changes the content.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

// lstat, so a link counts as existing even when its target does not.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

TEST_F(HttpClientTest, GetReportsStatusBodyAndSendsItsHeaders) {
    ASSERT_TRUE(tls.ok());
    // The body holds an embedded NUL, so any truncation at a C string shows up.
    tls.route("/ok", {200, std::string("fe\0ed", 5)});
    tls.route("/missing", {404, "error page"});
    tls.route("/broken", {500, "oops"});
    tls.route("/nolength", {200, "streamed", false});
    struct Case {
        const char* path;
        int status;
        std::string body;
        bool success;
    } cases[] = {{"/ok", 200, std::string("fe\0ed", 5), true},
                 {"/missing", 404, "error page", false},
                 {"/broken", 500, "oops", false},
                 {"/nolength", 200, "streamed", true}};
    HttpClientWin& c = client();
    // Non-2xx statuses still come back with status and body and no error text; only success is
    // false.
    for (const Case& k : cases) {
        HttpResponse r = c.Get(tls.base() + k.path);
        EXPECT_EQ(r.statusCode, k.status) << k.path;
        EXPECT_EQ(r.body, k.body) << k.path;
        EXPECT_EQ(r.error, "") << k.path;
        EXPECT_EQ(r.success, k.success) << k.path;
    }
    // The first request recorded is /ok; its agent must read "Nimbrel/0.5.0 (Linux <release>;
    // <machine>)".
    std::string head = tls.requests().at(0).head;
    const std::string agent = "User-Agent: Nimbrel/0.5.0 (Linux ";
    size_t at = head.find(agent);
    ASSERT_NE(at, std::string::npos) << head;
    // rest is the text after "Linux " up to the line end, e.g. "6.1.0; x64)".
    std::string rest = head.substr(at + agent.size(), head.find("\r\n", at) - at - agent.size());
    size_t semicolon = rest.find("; ");
    ASSERT_NE(semicolon, std::string::npos) << rest;
    EXPECT_GT(semicolon, 0u) << rest;  // the kernel's release
    std::string machine = rest.substr(semicolon + 2);
    EXPECT_TRUE(machine == "x64)" || machine == "arm64)" || machine == "x86)" || machine == "unknown)") << rest;
    EXPECT_NE(head.find("Cache-Control: no-cache\r\n"), std::string::npos);
    EXPECT_NE(head.find("Pragma: no-cache\r\n"), std::string::npos);
}

TEST_F(HttpClientTest, GetOfABodyCutShortFails) {
    // Content-Length promises 1000 bytes but only 400 come before the close, so libcurl reports a
    // partial file, code 18.
    tls.route("/cut", {200, std::string(1000, 'x'), true, 400});
    HttpResponse r = client().Get(tls.base() + "/cut");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, "Error reading data (curl error 18)");
}

TEST_F(HttpClientTest, PeerAndHostAreVerified) {
    tls.route("/ok", {200, "x"});
    HttpClientWin untrusting(HttpClientOptions{});  // the system's CAs only
    HttpResponse r = untrusting.Get(tls.base() + "/ok");
    EXPECT_FALSE(r.success);
    // A failed certificate check, libcurl code 60, is reported under the connect-failure text.
    EXPECT_EQ(r.error, "Failed to connect to server (curl error 60)");
    // The certificate names 127.0.0.1, not localhost.
    r = client().Get("https://localhost:" + std::to_string(tls.port()) + "/ok");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, "Failed to connect to server (curl error 60)");
}

TEST_F(HttpClientTest, AddressesOtherThanHttpAreInvalid) {
    HttpClientWin& c = client();
    for (const char* url : {"", "no scheme", "ftp://127.0.0.1/x", "file:///etc/passwd", "https://"}) {
        // Get and DownloadFile refuse each of these with the same text, including the schemes
        // libcurl itself supports.
        EXPECT_EQ(c.Get(url).error, "Invalid URL") << url;
        DownloadResult d = download(c, url, dir.file("x"));
        EXPECT_EQ(d.error, "Invalid URL") << url;
    }
    HttpClientWin::UrlComponents parts;
    // The parsed path keeps the query string, and the explicit port is read.
    ASSERT_TRUE(HttpClientWin::ParseUrl("http://127.0.0.1:8080/a/b?c=d", parts));
    EXPECT_EQ(parts.host, "127.0.0.1");
    EXPECT_EQ(parts.path, "/a/b?c=d");
    EXPECT_EQ(parts.port, 8080);
    EXPECT_FALSE(parts.secure);
}

TEST_F(HttpClientTest, DownloadWritesTheBodyAndReportsProgress) {
    const std::string body = Pattern(300000);
    tls.route("/a.zip", {200, body});
    tls.route("/nolength.zip", {200, body, false});
    HttpClientWin& c = client();
    DownloadResult d = download(c, tls.base() + "/a.zip", dir.file("a.zip"));
    ASSERT_TRUE(d.ok) << d.error;
    auto bytes = nimbrel_test::readFile(dir.file("a.zip"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), body);
    ASSERT_FALSE(d.progress.empty());
    // With a length sent, the last report must be (300000, 300000); without one the total stays 0
    // in every report while the downloaded count still reaches 300000.
    EXPECT_EQ(d.progress.back(), std::make_pair(uint64_t{300000}, uint64_t{300000}));

    d = download(c, tls.base() + "/nolength.zip", dir.file("b.zip"));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.progress.back().first, 300000u);
    for (auto& p : d.progress) EXPECT_EQ(p.second, 0u);
}

TEST_F(HttpClientTest, FailedDownloadsLeaveNoFile) {
    tls.route("/missing.zip", {404, "not here"});
    tls.route("/broken.zip", {500, ""});
    // Sends 100000 of the promised 200000 bytes, then closes.
    tls.route("/cut.zip", {200, Pattern(200000), true, 100000});
    struct Case {
        const char* path;
        const char* error;
    } cases[] = {{"/missing.zip", "HTTP error: 404"},
                 {"/broken.zip", "HTTP error: 500"},
                 {"/cut.zip", "Error reading data (curl error 18)"}};
    HttpClientWin& c = client();
    for (const Case& k : cases) {
        // The same destination is reused because every failing case must leave nothing behind.
        std::string dest = dir.file("out.zip");
        DownloadResult d = download(c, tls.base() + k.path, dest);
        EXPECT_FALSE(d.ok) << k.path;
        EXPECT_EQ(d.error, k.error) << k.path;
        EXPECT_FALSE(Exists(dest)) << k.path;
    }
}

TEST_F(HttpClientTest, EveryWriteIsChecked) {
    tls.route("/a.zip", {200, Pattern(100000)});
    // /dev/full opens but fails writes with ENOSPC, so the write checks are what fail the
    // download.
    DownloadResult d = download(client(), tls.base() + "/a.zip", "/dev/full");
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, "Failed to write destination file");
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);  // a device named as destination is never removed
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(HttpClientTest, DestinationThatIsALinkIsNotFollowed) {
    tls.route("/a.zip", {200, "new"});
    ASSERT_TRUE(nimbrel_test::writeFile(dir.file("victim"), std::string("keep")));
    // The destination is a symlink; the open must fail rather than write through to the link's
    // target.
    ASSERT_EQ(symlink(dir.file("victim").c_str(), dir.file("link").c_str()), 0);
    DownloadResult d = download(client(), tls.base() + "/a.zip", dir.file("link"));
    EXPECT_EQ(d.error, "Failed to open destination file");
    auto kept = nimbrel_test::readFile(dir.file("victim"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");
}

TEST_F(HttpClientTest, SlowServerHitsTheLowSpeedTimeOut) {
    // Sends 1000 bytes then stalls; below 1000 bytes/s for 1 second, libcurl stops with its
    // time-out code 28.
    tls.route("/slow.zip", {200, Pattern(100000), true, 1000, true});
    HttpClientOptions options;
    options.lowSpeedTimeS = 1;
    options.lowSpeedLimit = 1000;
    HttpClientWin& c = client(options);
    DownloadResult d = download(c, tls.base() + "/slow.zip", dir.file("slow.zip"));
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, "Error reading data (curl error 28)");
    EXPECT_FALSE(Exists(dir.file("slow.zip")));
    // Get keeps to the same low-speed rule.
    HttpResponse r = c.Get(tls.base() + "/slow.zip");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, "Error reading data (curl error 28)");
}

TEST_F(HttpClientTest, HostThatNeverAnswersFailsWithinTheConnectTimeOut) {
    // Connections are queued by the kernel but the TLS handshake never gets an answer.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    HttpClientOptions options;
    // The TLS handshake falls within the connect phase, so the 500 ms limit ends it with code 28.
    options.connectTimeoutMs = 500;
    HttpResponse r = client(options).Get("https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x");
    close(fd);
    // Status 0 means no HTTP response was received at all.
    EXPECT_EQ(r.statusCode, 0);
    EXPECT_EQ(r.error, "Failed to connect to server (curl error 28)");
}

TEST_F(HttpClientTest, CancelStopsARunningDownloadAndRemovesTheFile) {
    // 100000 of 500000 bytes, then a stall, so the download is still running when cancelled.
    tls.route("/stall.zip", {200, Pattern(500000), true, 100000, true});
    HttpClientWin& c = client();
    std::promise<void> firstBytes, done;
    std::string error;
    // firstSeen guards the promise, since setting it twice would throw.
    bool firstSeen = false;
    ASSERT_TRUE(c.DownloadFile(
        tls.base() + "/stall.zip", dir.file("stall.zip"),
        [&](uint64_t, uint64_t) {
            if (!firstSeen) firstBytes.set_value();
            firstSeen = true;
        },
        [&](bool ok, const std::string& e) {
            EXPECT_FALSE(ok);
            error = e;
            done.set_value();
        }));
    ASSERT_EQ(firstBytes.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(c.IsDownloading());
    // A second download while one runs is refused at once, on this thread.
    std::string refusal;
    EXPECT_FALSE(c.DownloadFile(tls.base() + "/stall.zip", dir.file("other.zip"), nullptr,
                                [&](bool, const std::string& e) { refusal = e; }));
    EXPECT_EQ(refusal, "Download already in progress");
    c.CancelDownload();
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(error, "Download cancelled");
    EXPECT_FALSE(c.IsDownloading());
    // Neither the cancelled file nor the refused second destination may exist.
    EXPECT_FALSE(Exists(dir.file("stall.zip")));
    EXPECT_FALSE(Exists(dir.file("other.zip")));
}

TEST_F(HttpClientTest, ShutDownCancelsTransfersInsteadOfWaitingForThem) {
    tls.route("/stall", {200, Pattern(500000), true, 1000, true});
    // Made directly rather than through client() so the test can destroy it with reset.
    auto c = std::make_unique<HttpClientWin>(HttpClientOptions{tls.caFile()});
    std::promise<std::string> downloadError;
    ASSERT_TRUE(c->DownloadFile(tls.base() + "/stall", dir.file("d"), nullptr,
                                [&](bool, const std::string& e) { downloadError.set_value(e); }));
    auto get = std::async(std::launch::async, [&] { return c->Get(tls.base() + "/stall"); });
    // Gives both transfers time to start before Shutdown.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    c->Shutdown();
    ASSERT_EQ(get.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(get.get().error, "Request cancelled");
    c.reset();  // joins the download thread
    auto f = downloadError.get_future();
    // Zero wait, because the download's completion must have run by the time the destructor
    // returned.
    ASSERT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(f.get(), "Download cancelled");
}

TEST_F(HttpClientTest, RedirectNeverLeavesHttpsForHttp) {
    LoopbackServer plain(false);
    plain.route("/a.zip", {200, "plain"});
    tls.route("/a.zip", {200, "secure"});
    // Arguments in order are status, body, sendLength, sendBytes, stall and location, giving a 302
    // with a Location header.
    tls.route("/to-http", {302, "", true, std::string::npos, false, plain.base() + "/a.zip"});
    tls.route("/to-https", {302, "", true, std::string::npos, false, tls.base() + "/a.zip"});
    // A redirect from http up to https is allowed.
    plain.route("/up", {302, "", true, std::string::npos, false, tls.base() + "/a.zip"});
    HttpClientWin& c = client();
    EXPECT_EQ(c.Get(tls.base() + "/to-https").body, "secure");
    EXPECT_EQ(c.Get(plain.base() + "/up").body, "secure");
    HttpResponse r = c.Get(tls.base() + "/to-http");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, "Redirect refused (curl error 1)");
    DownloadResult d = download(c, tls.base() + "/to-http", dir.file("r.zip"));
    EXPECT_EQ(d.error, "Redirect refused (curl error 1)");
    EXPECT_FALSE(Exists(dir.file("r.zip")));
    // The refused redirect must stop before any request reaches the plain server.
    for (const auto& req : plain.requests()) EXPECT_NE(req.path, "/a.zip");
}

TEST(UserAgent, PartsOfTheAgentText) {
    EXPECT_EQ(PercentEncode("Nimbrel"), "Nimbrel");
    // Unreserved "~-._" stay as they are; space, slash and each UTF-8 byte of é become upper-case
    // percent escapes.
    EXPECT_EQ(PercentEncode("a b/\xC3\xA9~-._"), "a%20b%2F%C3%A9~-._");
    struct {
        const char* machine;
        const char* name;
    } machines[] = {{"x86_64", "x64"}, {"aarch64", "arm64"}, {"i686", "x86"}, {"i386", "x86"}, {"riscv64", "unknown"}};
    for (auto& m : machines) EXPECT_EQ(ArchitectureName(m.machine), m.name);
    EXPECT_EQ(ComposeUserAgent("Linux 6.1.0", "x64"), "Nimbrel/0.5.0 (Linux 6.1.0; x64)");
}
