// The look of the command palette and the switcher, one record for both; the application fills
// it from the theme. Colours are 0xAABBGGRR.
#pragma once

#include <cstdint>
#include <string>

namespace wqz_nimbrel {

struct PaletteStyle {
    uint32_t bgColor = 0xFF252526;                   // box
    uint32_t inputBgColor = 0xFF3C3C3C;              // edit field background
    uint32_t textColor = 0xFFCCCCCC;                 // row titles, edit text and cursor
    uint32_t matchColor = 0xFFFFFFFF;                // matched characters of a title
    uint32_t placeholderColor = 0xFF808080;          // placeholder and empty-list texts
    uint32_t selectionColor = 0xFF094771;            // selected row
    uint32_t hoverColor = 0x3CB4B4B4;                // hovered row; alpha 0 draws none
    uint32_t shortcutColor = 0xFF808080;             // shortcut text, the switcher's "active"
    uint32_t descriptionColor = 0xFF808080;          // switcher: second line and tag values
    uint32_t descriptionSelectedColor = 0xFFCCCCCC;  // the same on the selected row
    uint32_t descriptionMatchColor = 0xFFFFFFFF;     // matched characters of a path
    uint32_t textSelectionColor = 0xFF264F78;        // selected text in the edit field
    uint8_t cornerRadius = 4;                        // box, rows, edit field
    std::wstring fontName = L"Menlo";
    uint8_t fontSize = 13;  // points
    int topOffset = 35;     // box distance from the window's top, in design units
};

}  // namespace wqz_nimbrel
