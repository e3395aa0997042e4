// The updater: the feed table, the state rules, the download into a private folder and the
// verification, against a loopback HTTPS server reached through the test overrides of the
// update server, and against a scripted client.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/log.h"
#include "tests/support/temp_dir.h"
#include "tests/update/loopback_server.h"
#include "update/shared/download_folder.h"
#include "update/updater/update_server.h"
#include "update/updater/updater.h"

using namespace nimbrel;
using nimbrel_test::LoopbackServer;
using nimbrel_test::ScriptedResponse;

namespace {

// The feed path under the server's base address for the default channel, the same path that
// BuildFeedUrl gives for "" and "stable".
const char* kFeedPath = "/repos/nimbrel/linux/updates.json";
// SHA-256 of "archive bytes".
const char* kArchiveSum = "cc9c340301ad4ba5e54aa24b442ff938d1ed84f7f32c4c5a73773c58af37bd1b";

// Collects the log lines of one test.
class LogCapture {
public:
    // Log lines may arrive from another thread, for example during CheckForUpdatesAsync, so lines
    // is guarded by mutex.
    LogCapture() {
        SetLogCallback([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
        });
    }
    // The callback is cleared before lines and mutex are destroyed, so no later log line reaches a
    // destroyed object.
    ~LogCapture() { SetLogCallback(nullptr); }
    // Matches a whole line exactly, not a substring.
    bool has(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

private:
    std::mutex mutex;
    std::vector<std::string> lines;
};

// A client whose GET answers from a script and whose download records where it was sent.
class ScriptedClient : public IHttpClient {
public:
    HttpResponse response;
    std::string lastDest;
    bool downloadOk = true;
    // inGet is true while Get runs; the destructor copies it into *destroyedDuringGet, so a test
    // can see whether the client was released in the middle of a request.
    std::atomic<bool> inGet{false};
    std::atomic<bool> shutDown{false};
    std::atomic<bool>* destroyedDuringGet = nullptr;
    // Get waits in 10 ms steps up to this many milliseconds and stops early once Shutdown sets
    // shutDown.
    int getDelayMs = 0;

    ~ScriptedClient() override {
        if (destroyedDuringGet) *destroyedDuringGet = inGet.load();
    }
    // The copy of response is taken after the wait, so a test may change response between calls.
    HttpResponse Get(const std::string&) override {
        inGet = true;
        for (int waited = 0; waited < getDelayMs && !shutDown; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        HttpResponse r = response;
        inGet = false;
        return r;
    }
    // No transfer happens and no file is written: the completion callback runs on the caller's
    // thread before true is returned, reporting success or the text for curl error 18, and
    // progress is never reported.
    bool DownloadFile(const std::string&, const std::string& dest, std::function<void(uint64_t, uint64_t)>,
                      std::function<void(bool, const std::string&)> onComplete) override {
        lastDest = dest;
        if (onComplete) onComplete(downloadOk, downloadOk ? "" : "Error reading data (curl error 18)");
        return true;
    }
    void CancelDownload() override {}
    bool IsDownloading() const override { return false; }
    void Shutdown() override { shutDown = true; }
};

HttpResponse Ok(const std::string& body) {
    HttpResponse r;
    r.statusCode = 200;
    r.body = body;
    r.success = true;
    return r;
}

// Runs one check and one download against a one-entry feed for the URL, and returns the path the
// updater chose for the archive. The updater is destroyed on return, which the caller relies on
// when it checks that the empty folder is gone.
std::string DownloadPathFor(const std::string& url) {
    auto client = std::make_unique<ScriptedClient>();
    client->response = Ok(nlohmann::json::array({{{"version", "9.0.0"}, {"downloadUrl", url}}}).dump());
    ScriptedClient* raw = client.get();
    Updater updater("https://127.0.0.1/feed", std::move(client));
    EXPECT_TRUE(updater.CheckForUpdates());
    EXPECT_TRUE(updater.DownloadUpdate(nullptr, nullptr));
    std::string dest = raw->lastDest;
    unlink(dest.c_str());
    return dest;
}

}  // namespace

// Each case uses a fresh updater and checks only the start of lastError (rfind(..., 0) == 0). It
// also checks which version and URL stay in GetUpdateInfo after a failure.
TEST(UpdateFeed, ChoosesTheGreatestVersionOrFails) {
    struct Case {
        const char* feed;
        bool ok;
        const char* error;  // the start of lastError
        const char* version;
        const char* url;
    } cases[] = {
        {"", false, "JSON parse error: [json.exception.parse_error", "0.0.0", ""},
        {"[]", false, "No updates available", "0.0.0", ""},
        {"{\"version\":\"1.0.0\"}", false, "Expected JSON array of updates", "0.0.0", ""},
        {"[{\"version\":\"0.6.0\",\"downloadUrl\":\"a\"},{\"version\":\"0.7.0-beta\",\"downloadUrl\":\"b\"},"
         "{\"version\":\"0.7.0\",\"downloadUrl\":\"c\"},{\"version\":\"0.7.0+x\",\"downloadUrl\":\"d\"}]",
         true, "", "0.7.0", "c"},
        {"[7,\"x\",{\"name\":\"no version\"},{\"version\":\"0.6.0\",\"downloadUrl\":\"a\",\"size\":12.0}]", true, "",
         "0.6.0", "a"},
        {"[{\"version\":\"0.6.0\",\"downloadUrl\":\"a\"},{\"version\":5}]", false,
         "JSON parse error: [json.exception.type_error.302] type must be string, but is number", "0.0.0", ""},
        {"[{\"name\":\"x\"},{}]", false, "No valid updates found", "0.0.0", ""},
        {"[{\"version\":\"0.6.0\",\"releaseNotes\":\"notes\"}]", false, "Missing download URL", "0.6.0", ""},
        {"[{\"version\":\"0.6.0\",\"downloadUrl\":7}]", false, "JSON parse error: [json.exception.type_error.302]",
         "0.6.0", ""},
        {"[{\"version\":\"0.6.0\",\"downloadUrl\":\"a\",\"mandatory\":\"yes\"}]", false,
         "JSON parse error: [json.exception.type_error.302] type must be boolean, but is string", "0.6.0", ""},
        {"[{\"version\":\"0.6.0\",\"downloadUrl\":\"a\",\"size\":-1}]", false, "JSON parse error: \"size\" must not be negative",
         "0.6.0", "a"},
        {"[{\"version\":\"0.6.0\",\"downloadUrl\":\"a\",\"size\":-0.5}]", false, "JSON parse error: \"size\" must not be negative",
         "0.6.0", "a"},
        {"[{\"version\":\"0.6.0\",\"downloadUrl\":\"a\",\"size\":1e300}]", false, "JSON parse error: \"size\" is too large",
         "0.6.0", "a"},
        {"[{\"version\":\"0.6.0\",\"downloadUrl\":\"a\",\"size\":\"12\"}]", false,
         "JSON parse error: [json.exception.type_error.302] type must be number, but is string", "0.6.0", "a"},
        {"[{\"version\":\"1.0.0-rc.99999999999\",\"downloadUrl\":\"a\"},{\"version\":\"1.0.0-rc.1\"}]", false,
         "JSON parse error: stoi", "0.0.0", ""},
    };
    // Worked case: among 0.6.0, 0.7.0-beta, 0.7.0 and 0.7.0+x, the result is 0.7.0 with URL c,
    // because build metadata ties with 0.7.0 and the earlier entry is kept. Non-objects and
    // entries without a version are skipped. A type error while scanning, or the stoi overflow
    // when two pre-releases are compared, leaves 0.0.0. Errors in the chosen entry's own fields
    // come after its version is stored; a bad size also keeps its URL, while a bad URL type or
    // mandatory flag leaves the URL empty.
    for (const Case& c : cases) {
        Updater updater("https://127.0.0.1/feed", std::make_unique<ScriptedClient>());
        EXPECT_EQ(updater.ParseUpdateJson(c.feed), c.ok) << c.feed;
        EXPECT_EQ(updater.GetLastErrorText().rfind(c.error, 0), 0u) << c.feed << "\n -> " << updater.GetLastErrorText();
        EXPECT_EQ(updater.GetUpdateInfo().version.ToFullString(), c.version) << c.feed;
        EXPECT_EQ(updater.GetUpdateInfo().downloadUrl, c.url) << c.feed;
    }
    // The largest uint64 value is accepted as a size, an unknown key such as other is ignored, and
    // sha256 is stored as written, here in upper case.
    Updater updater("https://127.0.0.1/feed", std::make_unique<ScriptedClient>());
    ASSERT_TRUE(updater.ParseUpdateJson(
        "[{\"version\":\"1.2.3\",\"downloadUrl\":\"u\",\"sha256\":\"AB\",\"size\":18446744073709551615,"
        "\"releaseNotes\":\"n\",\"releaseDate\":\"d\",\"mandatory\":true,\"other\":[]}]"));
    const UpdateInfo& info = updater.GetUpdateInfo();
    EXPECT_EQ(info.sha256, "AB");
    EXPECT_EQ(info.size, 18446744073709551615u);
    EXPECT_EQ(info.releaseNotes, "n");
    EXPECT_EQ(info.releaseDate, "d");
    EXPECT_TRUE(info.mandatory);
}

// "" and "stable" share the base path, while any other channel adds a folder named after itself
// before updates.json.
TEST(UpdateServer, FeedAddressAndTestOverrides) {
    EXPECT_EQ(BuildFeedUrl("https://h", ""), "https://h/repos/nimbrel/linux/updates.json");
    EXPECT_EQ(BuildFeedUrl("https://h", "stable"), "https://h/repos/nimbrel/linux/updates.json");
    EXPECT_EQ(BuildFeedUrl("https://h", "beta"), "https://h/repos/nimbrel/linux/beta/updates.json");

    setenv("NIMBREL_TEST_CA_FILE", "/tmp/ca.pem", 1);
    setenv("NIMBREL_TEST_UPDATE_BASE_URL", "https://127.0.0.1:4443/", 1);
    // The trailing slash of the override is dropped.
    EXPECT_EQ(UpdateServerBaseUrl(), "https://127.0.0.1:4443");
    EXPECT_EQ(UpdateServerCaFile(), "/tmp/ca.pem");
    // Anything but a loopback https server is ignored, and the CA file with it.
    for (const char* url : {"https://example.org", "http://127.0.0.1:80", "https://127.0.0.10", "https://127.0.0.1.evil"}) {
        setenv("NIMBREL_TEST_UPDATE_BASE_URL", url, 1);
        EXPECT_NE(UpdateServerBaseUrl(), url) << url;
        EXPECT_NE(UpdateServerCaFile(), "/tmp/ca.pem") << url;
    }
    // Both variables are process-wide, so they are removed before later tests run.
    unsetenv("NIMBREL_TEST_UPDATE_BASE_URL");
    unsetenv("NIMBREL_TEST_CA_FILE");
}

// The last part of the URL path becomes the file name only when it can stand as a plain name. An
// empty part, "..", a backslash or a colon gives update_download instead, while a query string
// stays part of the name.
TEST(Updater, ArchiveNameStaysInsideThePrivateFolder) {
    struct Case {
        const char* url;
        const char* name;
    } cases[] = {{"https://h/a/nimbrel-0.6.0.zip", "nimbrel-0.6.0.zip"}, {"https://h/dir/", "update_download"},
                 {"https://h/x\\..\\y", "update_download"},               {"https://h/..", "update_download"},
                 {"https://h/a.zip?x=1", "a.zip?x=1"},                    {"https://h/c:d", "update_download"}};
    for (const Case& c : cases) {
        std::string dest = DownloadPathFor(c.url);
        size_t slash = dest.rfind('/');
        ASSERT_NE(slash, std::string::npos);
        EXPECT_EQ(dest.substr(slash + 1), c.name) << c.url;
        std::string folder = dest.substr(0, slash);
        // The folder name must start with TemporaryFolder() followed by /nimbrel_update_.
        EXPECT_EQ(folder.rfind(TemporaryFolder() + "/nimbrel_update_", 0), 0u) << folder;
        struct stat st;
        // The updater made inside DownloadPathFor is already destroyed, and the scripted client
        // wrote nothing, so its folder was empty and must be gone.
        EXPECT_NE(stat(folder.c_str(), &st), 0) << "an empty download folder is removed with the updater";
    }
}

// Once its archive is gone, a download folder goes too: only the private folder of this user
// that the updater made, only when empty, never a folder that merely has its name.
TEST(Updater, AnEmptiedDownloadFolderIsRemovedAndNoOtherFolder) {
    nimbrel_test::TempDir tmp;
    const char* saved = getenv("TMPDIR");
    const std::string savedTmpdir = saved ? saved : "";
    // TMPDIR is pointed at a private folder so that every download folder made here lies under it;
    // the old value is restored at the end because the variable is process-wide.
    setenv("TMPDIR", tmp.path().c_str(), 1);
    struct Case {
        const char* what;
        mode_t mode;
        bool extraFile;
        bool patchkinWay;  // the archive deleted first, as patchkin deletes its source
        bool removed;
    } cases[] = {
        {"the private folder, emptied", 0700, false, false, true},
        {"the private folder, emptied by patchkin", 0700, false, true, true},
        {"the private folder with another file", 0700, true, false, false},
        {"the private folder with another file, by patchkin", 0700, true, true, false},
        {"a folder others may enter", 0755, false, false, false},
        {"a folder others may enter, by patchkin", 0755, false, true, false},
    };
    // Mode 0755 stands for a folder others may enter. RemoveDownloadedArchive returns true for
    // both 0700 cases, even when the extra file keeps the folder, so its result does not say
    // whether the folder went. RemoveEmptyDownloadFolderOf is called once the archive is already
    // unlinked.
    for (const Case& c : cases) {
        const std::string folder = CreatePrivateDownloadFolder();
        ASSERT_NE(folder, "");
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        const std::string archive = folder + "/update.zip";
        ASSERT_TRUE(nimbrel_test::writeFile(archive, std::string("zip")));
        if (c.extraFile) {
            ASSERT_TRUE(nimbrel_test::writeFile(folder + "/other", std::string("x")));
        }
        if (c.patchkinWay) {
            ASSERT_EQ(unlink(archive.c_str()), 0);
            EXPECT_EQ(RemoveEmptyDownloadFolderOf(archive), c.removed) << c.what;
        } else {
            EXPECT_EQ(RemoveDownloadedArchive(archive), c.mode == 0700) << c.what;
        }
        struct stat st;
        // lstat on the folder itself: a missing entry must match removed.
        EXPECT_EQ(lstat(folder.c_str(), &st) != 0, c.removed) << c.what;
    }
    // A folder of that name that is a link, and paths outside the temporary folder, stay.
    const std::string elsewhere = tmp.file("elsewhere");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), tmp.file("nimbrel_update_Link01").c_str()), 0);
    // A symbolic link whose name has the right prefix is not followed, and both the link and its
    // target stay.
    EXPECT_FALSE(RemoveEmptyDownloadFolderOf(tmp.file("nimbrel_update_Link01/update.zip")));
    // elsewhere is empty and has mode 0700, but its name lacks the nimbrel_update_ prefix, so it
    // stays.
    EXPECT_FALSE(RemoveEmptyDownloadFolderOf(elsewhere + "/update.zip"));
    struct stat st;
    EXPECT_EQ(lstat(tmp.file("nimbrel_update_Link01").c_str(), &st), 0);
    EXPECT_EQ(lstat(elsewhere.c_str(), &st), 0);
    if (savedTmpdir.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", savedTmpdir.c_str(), 1);
}

// Before any check, download and apply are both refused and the state stays Idle. After a check,
// DownloadUpdate returns true even when the download then fails: the failure shows up as state
// Error with the client's error text, and a second call may retry from that state.
TEST(Updater, StateRules) {
    auto client = std::make_unique<ScriptedClient>();
    ScriptedClient* raw = client.get();
    raw->response = Ok("[{\"version\":\"0.6.0\",\"downloadUrl\":\"https://h/a.zip\",\"sha256\":\"00\"}]");
    raw->downloadOk = false;
    Updater updater("https://127.0.0.1/feed", std::move(client));
    EXPECT_FALSE(updater.DownloadUpdate(nullptr, nullptr));
    EXPECT_EQ(updater.GetLastErrorText(), "No update available to download");
    EXPECT_FALSE(updater.ApplyUpdate());
    EXPECT_EQ(updater.GetLastErrorText(), "Update not ready to install");
    EXPECT_EQ(updater.GetState(), UpdaterState::Idle);

    ASSERT_TRUE(updater.CheckForUpdates());
    EXPECT_EQ(updater.GetState(), UpdaterState::UpdateAvailable);
    EXPECT_TRUE(updater.DownloadUpdate(nullptr, nullptr));
    EXPECT_EQ(updater.GetState(), UpdaterState::Error);
    EXPECT_EQ(updater.GetLastErrorText(), "Error reading data (curl error 18)");
    raw->downloadOk = true;  // a failed attempt may be retried
    EXPECT_TRUE(updater.DownloadUpdate(nullptr, nullptr));
    EXPECT_EQ(updater.GetState(), UpdaterState::Downloaded);

    // A failed check takes the offer away.
    raw->response = HttpResponse{};
    raw->response.statusCode = 404;
    EXPECT_FALSE(updater.CheckForUpdates());
    EXPECT_EQ(updater.GetLastErrorText(), "HTTP error: 404");
    EXPECT_FALSE(updater.DownloadUpdate(nullptr, nullptr));
    EXPECT_EQ(updater.GetLastErrorText(), "No update available to download");
}

// Get is held for up to 5 seconds, and the updater is destroyed after 100 ms. destroyedDuringGet
// starts true, so the test also fails if the client is never destroyed. Exactly one of the two
// callbacks must have run, once.
TEST(Updater, DestroyingWaitsForTheCheckBeforeReleasingTheClient) {
    std::atomic<bool> destroyedDuringGet{true};
    auto client = std::make_unique<ScriptedClient>();
    client->getDelayMs = 5000;
    client->destroyedDuringGet = &destroyedDuringGet;
    client->response = Ok("[]");
    std::atomic<int> reports{0};
    {
        Updater updater("https://127.0.0.1/feed", std::move(client));
        updater.CheckForUpdatesAsync([&](bool, const UpdateInfo&) { ++reports; }, [&](const std::string&) { ++reports; });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(destroyedDuringGet.load());
    EXPECT_EQ(reports.load(), 1);
}

class UpdaterLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        // libcurl reads these proxy variables, so they are removed to reach the loopback server
        // directly.
        for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
        setenv("NIMBREL_TEST_UPDATE_BASE_URL", server.base().c_str(), 1);
        setenv("NIMBREL_TEST_CA_FILE", server.caFile().c_str(), 1);
        server.route("/a.zip", ScriptedResponse(200, "archive bytes"));
    }
    void TearDown() override {
        unsetenv("NIMBREL_TEST_UPDATE_BASE_URL");
        unsetenv("NIMBREL_TEST_CA_FILE");
    }
    // The argument is spliced into the JSON as raw text, for example ,"sha256":"ab", or "" for an
    // entry without a sum.
    void feed(const std::string& sha256) {
        server.route(kFeedPath, ScriptedResponse(200, "[{\"version\":\"0.6.0\",\"downloadUrl\":\"" + server.base() +
                                                          "/a.zip\"" + sha256 + "}]"));
    }
    // Checks and downloads; returns the archive's path.
    std::string checkAndDownload(Updater& updater) {
        EXPECT_TRUE(updater.CheckForUpdates()) << updater.GetLastErrorText();
        std::promise<bool> done;
        // The completion callback may run on another thread; the promise lets the test wait up to
        // 20 seconds for it.
        EXPECT_TRUE(updater.DownloadUpdate(nullptr, [&](bool ok, const std::string&) { done.set_value(ok); }));
        auto f = done.get_future();
        EXPECT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_TRUE(f.get());
        EXPECT_EQ(updater.GetState(), UpdaterState::Downloaded);
        return updater.GetDownloadedFilePath();
    }

    LoopbackServer server{true};
    nimbrel_test::TempDir dir;
};

// The feed gives the sum in upper case, while CalculateSha256 yields lower case, so a passing
// ApplyUpdate shows that the comparison ignores letter case. The log line shows the running
// version 0.5.0, and the private folder must have mode 0700.
TEST_F(UpdaterLoopbackTest, DownloadsIntoAPrivateFolderAndVerifies) {
    setenv("TMPDIR", dir.path().c_str(), 1);
    std::string upper = kArchiveSum;  // a sum in upper case matches
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    feed(",\"sha256\":\"" + upper + "\"");
    LogCapture log;
    Updater updater(BuildFeedUrl(UpdateServerBaseUrl(), ""));
    std::string path = checkAndDownload(updater);
    unsetenv("TMPDIR");
    EXPECT_TRUE(log.has("[Updater] Update available: 0.5.0 -> 0.6.0"));
    EXPECT_EQ(path.rfind(dir.path() + "/nimbrel_update_", 0), 0u) << path;
    struct stat st;
    ASSERT_EQ(stat(path.substr(0, path.rfind('/')).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(updater.CalculateSha256(path), kArchiveSum);
    EXPECT_TRUE(updater.ApplyUpdate()) << updater.GetLastErrorText();
    EXPECT_EQ(updater.GetState(), UpdaterState::Verified);
}

// Three ways to fail: a sum of zeros, the right sum with a leading space (not trimmed, so it
// mismatches) and no sum at all, which fails without logging a mismatch. In every case the
// downloaded archive is deleted and the state is Error.
TEST_F(UpdaterLoopbackTest, ArchiveThatFailsItsCheckIsDeleted) {
    struct Case {
        std::string sha;
        bool logsMismatch;
    } cases[] = {{",\"sha256\":\"" + std::string(64, '0') + "\"", true},
                 {",\"sha256\":\" " + std::string(kArchiveSum) + "\"", true},
                 {"", false}};
    for (const Case& c : cases) {
        feed(c.sha);
        LogCapture log;
        Updater updater(BuildFeedUrl(UpdateServerBaseUrl(), ""));
        std::string path = checkAndDownload(updater);
        EXPECT_FALSE(updater.ApplyUpdate());
        EXPECT_EQ(updater.GetLastErrorText(), "Checksum verification failed");
        EXPECT_EQ(updater.GetState(), UpdaterState::Error);
        struct stat st;
        EXPECT_NE(stat(path.c_str(), &st), 0) << c.sha;
        if (c.logsMismatch) {
            // substr(11, size - 12) skips the 11 characters of ,"sha256":" and the closing quote,
            // so the logged expectation is the sum as sent, with its leading space.
            std::string expected = c.sha.substr(11, c.sha.size() - 12);
            EXPECT_TRUE(log.has("[Updater] Checksum mismatch: expected " + expected + ", got " + kArchiveSum)) << expected;
        }
    }
}

// Outcomes in turn: an older version gives Idle and a false result; 404 gives Error; an empty body
// gives a parse error with a log line on the response size; the last response makes the transfer
// fail with curl error 18.
TEST_F(UpdaterLoopbackTest, CheckOutcomes) {
    struct Case {
        ScriptedResponse response;
        bool available;
        UpdaterState state;
        const char* error;
        const char* logLine;
    } cases[] = {
        {ScriptedResponse(200, "[{\"version\":\"0.5.0\",\"downloadUrl\":\"u\"}]"), false, UpdaterState::Idle, "",
         "[Updater] No update needed"},
        {ScriptedResponse(404, "missing"), false, UpdaterState::Error, "HTTP error: 404",
         "[Updater] HTTP error: HTTP error: 404"},
        {ScriptedResponse(200, ""), false, UpdaterState::Error, "JSON parse error: ", "[Updater] Response: HTTP 200, 0 bytes"},
        {ScriptedResponse(200, "[]", true, 1), false, UpdaterState::Error, "Error reading data (curl error 18)", nullptr},
    };
    for (const Case& c : cases) {
        server.route(kFeedPath, c.response);
        LogCapture log;
        Updater updater(BuildFeedUrl(UpdateServerBaseUrl(), ""));
        std::promise<std::string> outcome;
        updater.CheckForUpdatesAsync([&](bool available, const UpdateInfo&) { outcome.set_value(available ? "yes" : "no"); },
                                     [&](const std::string& error) { outcome.set_value(error); });
        auto f = outcome.get_future();
        ASSERT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        std::string got = f.get();
        EXPECT_EQ(updater.GetState(), c.state) << c.error;
        EXPECT_EQ(updater.GetLastErrorText().rfind(c.error, 0), 0u) << updater.GetLastErrorText();
        // In the Error state the error callback must have received exactly GetLastErrorText;
        // otherwise the result callback's flag is expected.
        std::string expected = c.state == UpdaterState::Error ? updater.GetLastErrorText() : c.available ? "yes" : "no";
        EXPECT_EQ(got, expected);
        if (c.logLine) {
            EXPECT_TRUE(log.has(c.logLine)) << c.logLine;
        }
    }
}

// The digests are for an empty file, "abc" and a million 'a' bytes, each given in lower-case hex.
TEST(Sha256, StreamsFilesOfAnySize) {
    nimbrel_test::TempDir dir;
    struct Case {
        std::string content;
        const char* sum;
    } cases[] = {{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                 {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                 {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}};
    Updater updater("https://127.0.0.1/feed", std::make_unique<ScriptedClient>());
    for (const Case& c : cases) {
        ASSERT_TRUE(nimbrel_test::writeFile(dir.file("f"), c.content));
        EXPECT_EQ(updater.CalculateSha256(dir.file("f")), c.sum);
    }
    // A file that cannot be opened gives an empty string.
    EXPECT_EQ(updater.CalculateSha256(dir.file("missing")), "");
}
