/*
 * Gives the hex value of a typed character through hexDigitValue, falling back to the key codes
 * Digit0–Digit9, which give 0–9.
 */
#include "ui/framework/input_key.h"

#include "core/text_convert.h"

namespace wqz_nimbrel {

int GetHexValue(uint32_t c) {
    if (const int digit = hexDigitValue(c); digit >= 0) return digit;
    const auto d0 = static_cast<uint32_t>(InputKey::Digit0);
    if (c >= d0 && c <= d0 + 9) return static_cast<int>(c - d0);
    return -1;
}

bool IsHexDigit(uint32_t c) { return GetHexValue(c) >= 0; }

}  // namespace wqz_nimbrel
