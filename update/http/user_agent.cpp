/*
 * Builds the parts of the user agent: a percent-encoded product name, the application version, the
 * system text supplied by the caller, and an architecture name mapped from the uname machine
 * string.
 */
#include "update/http/user_agent.h"

#include "update/version/version.h"

namespace nimbrel {

std::string PercentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // The high and low nibbles index the hex table, so a space (0x20) becomes "%20" and
            // "/" becomes "%2F".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::string ArchitectureName(const std::string& machine) {
    if (machine == "x86_64") return "x64";
    if (machine == "aarch64" || machine == "arm64") return "arm64";
    // Matches "i386" to "i686": an 'i', a digit from 3 to 6, then "86".
    if (machine.size() == 4 && machine[0] == 'i' && machine[1] >= '3' && machine[1] <= '6' &&
        machine.compare(2, 2, "86") == 0)
        return "x86";
    return "unknown";
}

std::string ComposeUserAgent(const std::string& systemText, const std::string& architecture) {
    return PercentEncode("Nimbrel") + "/" + GetAppVersion().ToString() + " (" + systemText + "; " +
           architecture + ")";
}

}  // namespace nimbrel
