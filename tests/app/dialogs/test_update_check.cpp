// The update check at start and on request and the frame's dialog step, against a loopback
// feed. Without a display the dialog's window is never made, so the dialog the step creates is
// read in the frame it was created and destroyed by the next step.
#include "app/dialogs/update_check.h"
#include "tests/app/dialogs/update_fixture.h"

using namespace wqz_nimbrel;
using nimbrel_test::ScriptedResponse;

namespace {

class UpdateCheckTest : public nimbrel_test::UpdateServerTest {
protected:
    void TearDown() override {
        ShutdownUpdateCheck();
        g_updateDialogShown = false;
        g_manualUpdateCheck = false;
        nimbrel_test::UpdateServerTest::TearDown();
    }
    // Runs the dialog step until the check is done and the step has acted on it.
    void stepUntilDone() {
        ASSERT_TRUE(pumpUntil([] { return g_updateCheckDone.load(); }));
        EXPECT_FALSE(ProcessUpdateDialogStep(host));
    }

    DialogHost host;
};

TEST_F(UpdateCheckTest, StartShowsOnlyAnOfferAndARequestAlwaysAnswers) {
    struct Case {
        const char* name;
        ScriptedResponse feedResponse;
        bool manual;
        const wchar_t* title;  // null: no dialog
        const wchar_t* status;
    } cases[] = {
        {"start, newer", ScriptedResponse(200, ""), false, L"Update Available", L"Click Update to download"},
        {"start, same", ScriptedResponse(200, ""), false, nullptr, nullptr},
        {"start, failed", ScriptedResponse(500, "down"), false, nullptr, nullptr},
        {"request, same", ScriptedResponse(200, ""), true, L"Up to date", L"No updates available"},
        {"request, failed", ScriptedResponse(500, "down"), true, L"Could not check for updates",
         L"Please try again later"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        if (c.feedResponse.status == 200) {
            feed(name.find("newer") != std::string::npos ? "0.6.0" : "0.5.0", "");
        } else {
            server.route(nimbrel_test::kFeedPath, c.feedResponse);
        }
        if (c.manual) {
            ASSERT_TRUE(RequestUpdateCheck(""));
        } else {
            startUpdateCheck("");
        }
        stepUntilDone();
        if (!c.title) {
            EXPECT_EQ(g_updateDialog, nullptr);
        } else {
            ASSERT_NE(g_updateDialog, nullptr);
            EXPECT_EQ(g_updateDialog->GetFlow().GetTitle(), c.title);
            EXPECT_EQ(g_updateDialog->GetFlow().GetStatusText(), c.status);
            // No window here: the dialog stays closed, and the next step destroys it.
            EXPECT_FALSE(g_updateDialog->IsOpen());
            EXPECT_FALSE(ProcessUpdateDialogStep(host));
            EXPECT_EQ(g_updateDialog, nullptr);
        }
        EXPECT_FALSE(g_manualUpdateCheck);
        ShutdownUpdateCheck();
        g_updateDialogShown = false;
    }
    const auto starts = logged("[Nimbrel] Starting update check");
    ASSERT_EQ(starts.size(), 5u);
    EXPECT_EQ(starts[0], "[Nimbrel] Starting update check (branch: stable, url: " + server.base() +
                             "/repos/nimbrel/linux/updates.json)");
    EXPECT_EQ(logged("[Nimbrel] Update available: "), std::vector<std::string>{"[Nimbrel] Update available: 0.6.0"});
    // The reason of a failed check is in the log.
    const auto errors = logged("[Nimbrel] Update check error: ");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("500"), std::string::npos) << errors[0];
}

TEST_F(UpdateCheckTest, BranchChoosesTheFeedAndANewCheckForgetsTheOld) {
    feed("0.6.0", "");
    startUpdateCheck("beta");  // no such feed: that check fails
    EXPECT_EQ(logged("[Nimbrel] Starting update check").back(),
              "[Nimbrel] Starting update check (branch: beta, url: " + server.base() +
                  "/repos/nimbrel/linux/beta/updates.json)");
    // The request replaces the running check: only its own result counts.
    ASSERT_TRUE(RequestUpdateCheck(""));
    stepUntilDone();
    ASSERT_NE(g_updateDialog, nullptr);
    EXPECT_EQ(g_updateDialog->GetFlow().GetTitle(), L"Update Available");
    EXPECT_FALSE(g_updateCheckFailed.load());
}

}  // namespace
