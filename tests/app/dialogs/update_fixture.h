// A loopback HTTPS update server that the program's own update code reaches through the test
// overrides, with a feed offering version 0.6.0 of a small archive, and the log lines of one
// test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "tests/support/temp_dir.h"
#include "tests/update/loopback_server.h"

namespace nimbrel_test {

inline const char* kFeedPath = "/repos/nimbrel/linux/updates.json";
inline const std::string kArchive(100, 'z');
// SHA-256 of kArchive.
inline const char* kArchiveSum = "bd7475717a88f13dc3864a91c12fb7d155e7cccc8ca9430ef2665db2d2df7f2e";

class UpdateServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
        setenv("NIMBREL_TEST_UPDATE_BASE_URL", server.base().c_str(), 1);
        setenv("NIMBREL_TEST_CA_FILE", server.caFile().c_str(), 1);
        setenv("TMPDIR", dir.path().c_str(), 1);
        server.route("/a.zip", ScriptedResponse(200, kArchive));
        nimbrel::SetLogCallback([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            logLines.push_back(line);
        });
    }
    void TearDown() override {
        nimbrel::SetLogCallback(nullptr);
        unsetenv("NIMBREL_TEST_UPDATE_BASE_URL");
        unsetenv("NIMBREL_TEST_CA_FILE");
        unsetenv("TMPDIR");
    }
    // A feed of one entry; `extra` is appended inside the entry.
    void feed(const std::string& version, const std::string& extra) {
        server.route(kFeedPath, ScriptedResponse(200, "[{\"version\":\"" + version + "\",\"downloadUrl\":\"" +
                                                          server.base() + "/a.zip\"" + extra + "}]"));
    }
    std::string sumField(const std::string& sum) const { return ",\"sha256\":\"" + sum + "\""; }
    size_t archiveRequests() {
        auto all = server.requests();
        return std::count_if(all.begin(), all.end(), [](const RecordedRequest& r) { return r.path == "/a.zip"; });
    }
    // Runs `step` every 10 ms until `done` or 20 s.
    static bool pumpUntil(const std::function<bool()>& done, const std::function<void()>& step = [] {}) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // The log lines that begin with `prefix`, in order.
    std::vector<std::string> logged(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(logMutex);
        std::vector<std::string> out;
        for (const auto& l : logLines)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    LoopbackServer server{true};
    TempDir dir;
    std::mutex logMutex;
    std::vector<std::string> logLines;
};

}  // namespace nimbrel_test
