#include "core/color_text.h"

#include <sstream>

namespace wqz_nimbrel {

uint32_t ParseHexColor(const std::wstring& text) {
    std::wistringstream in(text);
    in.imbue(std::locale::classic());
    uint32_t value = 0;
    // On failure the stream stores 0; on overflow the largest value. Both are what we want.
    in >> std::hex >> value;
    if (text.size() <= 6) value |= 0xFF000000u;
    return SwapRedBlue(value);
}

bool ReadColorText(const std::wstring& text, uint32_t& out) {
    if (text.size() != 6 && text.size() != 8) return false;
    for (wchar_t c : text) {
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) return false;
    }
    out = ParseHexColor(text);
    return true;
}

}  // namespace wqz_nimbrel
