// The look of the hex view: colours (0xAABBGGRR), corner radius, editor font and the two
// highlighting switches. A plain record that the application assigns whole from the theme.
#pragma once

#include <cstdint>
#include <string>

namespace wqz_nimbrel {

struct HexViewStyle {
    uint32_t bgColor = 0xFF1E1E1E;
    uint8_t cornerRadius = 4;
    uint32_t editorTextColor = 0xFFD4D4D4;
    uint32_t zeroBytesTextColor = 0xFF5A5A5A;
    uint32_t modifiedByteBgColor = 0xFF4A3500;
    uint32_t selectionActiveBgColor = 0xFF264F78;
    uint32_t selectionInactiveBgColor = 0xFF3A3D41;
    uint32_t selectionMatchBorderColor = 0xFF515C6A;
    uint32_t searchMatchBgColor = 0xFF613214;
    uint32_t searchMatchBorderColor = 0xFFCE9178;
    uint32_t searchSelectionBgColor = 0xFF515C6A;
    uint32_t searchSelectionBorderColor = 0xFFFFFFFF;
    uint32_t searchSelectionTextColor = 0xFFFFFFFF;
    uint32_t tagDefBgColor = 0x40007ACC;
    uint32_t tagDefTextColor = 0xFFD4D4D4;
    uint32_t tagDefCaptionColor = 0xFF9CDCFE;
    std::wstring fontName = L"Menlo";
    uint8_t fontSize = 13;
    bool highlightZeroBytes = true;
    // Minimum selection length whose other occurrences are outlined; 0 = off. Selections longer
    // than 64 bytes are never matched.
    uint8_t highlightMatches = 2;
};

}  // namespace wqz_nimbrel
