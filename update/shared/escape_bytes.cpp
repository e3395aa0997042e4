/*
 * Copies the text byte by byte and replaces each byte the escape test picks with its printf code;
 * for example, byte 0x0a under "\\x%02x" becomes the four characters \x0a.
 */
#include "update/shared/escape_bytes.h"

#include <cstdio>

namespace nimbrel {

std::string EscapeBytes(const std::string& text, bool (*escape)(unsigned char), const char* format) {
    std::string out;
    for (unsigned char c : text) {
        if (!escape(c)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // Sixteen bytes are enough for one byte's code under short formats; snprintf cuts a longer
        // result short rather than overrun.
        char code[16];
        std::snprintf(code, sizeof code, format, static_cast<unsigned>(c));
        out += code;
    }
    return out;
}

}  // namespace nimbrel
