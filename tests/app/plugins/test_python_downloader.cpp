// The runtime installer against a loopback HTTPS server of the test, with fabricated archives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/plugins/python_download_task.h"
#include "app/plugins/python_downloader.h"
#include "app/plugins/tar_archive.h"
#include "core/text_convert.h"
#include "tests/app/plugins/fake_plugin_ui.h"
#include "tests/app/program_runner.h"
#include "tests/app/plugins/tar_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/update/loopback_server.h"
#include "views/actions/action_registry.h"

using namespace wqz_nimbrel;
using nimbrel_test::LoopbackServer;
using nimbrel_test::ScriptedResponse;
using nimbrel_test::TarFixtureEntry;

namespace fs = std::filesystem;

namespace {

constexpr const char* kArchive = "cpython-3.13.12+20260203-x86_64-unknown-linux-gnu-install_only.tar.gz";
constexpr const char* kArchivePath = "/release/cpython-3.13.12%2B20260203-x86_64-unknown-linux-gnu-install_only.tar.gz";

const std::vector<TarFixtureEntry> kGoodArchive = {
    {"python/", '5', "", ""},
    {"python/bin/", '5', "", ""},
    {"python/bin/python3.13", '0', "#!runtime\n", ""},
    {"python/bin/python3", '2', "", "python3.13"},
    {"python/lib/", '5', "", ""},
    {"python/lib/libpython3.13.so.1.0", '0', "library", ""},
};

class PythonDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server->ok());
        install = dir.file("install");
        downloader.setInstallDir(install);
        downloader.setDownloadUrl(server->base() + kArchivePath);
        downloader.setCaFile(server->caFile());
    }
    // Serves the archive made of entries and a checksum file that lists digest (or the
    // archive's own digest when empty).
    void serve(const std::vector<TarFixtureEntry>& entries, std::string digest = "") {
        const std::string archive = dir.file("made.tar.gz");
        ASSERT_TRUE(nimbrel_test::WriteTarGz(archive, entries));
        bytes = nimbrel_test::readFile(archive);
        if (digest.empty()) digest = nimbrel_test::Sha256Hex(archive);
        server->route(kArchivePath, ScriptedResponse(200, std::string(bytes.begin(), bytes.end())));
        server->route("/release/SHA256SUMS", ScriptedResponse(200, "0000000000000000000000000000000000000000000000000000000000000000  other.tar.gz\n" +
                                                                      digest + "  " + kArchive + "\n"));
    }
    // Nothing of the runtime and no archive in the install folder, nothing beside it.
    void expectNothingInstalled() {
        EXPECT_FALSE(downloader.isInstalled());
        EXPECT_FALSE(fs::exists(downloader.getPythonHome()));
        EXPECT_FALSE(fs::exists(downloader.getArchivePath()));
        EXPECT_FALSE(fs::exists(dir.file("x")));
        if (fs::exists(install)) {
            for (const auto& entry : fs::directory_iterator(install)) ADD_FAILURE() << "left: " << entry.path();
        }
    }

    nimbrel_test::TempDir dir;
    std::unique_ptr<LoopbackServer> server = std::make_unique<LoopbackServer>(true);
    std::string install;
    PythonDownloader downloader;
    std::vector<uint8_t> bytes;
};

}  // namespace

TEST(TarListing, NamesAndLinksAreReadAsTarQuotesThem) {
    struct Case {
        const char* line;
        char type;
        const char* name;
        const char* target;
    };
    for (const Case& c : {
             Case{"-rw-r--r-- 0/0 7 2023-11-14 22:13:20 \"python/lib/a b.txt\"", '-', "python/lib/a b.txt", ""},
             Case{"lrwxrwxrwx 0/0 0 2023-11-14 22:13:20 \"python/x -> y\" -> \"../z\"", 'l', "python/x -> y", "../z"},
             Case{"hrw-r--r-- 0/0 0 2023-11-14 22:13:20 \"python/h\" link to \"python/\\\"q\\\"\"", 'h', "python/h",
                  "python/\"q\""},
             Case{"-rw-r--r-- 0/0 7 2023-11-14 22:13:20 \"new\\nline\\303\\251\"", '-', "new\nline\xc3\xa9", ""},
         }) {
        TarEntry entry;
        ASSERT_TRUE(ParseTarListingLine(c.line, entry)) << c.line;
        EXPECT_EQ(entry.type, c.type);
        EXPECT_EQ(entry.name, c.name);
        EXPECT_EQ(entry.linkTarget, c.target);
    }
    TarEntry entry;
    EXPECT_FALSE(ParseTarListingLine("-rw-r--r-- 0/0 7 2023-11-14 22:13:20 unquoted", entry));
}

TEST(TarListing, EntriesThatLeadOutOfTheFolderAreRefused) {
    struct Case {
        TarEntry entry;
        bool safe;
    };
    for (const Case& c : {
             Case{{'-', "python/bin/python3.13", ""}, true},
             Case{{'l', "python/bin/python3", "python3.13"}, true},
             Case{{'h', "python/lib/b", "python/lib/a"}, true},
             Case{{'-', "../x", ""}, false},
             Case{{'-', "python/../../x", ""}, false},
             Case{{'-', "/etc/x", ""}, false},
             Case{{'l', "python/evil", "../../outside"}, false},
             Case{{'l', "python/abs", "/etc"}, false},
             Case{{'l', "python/up", "a/../.."}, false},
             Case{{'h', "python/hard", "../x"}, false},
             Case{{'c', "python/dev", ""}, false},
         }) {
        EXPECT_EQ(UnsafeTarEntryReason(c.entry).empty(), c.safe) << c.entry.name << " -> " << c.entry.linkTarget;
    }
}

TEST_F(PythonDownloaderTest, InstallsAfterTheDigestMatches) {
    serve(kGoodArchive);
    std::string error;
    ASSERT_TRUE(downloader.download(error, nullptr)) << error;
    EXPECT_TRUE(downloader.isInstalled());
    EXPECT_TRUE(fs::is_regular_file(downloader.getLibraryPath()));
    EXPECT_EQ(fs::read_symlink(downloader.getPythonHome() + "/bin/python3"), "python3.13");
    EXPECT_FALSE(fs::exists(downloader.getArchivePath()));
    // Only the runtime stays: no staging folder, no archive.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(install)) entries += entry.path().filename() == "python" ? 1 : 100;
    EXPECT_EQ(entries, 1);
    // Installed already: true at once, without the network.
    server->route(kArchivePath, ScriptedResponse(500));
    EXPECT_TRUE(downloader.download(error, nullptr));
}

TEST_F(PythonDownloaderTest, SetuidAndSetgidBitsOfTheArchiveAreDropped) {
    // The tests run as root, where tar would keep them: a runtime file must never run as its owner.
    std::vector<TarFixtureEntry> entries = kGoodArchive;
    entries.push_back({"python/bin/suid", '0', "x", "", 04755});
    entries.push_back({"python/bin/sgid", '0', "x", "", 02711});
    entries.push_back({"python/shared/", '5', "", "", 03775});
    serve(entries);
    std::string error;
    ASSERT_TRUE(downloader.download(error, nullptr)) << error;
    const std::string home = downloader.getPythonHome();
    struct Case {
        const char* name;
        fs::perms kept;
    };
    for (const Case& c : {Case{"/bin/suid", fs::perms(0755)}, Case{"/bin/sgid", fs::perms(0711)},
                          Case{"/shared", fs::perms(0775)}}) {
        const fs::perms perms = fs::status(home + c.name).permissions();
        EXPECT_EQ(perms & (fs::perms::set_uid | fs::perms::set_gid | fs::perms::sticky_bit), fs::perms::none) << c.name;
        EXPECT_EQ(perms & fs::perms::owner_all, c.kept & fs::perms::owner_all) << c.name;
    }
}

TEST_F(PythonDownloaderTest, APinnedDigestReplacesTheChecksumFile) {
    serve(kGoodArchive, std::string(64, 'a'));  // the file's digest is wrong; the pin decides
    downloader.setExpectedSha256(nimbrel_test::Sha256Hex(dir.file("made.tar.gz")));
    std::string error;
    EXPECT_TRUE(downloader.download(error, nullptr)) << error;
    EXPECT_TRUE(downloader.isInstalled());
}

TEST_F(PythonDownloaderTest, AWrongOrMissingDigestUnpacksNothing) {
    struct Case {
        std::string listed;  // digest in the checksum file; "-" = the file is missing
        std::string pinned;
        std::string error;
    };
    for (const Case& c : {Case{std::string(64, 'b'), "", "does not match its published SHA-256"},
                          Case{"", std::string(64, 'c'), "does not match its published SHA-256"},
                          Case{"-", "", "Failed to download Python: cannot read the checksums of the release"}}) {
        serve(kGoodArchive, c.listed == "-" ? "" : c.listed);
        if (c.listed == "-") server->route("/release/SHA256SUMS", ScriptedResponse(404));
        downloader.setExpectedSha256(c.pinned);
        std::string error;
        EXPECT_FALSE(downloader.download(error, nullptr));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        expectNothingInstalled();
    }
}

TEST_F(PythonDownloaderTest, ATruncatedDownloadFails) {
    serve(kGoodArchive);
    server->route(kArchivePath, ScriptedResponse(200, std::string(bytes.begin(), bytes.end()), true, bytes.size() / 2));
    std::string error;
    EXPECT_FALSE(downloader.download(error, nullptr));
    EXPECT_EQ(error.rfind("Failed to download Python: ", 0), 0u) << error;
    expectNothingInstalled();
}

TEST_F(PythonDownloaderTest, AnArchiveWithAnEntryOutsideIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        TarFixtureEntry entry;
        const char* error;
    };
    // tar itself lists a hard link's "../x" as "x" (and then finds no "x" to link to), so that
    // one fails in the unpacking; either way nothing lands outside.
    for (const Case& bad : {Case{{"../x", '0', "outside", ""}, "refused"},
                            Case{{"python/link", '2', "", "../../x"}, "refused"},
                            Case{{"python/hard", '1', "", "../x"}, "Failed to extract Python"}}) {
        std::vector<TarFixtureEntry> entries = kGoodArchive;
        entries.push_back(bad.entry);
        serve(entries);
        std::string error;
        EXPECT_FALSE(downloader.download(error, nullptr)) << bad.entry.name;
        EXPECT_NE(error.find(bad.error), std::string::npos) << error;
        EXPECT_FALSE(downloader.isInstalled());
        EXPECT_FALSE(fs::exists(dir.file("x")));
        EXPECT_FALSE(fs::exists(install + "/x"));
        fs::remove(downloader.getArchivePath());  // what a failed unpacking leaves
    }
}

TEST_F(PythonDownloaderTest, TheActionIgnoresASecondStartAndHandsTheResultToTheUiThread) {
    nimbrel_test::FakePluginUi ui;
    ActionRegistry actions;
    std::atomic<int> wakes{0};
    RegisterPythonDownloadAction(actions, ui, downloader, [&wakes] { ++wakes; });
    serve(kGoodArchive);
    // The archive arrives only in part and then stalls, so the first download is still running
    // when the second start comes.
    server->route(kArchivePath, ScriptedResponse(200, std::string(bytes.begin(), bytes.end()), true, 10, true));
    ASSERT_TRUE(actions.ExecuteAction(L"python.download"));
    EXPECT_FALSE(StartPythonDownload(ui, downloader));
    EXPECT_EQ(ui.statuses.size(), 1u);
    EXPECT_EQ(ui.lastStatus(), L"Downloading Python...");
    downloader.setDownloadUrl(server->base() + "/nothing");  // the running download kept its own copy
    ProcessPythonDownload(ui, actions, [] { return true; });
    EXPECT_EQ(ui.statuses.size(), 1u);  // nothing to take over yet

    // End the stall once the archive was asked for: the server goes and the transfer is cut.
    auto state = PythonDownloadStatus();
    auto archiveAsked = [&] {
        for (const auto& request : server->requests()) {
            if (request.path == kArchivePath) return true;
        }
        return false;
    };
    for (int i = 0; i < 2000 && !archiveAsked(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server.reset();
    for (int i = 0; i < 2000 && !state->done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(state->done);
    for (int i = 0; i < 2000 && wakes == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(wakes, 1);  // the idle editor learns of the end
    ProcessPythonDownload(ui, actions, [] { return true; });
    EXPECT_EQ(ui.lastStatus().rfind(L"Python download failed: Failed to download Python: ", 0), 0u)
        << ws2s(ui.lastStatus());
    EXPECT_TRUE(actions.HasAction(L"python.download"));

    // After its result was shown it may run again; an installed runtime succeeds at once.
    fs::create_directories(install + "/python/bin");
    ASSERT_TRUE(nimbrel_test::writeFile(install + "/python/bin/python3.13", ""));
    struct Case {
        bool moduleStarts;
        std::wstring last;
        bool actionStays;
    };
    for (const Case& c : {Case{false, L"Python installed but plugin failed to load", true},
                          Case{true, L"Python installed successfully", false}}) {
        ASSERT_TRUE(StartPythonDownload(ui, downloader));
        for (int i = 0; i < 2000 && !state->done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ProcessPythonDownload(ui, actions, [&] { return c.moduleStarts; });
        EXPECT_EQ(ui.lastStatus(), c.last);
        EXPECT_EQ(actions.HasAction(L"python.download"), c.actionStays);
    }
}

// The process that ends during a download is this test program again, started with a marker
// in its environment, so that it has its own server and no forked copy of one.
TEST(PythonDownloadExit, AnEditorThatEndsDuringADownloadEndsCleanly) {
    if (std::getenv("NIMBREL_TEST_EXIT_DURING_DOWNLOAD") != nullptr) {
        nimbrel_test::TempDir dir;
        LoopbackServer server(true);
        ASSERT_TRUE(server.ok());
        server.route("/release/SHA256SUMS", ScriptedResponse(200, std::string(64, 'a') + "  python.tar.gz\n"));
        server.route("/release/python.tar.gz", ScriptedResponse(200, std::string(4096, 'x'), true, 10, true));
        nimbrel_test::FakePluginUi ui;
        {
            // The downloader the action was made from goes before the process ends.
            PythonDownloader downloader;
            downloader.setInstallDir(dir.file("install"));
            downloader.setDownloadUrl(server.base() + "/release/python.tar.gz");
            downloader.setCaFile(server.caFile());
            ASSERT_TRUE(StartPythonDownload(ui, downloader));
        }
        bool asked = false;
        for (int i = 0; i < 2000 && !asked; ++i) {
            for (const auto& request : server.requests()) asked = asked || request.path == "/release/python.tar.gz";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(asked);
        EXPECT_FALSE(PythonDownloadStatus()->done);
        // Static destruction while the download thread still runs.
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    nimbrel_test::ProgramRunner child({"/proc/self/exe", "--gtest_filter=PythonDownloadExit.*"});
    child.setEnv.push_back("NIMBREL_TEST_EXIT_DURING_DOWNLOAD=1");
    // The child ends with its test server's threads unjoined on purpose.
    child.setEnv.push_back("TSAN_OPTIONS=halt_on_error=1 report_thread_leaks=0");
    ASSERT_TRUE(child.Start());
    const auto result = child.Wait(60);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}
