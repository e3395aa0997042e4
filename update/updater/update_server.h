// Where the update feed is fetched from. The base address and an extra CA file are build
// settings; a test may point the real program at a loopback server of its own through
// NIMBREL_TEST_UPDATE_BASE_URL (honoured only for an https address on 127.0.0.1) and, with it,
// NIMBREL_TEST_CA_FILE.
#pragma once

#include <string>

namespace nimbrel {

std::string UpdateServerBaseUrl();
std::string UpdateServerCaFile();

// base + "/repos/nimbrel/linux" [+ "/" + branch] + "/updates.json"; the branch is left out
// when empty or "stable".
std::string BuildFeedUrl(const std::string& baseUrl, const std::string& branch);

}  // namespace nimbrel
