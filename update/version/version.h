// Semantic version numbers: the program's own version and those of the update feed, parsed
// leniently from text, printed, and ordered by Semantic Versioning precedence (build metadata
// never counts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel {

struct Version {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t patch = 0;
    std::string preRelease;
    std::string buildMetadata;

    // Never fails: a number that cannot be read counts as 0.
    static Version FromString(const std::string& text);

    std::string ToString() const;
    std::string ToFullString() const;
    bool IsValid() const;

    static std::vector<std::string> SplitPreRelease(const std::string& preRelease);
    // Negative, 0 or positive. Throws std::out_of_range("stoi") when a numeric identifier of
    // both sides has to be compared and does not fit 32 bits; the feed parser catches it.
    static int ComparePreRelease(const std::string& a, const std::string& b);

    bool operator>(const Version& other) const;
    bool operator<(const Version& other) const;
    bool operator==(const Version& other) const;
    bool operator!=(const Version& other) const;
    bool operator<=(const Version& other) const;
    bool operator>=(const Version& other) const;
};

// The running program's version: the CMake project's.
Version GetAppVersion();

}  // namespace nimbrel
