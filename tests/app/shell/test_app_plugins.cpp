// The plug-ins inside the application object, headless: the real module, the shipped example
// plug-in and the system's Python through a home of links in the user's local data folder.
// Each case runs in a child process (Python starts once per process).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "app/plugins/plugin_commands.h"
#include "app/shell/nimbrel_application.h"
#include "core/file.h"
#include "core/text_convert.h"
#include "tests/app/plugins/python_home_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window/fake_backend.h"
#include "ui/controls/status_bar.h"
#include "ui/controls/tab_bar.h"
#include "views/actions/action_registry.h"
#include "views/hexview/hex_view.h"

namespace {

using namespace wqz_nimbrel;

// Each test writes its files in the parent and runs the application in a child through
// expectChildPasses or RunInChild, so that every child starts Python on its own.
class AppPluginsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The user plug-in folder and the data folder for the Python home, both inside the
        // temporary directory.
        for (const char* sub : {"config/Nimbrel/plugins", "data/Nimbrel"}) std::filesystem::create_directories(dir.file(sub));
        // Without the system's Python 3.11 no home can be built, and the test is skipped rather
        // than failed.
        if (!nimbrel_test::MakeFakePythonHome(dir.file("data/Nimbrel"))) GTEST_SKIP() << "the system's Python 3.11 is missing";
    }
    // The editor as the program starts it, from the build's program folder (vorpy.so and the
    // shipped plug-ins beside it). Called in the child.
    std::unique_ptr<NimbrelApplication> StartApp() {
        // Setting the variables in the child points configuration and data at the temporary
        // directory without affecting the parent.
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
        auto backend = std::make_unique<wqz_nimbrel::testing::FakeBackend>();
        // The program folder of the build, where the module and the shipped plug-ins are found.
        backend->appDir = s2ws(NIMBREL_PROGRAM_DIR);
        auto app = std::make_unique<NimbrelApplication>(std::move(backend));
        app->InitApp();
        return app;
    }
    // The latest temporary text of the first section (shown once its fade has run).
    static std::wstring StatusText(NimbrelApplication& app) {
        const auto& temporary = app.statusBar->temporary;
        // Empty until a temporary text exists for the status section.
        return temporary.size() > SB_SECTION_STATUS ? temporary[SB_SECTION_STATUS].text : std::wstring();
    }
    // Frames until the status text is this, or a generous time passed.
    static bool StatusBecomes(NimbrelApplication& app, const std::wstring& text) {
        // Up to 4000 × 5 ms, about 20 seconds, running the per-frame dialog work each round.
        for (int i = 0; i < 4000; ++i) {
            app.ProcessDialogs();
            if (StatusText(app) == text) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void expectChildPasses(const std::function<void()>& body) {
        // A failed expectation, a crash or a hang in the child shows up here as a nonzero exit
        // code or a timeout.
        const auto result = nimbrel_test::RunInChild(body);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 0);
    }

    nimbrel_test::TempDir dir;
};

TEST_F(AppPluginsTest, TheExampleCommandRunsOnTheSelectionAndReportsInTheStatusBar) {
    const std::string path = dir.file("abc.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, "xabcy"));
    expectChildPasses([&] {
        auto app = StartApp();
        // With a runtime present, the reset action is registered and the download action is not.
        EXPECT_TRUE(app->actionRegistry->HasAction(L"plugins.reset_tags"));
        EXPECT_FALSE(app->actionRegistry->HasAction(L"python.download"));
        app->OpenFileInTab(s2ws(path));
        // Offsets 1 to 3 of "xabcy" are the three bytes "abc", hence "3 bytes" in the expected
        // text.
        app->hexView->SetSelection(1, 3);
        ASSERT_TRUE(app->actionRegistry->ExecuteAction(L"example.selection_sha256"));
        EXPECT_TRUE(StatusBecomes(
            *app, L"SHA-256 of 3 bytes: ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        app->DeinitApp();
    });
}

TEST_F(AppPluginsTest, ClosingTheTabOfTheReadDocumentClosesItAtOnceAndDeletesItAfterTheCommand) {
    ASSERT_TRUE(nimbrel_test::writeFile(dir.file("config/Nimbrel/plugins/reader.py"),
                                        "import nimbrel\n@nimbrel.command('t.read', 'Reader')\ndef reader():\n"
                                        "    while not nimbrel.cancelled():\n        nimbrel.read(0, nimbrel.file_size())\n"));
    const std::string path = dir.file("doc.bin"), other = dir.file("other.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, std::string(4096, 'd')));
    ASSERT_TRUE(nimbrel_test::writeFile(other, "o"));
    expectChildPasses([&] {
        auto app = StartApp();
        app->OpenFileInTab(s2ws(other));
        app->OpenFileInTab(s2ws(path));
        File* document = app->GetCurrentFile();
        ASSERT_TRUE(app->actionRegistry->ExecuteAction(L"t.read"));
        // Gives the command time to start its read loop on doc.bin.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int tabs = app->tabBar->GetTabCount();
        // The tab goes at once, but the document it showed is held back while the command still
        // reads it.
        app->CloseTab(app->tabBar->GetActiveTab());
        EXPECT_EQ(app->tabBar->GetTabCount(), tabs - 1);
        EXPECT_EQ(g_deferredPluginFile, document);
        // Waits until the task ends; the document held back is then released.
        for (int i = 0; i < 4000 && g_pluginTask != nullptr; ++i) {
            app->ProcessDialogs();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(g_pluginTask, nullptr);
        EXPECT_EQ(g_deferredPluginFile, nullptr);
        // After the command ends, the status still shows its running text.
        EXPECT_EQ(StatusText(*app), L"Running: Reader...");
        app->DeinitApp();
    });
}

TEST_F(AppPluginsTest, TheExitStopsARunningCommandBeforeTheDocumentsClose) {
    ASSERT_TRUE(nimbrel_test::writeFile(dir.file("config/Nimbrel/plugins/reader.py"),
                                        "import nimbrel\n@nimbrel.command('t.read', 'Reader')\ndef reader():\n"
                                        "    while True:\n        nimbrel.read(0, nimbrel.file_size())\n"));
    const std::string path = dir.file("doc.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, std::string(4096, 'd')));
    expectChildPasses([&] {
        auto app = StartApp();
        app->OpenFileInTab(s2ws(path));
        ASSERT_TRUE(app->actionRegistry->ExecuteAction(L"t.read"));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Shutdown has to stop the endless loop before it closes doc.bin.
        app->DeinitApp();  // the cancel ends the loop; the document goes after the command
        EXPECT_EQ(g_pluginTask, nullptr);
        EXPECT_EQ(g_pythonPlugin, nullptr);
    });
}

TEST_F(AppPluginsTest, ACommandThatIgnoresTheCancelIsEndedByTheDeadlineWithZeroAndOneLine) {
    // The cancel may land at any bytecode, so the whole loop sits inside the try.
    const std::string marker = dir.file("running");
    ASSERT_TRUE(nimbrel_test::writeFile(dir.file("config/Nimbrel/plugins/stubborn.py"),
                                        "import nimbrel, time\n@nimbrel.command('t.stubborn', 'Stubborn')\n"
                                        "def stubborn():\n    open('" + marker + "', 'w').close()\n"
                                        "    while True:\n        try:\n            while True:\n"
                                        "                time.sleep(0.01)\n        except BaseException:\n"
                                        "            pass\n"));
    const std::string path = dir.file("doc.bin"), log = dir.file("stderr.txt");
    ASSERT_TRUE(nimbrel_test::writeFile(path, "d"));
    const auto result = nimbrel_test::RunInChild([&] {
        auto app = StartApp();
        app->OpenFileInTab(s2ws(path));
        ASSERT_TRUE(app->actionRegistry->ExecuteAction(L"t.stubborn"));
        for (int i = 0; i < 4000 && !std::filesystem::exists(marker); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(std::filesystem::exists(marker));
        // From here on, what the end says goes to the file.
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(dup2(fd, STDERR_FILENO), STDERR_FILENO);
        app->DeinitApp();  // does not come back
        // Reached only if DeinitApp returns, and then the exit code 3 fails the check below.
        _exit(3);
    });
    EXPECT_TRUE(result.exited);
    // The shutdown ends the child with exit code 0 after its deadline.
    EXPECT_EQ(result.exitCode, 0);
    // What the end said, but for the start-up's update check, which may still report.
    std::vector<std::string> said;
    const std::vector<uint8_t> bytes = nimbrel_test::readFile(log);
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(lines, line);)
        if (line.find("pdate") == std::string::npos && line.rfind("[HttpClient", 0) != 0) said.push_back(line);
    EXPECT_EQ(said, std::vector<std::string>{"[Nimbrel] The shut-down waited 3000 ms for the plug-in command "
                                             "\"Stubborn\"; the process ends without it"});
}

TEST_F(AppPluginsTest, ReadingARangeTooLargeForMemoryFailsInsideTheCommand) {
    ASSERT_TRUE(nimbrel_test::writeFile(dir.file("config/Nimbrel/plugins/whole.py"),
                                        "import nimbrel\n@nimbrel.command('t.whole', 'Whole')\ndef whole():\n"
                                        "    nimbrel.read(0, nimbrel.file_size())\n"));
    // A sparse file of 1 TiB: mapped, never read whole.
    const std::string path = dir.file("huge.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, "x"));
    // Extends the file to 2^40 bytes without writing them.
    std::filesystem::resize_file(path, uint64_t(1) << 40);
    expectChildPasses([&] {
        auto app = StartApp();
        app->OpenFileInTab(s2ws(path));
        ASSERT_EQ(app->GetCurrentFile()->getSize(), uint64_t(1) << 40);
        ASSERT_TRUE(app->actionRegistry->ExecuteAction(L"t.whole"));
        for (int i = 0; i < 4000 && g_pluginTask != nullptr; ++i) {
            app->ProcessDialogs();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // 1099511627776 is 2^40, the whole file size. rfind at position 0 checks that the status
        // text begins with this message.
        EXPECT_EQ(StatusText(*app).rfind(L"Plugin Whole failed: ValueError: cannot read 1099511627776 bytes", 0), 0u)
            << ws2s(StatusText(*app));
        app->DeinitApp();
    });
}

TEST_F(AppPluginsTest, WithoutARuntimeTheDownloadActionTakesThePlaceOfTheReset) {
    // Removing the Python folder from the fake home leaves the application with no runtime.
    std::filesystem::remove_all(dir.file("data/Nimbrel/python"));
    expectChildPasses([&] {
        auto app = StartApp();
        EXPECT_TRUE(app->actionRegistry->HasAction(L"python.download"));
        EXPECT_FALSE(app->actionRegistry->HasAction(L"plugins.reset_tags"));
        EXPECT_FALSE(app->actionRegistry->HasAction(L"example.selection_sha256"));
        app->DeinitApp();
    });
}

}  // namespace
