// Writes chosen bytes of a text as a printf code ("\\x%02x", "%%%02X"), so that a name from an
// archive can neither end nor split the line it is written on.
#pragma once

#include <string>

namespace nimbrel {

// Every byte for which escape is true is written with format (one unsigned int argument).
std::string EscapeBytes(const std::string& text, bool (*escape)(unsigned char), const char* format);

}  // namespace nimbrel
