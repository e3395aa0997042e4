// The editor's look as one theme file gives it: one field per key of the file, named like the
// key. Colours are 0xAABBGGRR; the metrics are whole units of the UI. Every field holds its
// default from construction on, so keys a theme file leaves out keep these values.
#pragma once

#include <cstdint>

namespace wqz_nimbrel {

struct AppTheme {
    uint32_t bgColor = 0xFFFAFAFA;
    uint32_t scrollTrackColor = 0xFFE6E6E6;
    uint32_t scrollGripColor = 0xFFC8C8C8;
    uint32_t editorTextColor = 0xFF4E4E4E;
    uint32_t zeroBytesTextColor = 0xFF969696;
    uint32_t modifiedByteBgColor = 0xFFB5E4FF;
    uint32_t selectionActiveBgColor = 0xFFE6E6E6;
    uint32_t selectionInactiveBgColor = 0xFFF0F0F0;
    uint32_t selectionMatchBorderColor = 0xB0888888;
    uint32_t searchMatchBgColor = 0x3C3CC8FF;
    uint32_t searchMatchBorderColor = 0xC800AAFF;
    uint32_t searchSelectionBgColor = 0xB400A5FF;
    uint32_t searchSelectionBorderColor = 0xFF008CFF;
    uint32_t searchSelectionTextColor = 0xFF000000;
    uint32_t tagDefBgColor = 0xFFF0F0F0;
    uint32_t tagDefCaptionColor = 0xFFFFFFFF;
    uint32_t tagDefTextColor = 0xFFFFFFFF;
    uint32_t paletteOverlayColor = 0xFF000000;  // kept from the file; nothing draws with it
    uint32_t paletteBgColor = 0xFF2D2D2D;
    uint32_t paletteInputBgColor = 0xFF3C3C3C;
    uint32_t paletteTextColor = 0xAAC8C8C8;
    uint32_t paletteSelectionColor = 0x3CB4B4B4;
    uint32_t palettePlaceholderColor = 0xFF808080;
    uint32_t paletteShortcutColor = 0xFF969696;
    uint32_t paletteTextSelectionColor = 0x80FF8040;
    uint32_t paletteMatchColor = 0xFFFFFFFF;
    uint32_t paletteHoverColor = 0x00000000;
    uint32_t paletteDescriptionColor = 0xFF808080;
    uint32_t paletteDescriptionSelectedColor = 0xFFB4B4B4;
    uint32_t paletteDescriptionMatchColor = 0xFFFFFFFF;
    uint32_t panelBgColor = 0xFF2D2D2D;
    uint32_t panelBorderColor = 0xFFCC7A00;
    uint32_t statusBarBgColor = 0xFF2D2D2D;
    uint32_t statusBarBorderColor = 0xFFCC7A00;
    uint32_t statusBarTextColor = 0xFFDCDCDC;
    uint32_t tabBarBgColor = 0xFF262525;
    uint32_t tabBarBorderColor = 0x00000000;
    uint32_t tabBarActiveTabBgColor = 0xFF35302C;
    uint32_t tabBarInactiveTabBgColor = 0xFF262525;
    uint32_t tabBarHoverTabBgColor = 0xFF2E2D2A;
    uint32_t tabBarActiveTextColor = 0xFFFFFFFF;
    uint32_t tabBarInactiveTextColor = 0xFF969696;
    uint32_t tabBarCloseHoverBgColor = 0x550000FF;
    uint32_t tabBarNewFileCloseColor = 0xFF4EC94E;
    uint32_t tabBarNewFileCloseHoverColor = 0xFF6EE96E;
    uint8_t tabBarGap = 0;
    uint8_t tabBarPaddingTop = 4;
    uint8_t tabBarPaddingBottom = 0;
    uint8_t tabBarCornerRadius = 2;
    uint8_t tabBarHeight = 30;
    uint32_t buttonPrimaryBgColor = 0xFFCC7A00;
    uint32_t buttonPrimaryTextColor = 0xFFFFFFFF;
    uint32_t buttonPrimaryHoverColor = 0xFFEA971C;
    uint32_t buttonSecondaryBgColor = 0xFF3C3C3C;
    uint32_t buttonSecondaryTextColor = 0xFFDCDCDC;
    uint32_t buttonSecondaryHoverColor = 0xFF505050;
    uint32_t progressBarTrackColor = 0xFF3C3C3C;
    uint32_t progressBarFillColor = 0xFFCC7A00;
    uint8_t cornerRadius = 2;

    bool operator==(const AppTheme&) const = default;
};

}  // namespace wqz_nimbrel
