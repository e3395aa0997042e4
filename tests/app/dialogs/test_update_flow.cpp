// The update dialog's states without its window, against a loopback feed and server: the
// reports, the download with its progress, cancelling, a digest mismatch, a failed download,
// the unsaved-changes question before the hand-over, and the browser when the program folder
// cannot be written. The hand-over itself is a recording stand-in: patchkin never runs here.
#include <sys/stat.h>

#include <memory>

#include "app/dialogs/update_flow.h"
#include "tests/app/dialogs/update_fixture.h"
#include "update/updater/update_server.h"

using namespace wqz_nimbrel;
using nimbrel::Updater;
using nimbrel_test::ScriptedResponse;

namespace {

bool fileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

// What the stand-in hand-over saw.
struct HandOverLog {
    std::vector<std::string> installed;  // archives handed over, each checked to exist
    int questions = 0;
    std::vector<bool> answers;  // the unsaved-changes answers, in order; true when exhausted
    bool writable = true;
    std::vector<std::string> browsed;
    bool installOk = true;
};

UpdateHandOver standIn(HandOverLog& log) {
    UpdateHandOver h;
    h.canUpdate = [&log] { return log.writable; };
    h.openUrl = [&log](const std::string& url) {
        log.browsed.push_back(url);
        return true;
    };
    h.install = [&log](const std::string& archive, std::string& error) {
        log.installed.push_back(fileExists(archive) ? archive : "missing: " + archive);
        if (!log.installOk) error = "Failed to start the update helper";
        return log.installOk;
    };
    h.confirmCloseAll = [&log] {
        size_t i = static_cast<size_t>(log.questions++);
        return i < log.answers.size() ? static_cast<bool>(log.answers[i]) : true;
    };
    return h;
}

class UpdateFlowTest : public nimbrel_test::UpdateServerTest {
protected:
    // A checked updater and a flow that offers its update.
    void offer(const std::string& extra) {
        feed("0.6.0", extra);
        updater = std::make_unique<Updater>(nimbrel::BuildFeedUrl(nimbrel::UpdateServerBaseUrl(), ""));
        ASSERT_TRUE(updater->CheckForUpdates()) << updater->GetLastErrorText();
        flow = std::make_unique<UpdateFlow>(updater.get(), standIn(handOver));
        flow->Begin();
    }
    // Follows the download until it is no longer followed.
    bool finish() {
        return pumpUntil([&] { return !flow->IsDownloading(); }, [&] { flow->ProcessDownloadState(); });
    }

    HandOverLog handOver;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<UpdateFlow> flow;
};

TEST_F(UpdateFlowTest, ReportsOfferAndUpToDate) {
    struct Case {
        const char* version;
        bool available;
        const wchar_t *title, *latest, *notes, *status, *close;
    } cases[] = {
        {"0.6.0", true, L"Update Available", L"Latest version: 0.6.0", L"Faster \u00e9dits", L"Click Update to download",
         L"Later"},
        {"0.5.0", false, L"Up to date", L"Latest version: 0.5.0", L"", L"No updates available", L"Close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        feed(c.version, ",\"releaseNotes\":\"Faster \u00e9dits\"");
        Updater u(nimbrel::BuildFeedUrl(nimbrel::UpdateServerBaseUrl(), ""));
        EXPECT_EQ(u.CheckForUpdates(), c.available);
        UpdateFlow f(&u, standIn(handOver));
        f.SetUpdateAvailable(c.available);
        f.Begin();
        EXPECT_EQ(f.GetTitle(), c.title);
        EXPECT_EQ(f.GetCurrentVersionText(), L"Current version: 0.5.0");
        EXPECT_EQ(f.GetLatestVersionText(), c.latest);
        EXPECT_EQ(f.GetReleaseNotes(), c.notes);
        EXPECT_EQ(f.GetStatusText(), c.status);
        EXPECT_EQ(f.GetCloseCaption(), c.close);
    }
}

TEST_F(UpdateFlowTest, DownloadVerifiesAndHandsOver) {
    offer(sumField(nimbrel_test::kArchiveSum));
    flow->StartDownload();
    EXPECT_TRUE(flow->IsDownloading());
    EXPECT_EQ(flow->GetStatusText(), L"Downloading...");
    EXPECT_EQ(flow->GetUpdateCaption(), L"Downloading...");
    ASSERT_TRUE(finish());
    EXPECT_EQ(flow->GetStatusText(), L"Restarting...");
    EXPECT_TRUE(flow->IsRestartRequested());
    EXPECT_EQ(flow->GetProgress(), 1.0);
    EXPECT_EQ(handOver.questions, 1);
    ASSERT_EQ(handOver.installed.size(), 1u);
    EXPECT_EQ(handOver.installed[0], updater->GetDownloadedFilePath());
    EXPECT_EQ(logged("[UpdateDialog]"),
              (std::vector<std::string>{"[UpdateDialog] Starting download", "[UpdateDialog] Download complete, verifying",
                                        "[UpdateDialog] Installing update",
                                        "[UpdateDialog] Install successful, app will restart"}));
}

TEST_F(UpdateFlowTest, UnsavedChangesQuestionComesFirstAndCancelKeepsTheOffer) {
    offer(sumField(nimbrel_test::kArchiveSum));
    handOver.answers = {false, true};
    flow->StartDownload();
    ASSERT_TRUE(finish());
    // Cancelled: nothing handed over, the verified archive still offered.
    EXPECT_EQ(handOver.questions, 1);
    EXPECT_TRUE(handOver.installed.empty());
    EXPECT_FALSE(flow->IsRestartRequested());
    EXPECT_EQ(flow->GetStatusText(), L"Update ready to install");
    EXPECT_EQ(flow->GetUpdateCaption(), L"Install");
    EXPECT_TRUE(fileExists(updater->GetDownloadedFilePath()));
    // The second click asks again and installs that archive without downloading it again.
    flow->StartDownload();
    EXPECT_EQ(handOver.questions, 2);
    ASSERT_EQ(handOver.installed.size(), 1u);
    EXPECT_EQ(handOver.installed[0], updater->GetDownloadedFilePath());
    EXPECT_TRUE(flow->IsRestartRequested());
    EXPECT_EQ(archiveRequests(), 1u);
}

TEST_F(UpdateFlowTest, FailuresOfferRetry) {
    struct Case {
        const char* name;
        std::string extra;
        ScriptedResponse archive;
        bool installOk;
        std::wstring status;
        std::string logLine;
    } cases[] = {
        {"digest mismatch", sumField(std::string(64, '0')), ScriptedResponse(200, nimbrel_test::kArchive), true,
         L"Verification failed", "[UpdateDialog] Verification failed"},
        {"server error", sumField(nimbrel_test::kArchiveSum), ScriptedResponse(404, "gone"), true, L"Download failed",
         "[UpdateDialog] Download failed: "},
        {"helper not started", sumField(nimbrel_test::kArchiveSum), ScriptedResponse(200, nimbrel_test::kArchive),
         false, L"Install failed: Failed to start the update helper",
         "[UpdateDialog] Install failed: Failed to start the update helper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/a.zip", c.archive);
        handOver = HandOverLog{};
        handOver.installOk = c.installOk;
        offer(c.extra);
        const size_t before = archiveRequests();
        for (int attempt = 0; attempt < 2; ++attempt) {  // the second is the click on Retry
            flow->StartDownload();
            ASSERT_TRUE(finish());
            EXPECT_EQ(flow->GetStatusText(), c.status);
            EXPECT_EQ(flow->GetUpdateCaption(), L"Retry");
            EXPECT_FALSE(flow->IsRestartRequested());
        }
        EXPECT_EQ(archiveRequests() - before, 2u);
        auto lines = logged(c.logLine);
        EXPECT_GE(lines.size(), 2u);
        // A failed check of the digest leaves no archive that could be installed.
        if (c.status == L"Verification failed") {
            EXPECT_FALSE(fileExists(updater->GetDownloadedFilePath()));
        }
        flow.reset();
        updater.reset();
        std::lock_guard<std::mutex> lock(logMutex);
        logLines.clear();
    }
}

TEST_F(UpdateFlowTest, RefusedDownloadShowsAsAFailureInTheNextFrame) {
    server.route(nimbrel_test::kFeedPath, ScriptedResponse(200, "[{\"version\":\"0.6.0\",\"downloadUrl\":\"\"}]"));
    updater = std::make_unique<Updater>(nimbrel::BuildFeedUrl(nimbrel::UpdateServerBaseUrl(), ""));
    ASSERT_TRUE(updater->CheckForUpdates()) << updater->GetLastErrorText();
    flow = std::make_unique<UpdateFlow>(updater.get(), standIn(handOver));
    flow->Begin();
    flow->StartDownload();
    EXPECT_EQ(flow->GetStatusText(), L"Downloading...");
    flow->ProcessDownloadState();
    EXPECT_EQ(flow->GetStatusText(), L"Download failed");
    EXPECT_EQ(flow->GetUpdateCaption(), L"Retry");
    EXPECT_FALSE(flow->IsDownloading());
    EXPECT_EQ(logged("[UpdateDialog] Download failed"),
              std::vector<std::string>{"[UpdateDialog] Download failed: No download URL"});
}

TEST_F(UpdateFlowTest, ProgressThenCancelLeavesNothingBehind) {
    // Half of the archive, then the server holds the connection.
    server.route("/a.zip", ScriptedResponse(200, nimbrel_test::kArchive, true, 50, true));
    offer(sumField(nimbrel_test::kArchiveSum));
    flow->StartDownload();
    ASSERT_TRUE(pumpUntil([&] { return flow->GetStatusText() != L"Downloading..."; },
                          [&] { flow->ProcessDownloadState(); }));
    EXPECT_EQ(flow->GetStatusText(), L"Downloading: 50%");
    EXPECT_EQ(flow->GetProgress(), 0.5);
    const std::string partial = updater->GetDownloadedFilePath();
    // Closing the dialog cancels and frees the flow at once; the cancelled download reports
    // afterwards, into the state its callbacks kept (the sanitizer build checks that).
    flow->Cancel();
    EXPECT_FALSE(flow->IsDownloading());
    flow.reset();
    updater.reset();  // waits for the download thread's report
    EXPECT_FALSE(fileExists(partial));
    EXPECT_TRUE(handOver.installed.empty());
}

TEST_F(UpdateFlowTest, UnwritableProgramFolderSendsToTheBrowser) {
    offer(sumField(nimbrel_test::kArchiveSum));
    handOver.writable = false;
    flow->StartDownload();
    EXPECT_FALSE(flow->IsDownloading());
    EXPECT_TRUE(flow->IsCloseWanted());
    EXPECT_EQ(handOver.browsed, std::vector<std::string>{server.base() + "/a.zip"});
    EXPECT_EQ(archiveRequests(), 0u);
    EXPECT_EQ(logged("[UpdateDialog]"),
              std::vector<std::string>{"[UpdateDialog] Cannot update in-place, opening download URL in browser"});
}

}  // namespace
