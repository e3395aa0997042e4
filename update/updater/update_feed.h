// The update feed: a JSON array of entries, of which the one with the greatest version is
// chosen. Reading never throws; what cannot be read is reported as an error text.
#pragma once

#include <cstdint>
#include <string>

#include "update/version/version.h"

namespace nimbrel {

struct UpdateInfo {
    Version version;
    std::string downloadUrl;
    std::string sha256;
    uint64_t size = 0;
    std::string releaseNotes;
    std::string releaseDate;
    bool mandatory = false;
};

// Reads the feed into info. On failure returns false with error set to one of "Expected JSON
// array of updates", "No updates available", "No valid updates found", "Missing download URL"
// or "JSON parse error: " and the reason; fields read before the failure stay in info.
bool ParseUpdateFeed(const std::string& body, UpdateInfo& info, std::string& error);

}  // namespace nimbrel
