// Colour texts of themes and schemas: "RRGGBB" (opaque) or "AARRGGBB", turned into the
// program's colour format 0xAABBGGRR (red in the low byte).
#pragma once

#include <cstdint>
#include <string>

namespace wqz_nimbrel {

// Exchanges the red and blue bytes, keeping green and alpha.
constexpr uint32_t SwapRedBlue(uint32_t c) {
    return (c & 0xFF00FF00u) | ((c & 0x000000FFu) << 16) | ((c >> 16) & 0x000000FFu);
}

// Reads the text as a hexadecimal number the way a C++ stream does (leading white space
// skipped, optional "0x", stops at the first non-digit, 0 when nothing can be read,
// 0xFFFFFFFF on overflow); texts of at most six characters get full alpha; then red and
// blue are exchanged. "007ACC" -> 0xFFCC7A00, "80FF0000" -> 0x800000FF, "" -> 0xFF000000.
uint32_t ParseHexColor(const std::wstring& text);

// A colour as themes write it: exactly six (RRGGBB) or eight (AARRGGBB) hexadecimal digits,
// read by ParseHexColor into out. False for any other text, which ParseHexColor would turn into
// black or, past six characters, full transparency.
bool ReadColorText(const std::wstring& text, uint32_t& out);

}  // namespace wqz_nimbrel
