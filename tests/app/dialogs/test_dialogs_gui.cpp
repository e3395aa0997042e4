// The about window and the update dialog in real windows under X, pumped by a probe program as
// the editor pumps them, against a loopback update server: the about window opens once and
// closes by Escape or its close box; the update dialog shows the offer, asks the
// unsaved-changes question before the hand-over, refuses Escape while downloading, cancels the
// download when its window is closed, and closes by Later. Screenshots are kept in the build
// folder.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/app/dialogs/update_fixture.h"
#include "tests/support/cairo_screen_shot.h"
#include "tests/support/gui_probe.h"
#include "tests/ui/gtk/x11_close.h"

namespace {

using gui::Near;
using nimbrel_test::ScriptedResponse;

// A top-level window found by its title.
struct Found {
    std::string id;
    int x = 0, y = 0, w = 0, h = 0;
};

Found FindWindow(const std::string& title) {
    Found f;
    std::string ids = gui::Run({"xdotool", "search", "--sync", "--name", "^" + title + "$"});
    f.id = ids.substr(0, ids.find('\n'));
    std::istringstream geometry(gui::Run({"xdotool", "getwindowgeometry", "--shell", f.id}));
    for (std::string line; std::getline(geometry, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") f.x = value;
        if (key == "Y") f.y = value;
        if (key == "WIDTH") f.w = value;
        if (key == "HEIGHT") f.h = value;
    }
    return f;
}

class DialogsGui : public gui::ProbeTest {
protected:
    void SetUp() override {
        gui::ProbeTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(server.ok());
        server.route("/a.zip", ScriptedResponse(200, nimbrel_test::kArchive));
        server.route(nimbrel_test::kFeedPath,
                     ScriptedResponse(200, "[{\"version\":\"0.6.0\",\"downloadUrl\":\"" + server.base() +
                                               "/a.zip\",\"sha256\":\"" + nimbrel_test::kArchiveSum +
                                               "\",\"releaseNotes\":\"Faster search\"}]"));
    }
    void Start() {
        ASSERT_TRUE(StartProbe({NIMBREL_DIALOGS_PROBE},
                               {"NIMBREL_TEST_UPDATE_BASE_URL=" + server.base(),
                                "NIMBREL_TEST_CA_FILE=" + server.caFile(), "TMPDIR=" + dir.path()}))
            << "the probe did not come up";
    }
    std::string Ask(const std::string& command, const std::string& prefix) {
        probe.Send(command);
        return probe.WaitFor(prefix);
    }
    bool StateBecomes(const std::string& expected) {
        return gui::Eventually([&] { return Ask("state", "STATE") == expected; });
    }
    void Key(const Found& w, const std::string& key) {
        gui::Run({"xdotool", "mousemove", std::to_string(w.x + 20), std::to_string(w.y + 20)});
        gui::Run({"xdotool", "windowfocus", "--sync", w.id});
        gui::Run({"xdotool", "key", key});
    }
    void Click(const Found& w, int x, int y) {
        gui::Run({"xdotool", "mousemove", std::to_string(w.x + x), std::to_string(w.y + y), "sleep", "0.1", "click",
                  "1"});
    }
    // The update button of a 450 x 280 dialog at the default font size.
    void ClickUpdate(const Found& w) { Click(w, 375, 250); }

    nimbrel_test::LoopbackServer server{true};
    nimbrel_test::TempDir dir;
};

TEST_F(DialogsGui, AboutOpensOnceAndClosesByEscapeOrItsCloseBox) {
    Start();
    EXPECT_EQ(Ask("about", "ABOUT"), "ABOUT opened");
    Found about = FindWindow("About Nimbrel");
    ASSERT_FALSE(about.id.empty());
    EXPECT_EQ(about.w, 400);
    EXPECT_EQ(about.h, 300);
    ASSERT_TRUE(gui::Eventually([&] {
        gui::ScreenShot shot(about.x, about.y, about.w, about.h, NIMBREL_SHOT_DIR "/about.png");
        return Near(shot.At(about.x + 10, about.y + 10), 45, 45, 45, 8) &&
               Near(shot.At(about.x, about.y + 150), 0, 122, 204, 8);
    }));
    EXPECT_EQ(Ask("about", "ABOUT"), "ABOUT busy");
    Key(about, "Escape");
    EXPECT_EQ(probe.WaitFor("ABOUT"), "ABOUT closed");
    EXPECT_EQ(Ask("about", "ABOUT"), "ABOUT opened");
    about = FindWindow("About Nimbrel");
    ASSERT_TRUE(SendWmDeleteWindow(std::stoul(about.id)));
    EXPECT_EQ(probe.WaitFor("ABOUT"), "ABOUT closed");
    EXPECT_TRUE(StateBecomes("STATE about=0 update=0 status="));
}

TEST_F(DialogsGui, OfferAsksAboutUnsavedChangesBeforeTheHandOver) {
    Start();
    EXPECT_EQ(Ask("answer 0", "ANSWER"), "ANSWER 0");
    EXPECT_EQ(Ask("check", "CHECK"), "CHECK started");
    Found dialog = FindWindow("Nimbrel Update");
    ASSERT_FALSE(dialog.id.empty());
    EXPECT_TRUE(StateBecomes("STATE about=0 update=1 status=Click Update to download"));
    EXPECT_EQ(Ask("check", "CHECK"), "CHECK refused");
    ASSERT_TRUE(gui::Eventually([&] {
        gui::ScreenShot shot(dialog.x, dialog.y, dialog.w, dialog.h, NIMBREL_SHOT_DIR "/update_offer.png");
        // The panel, and the primary button's colour where Update is drawn.
        return Near(shot.At(dialog.x + 10, dialog.y + 10), 45, 45, 45, 8) &&
               Near(shot.At(dialog.x + 330, dialog.y + 240), 0, 122, 204, 8);
    }));
    ClickUpdate(dialog);
    EXPECT_EQ(probe.WaitFor("QUESTION"), "QUESTION");
    EXPECT_TRUE(StateBecomes("STATE about=0 update=1 status=Update ready to install"));
    EXPECT_EQ(Ask("answer 1", "ANSWER"), "ANSWER 1");
    ClickUpdate(dialog);
    EXPECT_EQ(probe.WaitFor("QUESTION"), "QUESTION");
    const std::string handOver = probe.WaitFor("HANDOVER");
    EXPECT_EQ(handOver.rfind("HANDOVER " + dir.path() + "/", 0), 0u) << handOver;
    EXPECT_EQ(probe.WaitFor("RESTART"), "RESTART");
    EXPECT_EQ(probe.Wait(), 0);
}

TEST_F(DialogsGui, EscapeWaitsForTheDownloadClosingTheWindowCancelsItAndLaterCloses) {
    server.route("/a.zip", ScriptedResponse(200, nimbrel_test::kArchive, true, 50, true));
    Start();
    EXPECT_EQ(Ask("check", "CHECK"), "CHECK started");
    Found dialog = FindWindow("Nimbrel Update");
    ASSERT_FALSE(dialog.id.empty());
    ASSERT_TRUE(StateBecomes("STATE about=0 update=1 status=Click Update to download"));
    ClickUpdate(dialog);
    ASSERT_TRUE(StateBecomes("STATE about=0 update=1 status=Downloading: 50%"));
    Key(dialog, "Escape");
    probe.Drain(300);
    EXPECT_EQ(Ask("state", "STATE"), "STATE about=0 update=1 status=Downloading: 50%");
    ASSERT_TRUE(SendWmDeleteWindow(std::stoul(dialog.id)));
    EXPECT_TRUE(StateBecomes("STATE about=0 update=0 status="));
    // Nothing of the cancelled download is left in the download folders.
    EXPECT_TRUE(gui::Eventually([&] {
        return gui::Run({"find", dir.path(), "-type", "f"}).empty();
    }));
    // A new check offers again; Later closes the offer.
    EXPECT_EQ(Ask("check", "CHECK"), "CHECK started");
    dialog = FindWindow("Nimbrel Update");
    ASSERT_TRUE(StateBecomes("STATE about=0 update=1 status=Click Update to download"));
    Click(dialog, 75, 250);
    EXPECT_TRUE(StateBecomes("STATE about=0 update=0 status="));
}

}  // namespace
