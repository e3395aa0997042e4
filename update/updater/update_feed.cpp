/*
 * Turns the update feed's JSON text into an UpdateInfo with nlohmann::json. ParseChecked does the
 * reading and may throw at any malformed value: a bad document, a version or URL that is not a
 * string, or a size out of range. ParseUpdateFeed turns every such exception into a "JSON parse
 * error: " text.
 */
#include "update/updater/update_feed.h"

#include <exception>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace nimbrel {

namespace {

using nlohmann::json;

// "size" is any JSON number, but one that no unsigned 64-bit count can hold (negative, or
// beyond 2^64) makes the feed unreadable rather than wrap around.
uint64_t ReadSize(const json& value) {
    // The library stores parsed non-negative integers as unsigned, so a signed integer reaching
    // the next line is negative.
    if (value.is_number_unsigned()) return value.get<uint64_t>();
    if (value.is_number_integer()) throw std::out_of_range("\"size\" must not be negative");
    if (value.is_number_float()) {
        double d = value.get<double>();
        // The test is written as !(d >= 0.0) so that anything not comparable as non-negative is
        // also refused.
        if (!(d >= 0.0)) throw std::out_of_range("\"size\" must not be negative");
        if (d >= 18446744073709551616.0) throw std::out_of_range("\"size\" is too large");
        // The fraction is cut off; for example, 1500.7 gives 1500.
        return static_cast<uint64_t>(d);
    }
    return value.get<uint64_t>();  // the library's type error for every other type
}

bool ParseChecked(const std::string& body, UpdateInfo& info, std::string& error) {
    // Throws the library's parse_error on text that is not JSON.
    json feed = json::parse(body);
    if (!feed.is_array()) {
        error = "Expected JSON array of updates";
        return false;
    }
    if (feed.empty()) {
        error = "No updates available";
        return false;
    }
    const json* chosen = nullptr;
    Version chosenVersion;
    for (const json& entry : feed) {
        // Entries that are not objects, or have no "version", are skipped rather than failing the
        // feed. A "version" that is not a string throws.
        if (!entry.is_object()) continue;
        auto it = entry.find("version");
        if (it == entry.end()) continue;
        Version v = Version::FromString(it->get<std::string>());
        // Only a strictly greater version replaces the choice, so among equal versions the first
        // entry wins. Build metadata plays no part in the comparison.
        if (!chosen || v > chosenVersion) {
            chosen = &entry;
            chosenVersion = v;
        }
    }
    if (!chosen) {
        error = "No valid updates found";
        return false;
    }
    const json& entry = *chosen;
    info.version = chosenVersion;
    if (entry.contains("releaseNotes")) info.releaseNotes = entry["releaseNotes"].get<std::string>();
    if (entry.contains("releaseDate")) info.releaseDate = entry["releaseDate"].get<std::string>();
    // These optional fields are read before the URL check, so they stay in info even when "Missing
    // download URL" is returned.
    if (entry.contains("mandatory")) info.mandatory = entry["mandatory"].get<bool>();
    if (!entry.contains("downloadUrl")) {
        error = "Missing download URL";
        return false;
    }
    info.downloadUrl = entry["downloadUrl"].get<std::string>();
    if (entry.contains("sha256")) info.sha256 = entry["sha256"].get<std::string>();
    // A present "size" goes through ReadSize, so a negative or oversized value fails the whole
    // feed.
    if (entry.contains("size")) info.size = ReadSize(entry["size"]);
    return true;
}

}  // namespace

bool ParseUpdateFeed(const std::string& body, UpdateInfo& info, std::string& error) {
    try {
        return ParseChecked(body, info, error);
    } catch (const std::exception& e) {
        error = std::string("JSON parse error: ") + e.what();
        return false;
    }
}

}  // namespace nimbrel
