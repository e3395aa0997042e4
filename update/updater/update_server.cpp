#include "update/updater/update_server.h"

#include <cstdlib>

#include "core/log.h"

namespace nimbrel {

namespace {

// The test override, when it names a loopback https server; else empty. Only a server on this
// machine can be named this way, so the variable cannot send the updater elsewhere.
std::string LoopbackOverride() {
    const char* value = std::getenv("NIMBREL_TEST_UPDATE_BASE_URL");
    if (!value || !*value) return "";
    std::string url = value;
    const std::string prefix = "https://127.0.0.1";
    bool loopback = url.compare(0, prefix.size(), prefix) == 0 &&
                    (url.size() == prefix.size() || url[prefix.size()] == ':' || url[prefix.size()] == '/');
    if (!loopback) {
        Log("[Updater] NIMBREL_TEST_UPDATE_BASE_URL ignored: not an https address on 127.0.0.1");
        return "";
    }
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

std::string UpdateServerBaseUrl() {
    std::string test = LoopbackOverride();
    return test.empty() ? NIMBREL_UPDATE_BASE_URL : test;
}

std::string UpdateServerCaFile() {
    if (!LoopbackOverride().empty()) {
        const char* ca = std::getenv("NIMBREL_TEST_CA_FILE");
        if (ca && *ca) return ca;
    }
    return NIMBREL_UPDATE_CA_FILE;
}

std::string BuildFeedUrl(const std::string& baseUrl, const std::string& branch) {
    std::string url = baseUrl + "/repos/nimbrel/linux";
    if (!branch.empty() && branch != "stable") url += "/" + branch;
    return url + "/updates.json";
}

}  // namespace nimbrel
