// The real editor under X with the about window and the update dialog: Help > About opens the
// window and Escape or its close box closes it; Help > Check for updates against a loopback feed
// says "Up to date", then shows a newer version's offer; installing that offer with an unsaved
// document first asks the question of closing the editor. The hand-over runs from a copy of the
// program folder as the build leaves it (patchkin included), never from the build folder.
#include <openssl/evp.h>

#include <filesystem>

#include "tests/app/dialogs/update_fixture.h"
#include "tests/app/plugins/python_home_fixture.h"
#include "tests/app/shell/editor_gui.h"
#include "tests/patchkin/zip_fixture.h"

namespace {

using editor_gui::Shot;
using nimbrel_test::ScriptedResponse;

std::string Sha256(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char b[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(b, sizeof b, "%02x", digest[i]);
        hex += b;
    }
    return hex;
}

// Colours of the dark theme beside the program: the panel, its frame, and the primary button
// with its hover colour.
constexpr int kPanel[] = {0x26, 0x28, 0x2F};
constexpr int kFrame[] = {0x3E, 0x7B, 0xD6};
constexpr int kPrimaryHover[] = {0x56, 0x90, 0xE6};

bool Is(gui::Pixel p, const int (&rgb)[3]) { return gui::Near(p, rgb[0], rgb[1], rgb[2], 8); }

std::string Text(const std::string& path) {
    const auto bytes = nimbrel_test::readFile(path);
    return {bytes.begin(), bytes.end()};
}

// Copies the build's program folder without what only the build itself uses (its own files
// and the libraries of the subfolders that share a name with a resource folder).
void CopyProgramFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    fs::create_directories(to);
    for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name == "CMakeFiles" || name == "__pycache__")) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::path target = to / fs::relative(it->path(), from);
        if (it->is_directory()) {
            fs::create_directories(target);
        } else if (it->is_regular_file() && name != "cmake_install.cmake" && it->path().extension() != ".a") {
            fs::copy_file(it->path(), target);
        }
    }
}

class EditorDialogsGui : public editor_gui::EditorGui {
protected:
    void SetUp() override {
        EditorGui::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(server.ok());
        Feed("0.5.0", "");
    }
    void Feed(const std::string& version, const std::string& sum) {
        server.route(nimbrel_test::kFeedPath,
                     ScriptedResponse(200, "[{\"version\":\"" + version + "\",\"downloadUrl\":\"" + server.base() +
                                               "/nimbrel-" + version + ".zip\",\"sha256\":\"" + sum + "\"}]"));
    }
    size_t FeedRequests() {
        size_t n = 0;
        for (const auto& r : server.requests()) n += r.path == nimbrel_test::kFeedPath;
        return n;
    }
    // The editor `program` with the loopback update server in place of the real one.
    bool Start(const std::string& program, const std::vector<std::string>& args) {
        editor.mergeStderr = true;
        return StartProgram(program, args,
                            {"NIMBREL_TEST_UPDATE_BASE_URL=" + server.base(), "NIMBREL_TEST_CA_FILE=" + server.caFile(),
                             "TMPDIR=" + dir.path(), "http_proxy=", "https_proxy=", "HTTPS_PROXY=", "all_proxy=",
                             "ALL_PROXY="});
    }
    // An item of the Help menu, by the mouse (0: About, 1: Check for updates).
    void HelpMenu(int item) {
        const std::string id = std::to_string(xid);
        gui::Run({"xdotool", "mousemove", "--window", id, "265", "12", "click", "1"});
        gui::Run({"xdotool", "sleep", "0.3", "mousemove", "--window", id, "300", std::to_string(37 + 25 * item),
                  "sleep", "0.2", "click", "1"});
    }
    // A click at content units (x, y) of a dialog window.
    static void ClickIn(unsigned long window, int x, int y) {
        gui::Run({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y),
                  "sleep", "0.1", "click", "1"});
    }
    static bool Shown(const std::string& titleRegex) {
        return !gui::Run({"xdotool", "search", "--onlyvisible", "--name", titleRegex}).empty();
    }
    // The update dialog's Update button, which only an offer has, in the primary colour (the
    // frame's) or, under the pointer, its hover colour.
    static bool ShowsUpdateButton(unsigned long dialog, const std::string& keepAs = "") {
        return gui::Eventually([&] {
            const gui::Pixel p = Shot(dialog, keepAs).At(330, 240);
            return Is(p, kFrame) || Is(p, kPrimaryHover);
        });
    }

    // A copy of the program folder as the build leaves it (patchkin rewrites the folder it is
    // started from), with nothing added: the build must have put patchkin there. The feed
    // offers an archive that holds a stub editor; returns the copy's path.
    std::string OfferUpdateOfProgramFolderCopy() {
        const std::string app = dir.file("app");
        CopyProgramFolder(std::filesystem::path(NIMBREL_PROGRAM).parent_path(), app);
        const std::string archivePath = dir.file("made.zip");
        EXPECT_TRUE(nimbrel_test::WriteZip(
            archivePath,
            {nimbrel_test::ZipFolder("nimbrel-0.6.0/"), {"nimbrel-0.6.0/nimbrel", nimbrel_test::StubEditor("v2"), 0100755}}));
        const std::string archive = Text(archivePath);
        server.route("/nimbrel-0.6.0.zip", ScriptedResponse(200, archive));
        Feed("0.6.0", Sha256(archive));
        return app;
    }

    nimbrel_test::LoopbackServer server{true};
};

TEST_F(EditorDialogsGui, HelpAboutOpensAndClosesByEscapeOrItsCloseBox) {
    ASSERT_TRUE(Start(NIMBREL_PROGRAM, {}));
    HelpMenu(0);
    unsigned long about = FindWindow("^About Nimbrel$");
    ASSERT_NE(about, 0u);
    ASSERT_TRUE(gui::Eventually([&] {
        Shot shot(about, NIMBREL_SHOT_DIR "/editor_about.png");
        return shot.Width() == 400 && shot.Height() == 300 && Is(shot.At(10, 10), kPanel) &&
               Is(shot.At(0, 150), kFrame);
    }));
    Focus(about);
    Keys({"Escape"});
    ASSERT_TRUE(WaitGone("^About Nimbrel$"));
    Focus();
    HelpMenu(0);
    about = FindWindow("^About Nimbrel$");
    ASSERT_NE(about, 0u);
    SendWmDeleteWindow(about);
    ASSERT_TRUE(WaitGone("^About Nimbrel$"));
    Focus();
    EXPECT_EQ(CloseEditor(), 0);
}

TEST_F(EditorDialogsGui, CheckForUpdatesSaysUpToDateThenShowsTheOffer) {
    ASSERT_TRUE(Start(NIMBREL_PROGRAM, {}));
    // The start-up check found the version it runs: nothing is shown.
    ASSERT_TRUE(gui::Eventually([&] { return FeedRequests() == 1; }));
    // The check's own report, then a frame drawn after it: an offer would be open by then.
    ASSERT_NE(editor.WaitFor("[Updater] No update needed"), "");
    gui::Run({"xdotool", "windowsize", "--sync", std::to_string(xid), "820", "620"});
    ASSERT_TRUE(ShotUntil([](const Shot& s) { return s.Width() == 820; }));
    EXPECT_FALSE(Shown("^Nimbrel Update$"));
    HelpMenu(1);
    unsigned long dialog = FindWindow("^Nimbrel Update$");
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(FeedRequests(), 2u);
    EXPECT_TRUE(gui::Eventually([&] { return Is(Shot(dialog).At(10, 10), kPanel); }));
    Shot upToDate(dialog, NIMBREL_SHOT_DIR "/editor_update_up_to_date.png");
    EXPECT_FALSE(Is(upToDate.At(330, 240), kFrame)) << "no Update button when up to date";
    Focus(dialog);
    Keys({"Escape"});
    ASSERT_TRUE(WaitGone("^Nimbrel Update$"));

    Feed("0.6.0", std::string(64, '0'));
    Focus();
    HelpMenu(1);
    dialog = FindWindow("^Nimbrel Update$");
    ASSERT_NE(dialog, 0u);
    EXPECT_TRUE(ShowsUpdateButton(dialog, NIMBREL_SHOT_DIR "/editor_update_offer.png"));
    Focus(dialog);
    Keys({"Escape"});
    ASSERT_TRUE(WaitGone("^Nimbrel Update$"));
    Focus();
    EXPECT_EQ(CloseEditor(), 0);
}

TEST_F(EditorDialogsGui, InstallingWithAnUnsavedDocumentAsksFirst) {
    const std::string app = OfferUpdateOfProgramFolderCopy();
    const std::string doc = dir.file("a.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(doc, "0123"));
    ASSERT_TRUE(Start(app + "/nimbrel", {doc}));
    Keys({"e", "e"});
    // The start-up check offers the newer version by itself.
    unsigned long dialog = FindWindow("^Nimbrel Update$");
    ASSERT_NE(dialog, 0u);
    ASSERT_TRUE(ShowsUpdateButton(dialog));
    ClickIn(dialog, 375, 250);
    // "Cancel" is the last button: Escape gives it. The editor keeps running with the offer.
    ASSERT_TRUE(AnswerDialog("^Do you want to save changes to \"a.bin\"\\?$", {"Escape"}));
    // The flow's own report of the answer, and the offer still on screen after it.
    EXPECT_NE(editor.WaitFor("[UpdateDialog] Installation postponed"), "");
    ASSERT_TRUE(ShowsUpdateButton(dialog, NIMBREL_SHOT_DIR "/editor_update_ready.png"));
    int code = 0;
    EXPECT_FALSE(editor.TryReap(code)) << "the editor ended after Cancel";
    EXPECT_TRUE(Shown("^Nimbrel Update$"));
    EXPECT_TRUE(std::filesystem::exists(app + "/patchkin")) << "nothing handed over yet";
    // Install, and this time "Don't Save": the editor ends, patchkin installs and restarts.
    ClickIn(dialog, 375, 250);
    ASSERT_TRUE(AnswerDialog("^Do you want to save changes to \"a.bin\"\\?$", {"Tab", "Return"}));
    EXPECT_EQ(editor.Wait(), 0);
    EXPECT_EQ(nimbrel_test::WaitForFile(app + "/marker"), "v2\n") << Text(dir.file("nimbrel_update.log"));
    EXPECT_EQ(Text(doc), "0123");
}

TEST_F(EditorDialogsGui, AnUpdateIsHandedOverWhileAPluginsThreadStillRuns) {
    if (!nimbrel_test::MakeFakePythonHome(dir.path() + "/data/Nimbrel")) GTEST_SKIP() << "no system Python 3.11";
    const std::string plugins = dir.path() + "/config/Nimbrel/plugins";
    std::filesystem::create_directories(plugins);
    ASSERT_TRUE(nimbrel_test::writeFile(plugins + "/lingers.py", "import threading, time\n"
                                                                 "def linger():\n    while True:\n        time.sleep(0.1)\n"
                                                                 "threading.Thread(target=linger).start()\n"));
    const std::string app = OfferUpdateOfProgramFolderCopy();
    ASSERT_TRUE(Start(app + "/nimbrel", {}));
    const unsigned long dialog = FindWindow("^Nimbrel Update$");
    ASSERT_NE(dialog, 0u);
    ASSERT_TRUE(ShowsUpdateButton(dialog));
    ClickIn(dialog, 375, 250);
    EXPECT_EQ(editor.Wait(), 0) << editor.RawOutput();
    EXPECT_EQ(nimbrel_test::WaitForFile(app + "/marker"), "v2\n") << Text(dir.file("nimbrel_update.log"));
}

}  // namespace
