// The whole update: a stub editor, run from a copy of the program folder with the real
// patchkin beside it, reads a loopback feed, downloads and verifies the archive and hands it
// over; patchkin waits for the stub to end, installs the new editor and starts it.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/patchkin/zip_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/update/loopback_server.h"

using namespace nimbrel_test;

namespace {

std::string Text(const std::string& path) {
    auto bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string Sha256(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", digest[i]);
        hex += b;
    }
    return hex;
}

}  // namespace

TEST(UpdateEndToEnd, FeedToRestartedEditor) {
    TempDir dir;
    LoopbackServer server(true);
    ASSERT_TRUE(server.ok());
    const std::string app = dir.file("app");
    ASSERT_TRUE(std::filesystem::create_directory(app));
    std::filesystem::copy_file(NIMBREL_UPDATE_STUB, app + "/nimbrel");
    std::filesystem::copy_file(NIMBREL_PATCHKIN, app + "/patchkin");
    const std::string newHelper = Text(NIMBREL_PATCHKIN) + "v2";  // the archive brings its own helper

    const std::string archivePath = dir.file("made.zip");
    ASSERT_TRUE(WriteZip(archivePath, {ZipFolder("nimbrel-0.6.0/"),
                                       {"nimbrel-0.6.0/nimbrel", StubEditor("v2"), 0100755},
                                       {"nimbrel-0.6.0/patchkin", newHelper, 0100755}}));
    const std::string archive = Text(archivePath);
    server.route("/files/nimbrel-0.6.0.zip", ScriptedResponse(200, archive));
    server.route("/repos/nimbrel/linux/updates.json",
                 ScriptedResponse(200, "[{\"version\":\"0.6.0\",\"downloadUrl\":\"" + server.base() +
                                           "/files/nimbrel-0.6.0.zip\",\"sha256\":\"" + Sha256(archive) + "\"}]"));

    int code = RunProgram({app + "/nimbrel", "update"},
                          {"NIMBREL_TEST_UPDATE_BASE_URL=" + server.base(), "NIMBREL_TEST_CA_FILE=" + server.caFile(),
                           "TMPDIR=" + dir.path(), "http_proxy=", "https_proxy=", "HTTPS_PROXY=", "ALL_PROXY=", "all_proxy="},
                          dir.file("output"));
    ASSERT_EQ(code, 0) << Text(dir.file("output"));
    EXPECT_EQ(WaitForFile(app + "/marker"), "v2\n") << Text(dir.file("nimbrel_update.log"));

    std::string log = Text(dir.file("nimbrel_update.log"));
    EXPECT_NE(log.find("] Waiting for process " + Text(app + "/stub_pid") + " to exit...\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] Update completed successfully\n"), std::string::npos) << log;
    EXPECT_EQ(Text(app + "/nimbrel"), StubEditor("v2"));
    EXPECT_EQ(Text(app + "/patchkin"), newHelper);
    EXPECT_TRUE(std::filesystem::exists(app + "/patchkin_old"));
    // The archive is gone, and with it its private download folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().filename().string(), "nimbrel-0.6.0.zip") << entry.path();
        EXPECT_NE(entry.path().filename().string().rfind("nimbrel_update_", 0), 0u) << entry.path();
    }
}
