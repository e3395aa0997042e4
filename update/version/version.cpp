/*
 * Reads and compares version texts of the form major.minor.patch[-pre-release][+build]. FromString
 * splits off the build and pre-release parts, then reads up to three numbers the way a
 * string-to-int conversion would. The operators compare the three numbers first and then the
 * pre-release identifiers, and they never look at the build part. A numeric pre-release identifier
 * too large for 32 bits makes the comparison throw std::out_of_range.
 */
#include "update/version/version.h"

#include <charconv>
#include <stdexcept>

namespace nimbrel {

namespace {

// The pieces between dots; a dot at the very end adds no empty piece.
std::vector<std::string> SplitAtDots(const std::string& text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < text.size()) {
        size_t dot = text.find('.', start);
        if (dot == std::string::npos) {
            // "1.2." gives ["1", "2"], "1..2" gives ["1", "", "2"], and "" gives no pieces.
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    return pieces;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Like the standard string-to-int conversion: leading blanks, an optional sign, digits, the
// rest ignored; no digits or a value outside 32 bits gives 0.
int32_t LeadingNumber(const std::string& piece) {
    size_t i = 0;
    while (i < piece.size() && IsBlank(piece[i])) ++i;
    // A "+" sign is allowed, but not one followed by another sign.
    if (i + 1 < piece.size() && piece[i] == '+' && piece[i + 1] != '-') ++i;
    int32_t value = 0;
    const char* first = piece.data() + i;
    // from_chars accepts a '-' but not a '+'. So "  +7rc" gives 7, "-4" gives -4, and "+-3", "x"
    // or "99999999999" give 0.
    auto [end, ec] = std::from_chars(first, piece.data() + piece.size(), value);
    if (ec != std::errc() || end == first) return 0;
    return value;
}

bool IsNumericIdentifier(const std::string& id) {
    // An empty identifier is not numeric, so it is compared as text.
    if (id.empty()) return false;
    for (char c : id)
        if (c < '0' || c > '9') return false;
    return true;
}

int32_t IdentifierValue(const std::string& id) {
    int32_t value = 0;
    auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    // For example, "3000000000" does not fit in 32 bits and throws here. Leading zeros such as
    // "007" are read as 7.
    if (ec != std::errc() || end != id.data() + id.size()) throw std::out_of_range("stoi");
    return value;
}

int CompareCore(const Version& a, const Version& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    return 0;
}

}  // namespace

Version Version::FromString(const std::string& text) {
    Version v;
    std::string core = text;
    size_t plus = core.find('+');
    // The build part is cut off first, so a '-' inside it is not taken for a pre-release. For
    // example, "1.2.3+build-7" has build "build-7" and no pre-release, while "1.2.3-rc.1+b5" has
    // pre-release "rc.1" and build "b5".
    if (plus != std::string::npos) {
        v.buildMetadata = core.substr(plus + 1);
        core.resize(plus);
    }
    size_t dash = core.find('-');
    if (dash != std::string::npos) {
        v.preRelease = core.substr(dash + 1);
        core.resize(dash);
    }
    std::vector<std::string> pieces = SplitAtDots(core);
    int32_t* fields[] = {&v.major, &v.minor, &v.patch};
    // Pieces beyond the third are ignored. Missing ones keep their default values; for example,
    // "2" sets only major.
    for (size_t i = 0; i < pieces.size() && i < 3; ++i) *fields[i] = LeadingNumber(pieces[i]);
    return v;
}

std::string Version::ToString() const {
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    // The build part is left out here; ToFullString adds it.
    if (!preRelease.empty()) text += "-" + preRelease;
    return text;
}

std::string Version::ToFullString() const {
    std::string text = ToString();
    if (!buildMetadata.empty()) text += "+" + buildMetadata;
    return text;
}

// "0.0.0", and any version whose numbers are all zero or negative, is not valid.
bool Version::IsValid() const { return major > 0 || minor > 0 || patch > 0; }

std::vector<std::string> Version::SplitPreRelease(const std::string& preRelease) {
    return SplitAtDots(preRelease);
}

int Version::ComparePreRelease(const std::string& a, const std::string& b) {
    // No pre-release ranks above any pre-release, so 1.0.0 > 1.0.0-rc.1.
    if (a.empty()) return b.empty() ? 0 : 1;
    if (b.empty()) return -1;
    std::vector<std::string> left = SplitPreRelease(a);
    std::vector<std::string> right = SplitPreRelease(b);
    size_t common = std::min(left.size(), right.size());
    for (size_t i = 0; i < common; ++i) {
        const std::string& x = left[i];
        const std::string& y = right[i];
        if (x.empty() && y.empty()) continue;
        bool xNumeric = IsNumericIdentifier(x);
        bool yNumeric = IsNumericIdentifier(y);
        if (xNumeric && yNumeric) {
            int32_t xv = IdentifierValue(x);
            int32_t yv = IdentifierValue(y);
            if (xv != yv) return xv < yv ? -1 : 1;
            continue;
        }
        // A numeric identifier ranks below a textual one. For example, "1" < "alpha", and
        // "alpha.2" < "alpha.10" because 2 < 10 numerically.
        if (xNumeric != yNumeric) return xNumeric ? -1 : 1;
        // Byte order as unsigned bytes; std::string::compare uses char_traits<char>, which
        // compares as unsigned char.
        int c = x.compare(y);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    // When all shared identifiers are equal, the longer list ranks higher; for example, "rc" <
    // "rc.1".
    if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
    return 0;
}

bool Version::operator>(const Version& other) const {
    int core = CompareCore(*this, other);
    if (core != 0) return core > 0;
    // The build part is not compared, so 1.0.0+a and 1.0.0+b are neither greater nor less than
    // each other.
    return ComparePreRelease(preRelease, other.preRelease) > 0;
}

bool Version::operator<(const Version& other) const { return other > *this; }

bool Version::operator==(const Version& other) const {
    return CompareCore(*this, other) == 0 && ComparePreRelease(preRelease, other.preRelease) == 0;
}

bool Version::operator!=(const Version& other) const { return !(*this == other); }
// Composed from < and ==, so both comparisons run and either may throw on an oversized numeric
// identifier.
bool Version::operator<=(const Version& other) const { return *this < other || *this == other; }
bool Version::operator>=(const Version& other) const { return *this > other || *this == other; }

// Parsed again at every call from the version text the build supplies.
Version GetAppVersion() { return Version::FromString(NIMBREL_PROJECT_VERSION); }

}  // namespace nimbrel
