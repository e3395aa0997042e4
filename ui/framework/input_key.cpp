#include "ui/framework/input_key.h"

namespace wqz_nimbrel {

int GetHexValue(uint32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    const auto d0 = static_cast<uint32_t>(InputKey::Digit0);
    if (c >= d0 && c <= d0 + 9) return static_cast<int>(c - d0);
    return -1;
}

bool IsHexDigit(uint32_t c) { return GetHexValue(c) >= 0; }

}  // namespace wqz_nimbrel
