// The HTTP user agent: "Nimbrel/0.5.0 (<system>; <machine>)".
#pragma once

#include <string>

namespace nimbrel {

// Percent-encodes every byte but the unreserved characters of RFC 3986.
std::string PercentEncode(const std::string& text);

// "x86_64" -> "x64", "aarch64" -> "arm64", "i386" to "i686" -> "x86", else "unknown".
std::string ArchitectureName(const std::string& machine);

std::string ComposeUserAgent(const std::string& systemText, const std::string& architecture);

// The user agent of this machine (posix_user_agent.cpp): "Linux <release>" from uname, or
// "Linux" when uname fails.
std::string BuildUserAgent();

}  // namespace nimbrel
