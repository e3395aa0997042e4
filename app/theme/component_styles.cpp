/*
 * Turns the theme and the settings into the style structs the components take. Each function
 * starts from a default-constructed style, copies colours (unchanged, still 0xAABBGGRR) and
 * metrics from the theme, and takes fonts from the settings. The functions keep no state and read
 * nothing else, so a component's look changes only when its style is built again from a changed
 * theme or settings. Style fields that a function does not assign keep whatever the style type is
 * constructed with.
 */
#include "app/theme/component_styles.h"

namespace wqz_nimbrel {

// The scrollbar has no font and no shape keys of its own; it shares the theme's general
// cornerRadius.
ScrollbarStyle MakeScrollbarStyle(const AppTheme& theme) {
    ScrollbarStyle style;
    style.trackColor = theme.scrollTrackColor;
    style.gripColor = theme.scrollGripColor;
    style.cornerRadius = theme.cornerRadius;
    return style;
}

// The hex view draws in the editor font, and the two highlight switches come from the settings
// rather than the theme, so they hold whatever theme is loaded.
HexViewStyle MakeHexViewStyle(const AppTheme& theme, const AppSettings& settings) {
    HexViewStyle style;
    style.bgColor = theme.bgColor;
    style.cornerRadius = theme.cornerRadius;
    style.editorTextColor = theme.editorTextColor;
    style.zeroBytesTextColor = theme.zeroBytesTextColor;
    style.modifiedByteBgColor = theme.modifiedByteBgColor;
    style.selectionActiveBgColor = theme.selectionActiveBgColor;
    style.selectionInactiveBgColor = theme.selectionInactiveBgColor;
    style.selectionMatchBorderColor = theme.selectionMatchBorderColor;
    style.searchMatchBgColor = theme.searchMatchBgColor;
    style.searchMatchBorderColor = theme.searchMatchBorderColor;
    style.searchSelectionBgColor = theme.searchSelectionBgColor;
    style.searchSelectionBorderColor = theme.searchSelectionBorderColor;
    style.searchSelectionTextColor = theme.searchSelectionTextColor;
    style.tagDefBgColor = theme.tagDefBgColor;
    style.tagDefTextColor = theme.tagDefTextColor;
    style.tagDefCaptionColor = theme.tagDefCaptionColor;
    style.fontName = settings.fontEditorName;
    style.fontSize = settings.fontEditorSize;
    style.highlightZeroBytes = settings.highlightZeroBytes;
    style.highlightMatches = settings.highlightMatches;
    return style;
}

// Only the tab bar takes its own corner radius, height, gap and padding from the theme instead of
// the shared cornerRadius; its text uses the UI font.
TabBarStyle MakeTabBarStyle(const AppTheme& theme, const AppSettings& settings) {
    TabBarStyle style;
    style.bgColor = theme.tabBarBgColor;
    style.activeTabBgColor = theme.tabBarActiveTabBgColor;
    style.inactiveTabBgColor = theme.tabBarInactiveTabBgColor;
    style.hoverTabBgColor = theme.tabBarHoverTabBgColor;
    style.activeTextColor = theme.tabBarActiveTextColor;
    style.inactiveTextColor = theme.tabBarInactiveTextColor;
    style.borderColor = theme.tabBarBorderColor;
    style.closeHoverBgColor = theme.tabBarCloseHoverBgColor;
    style.newFileCloseColor = theme.tabBarNewFileCloseColor;
    style.newFileCloseHoverColor = theme.tabBarNewFileCloseHoverColor;
    style.height = theme.tabBarHeight;
    style.cornerRadius = theme.tabBarCornerRadius;
    style.gap = theme.tabBarGap;
    style.paddingTop = theme.tabBarPaddingTop;
    style.paddingBottom = theme.tabBarPaddingBottom;
    style.fontName = settings.fontName;
    style.fontSize = settings.fontSize;
    return style;
}

// The status bar gets no corner radius or other metrics here, only colours and the UI font.
StatusBarStyle MakeStatusBarStyle(const AppTheme& theme, const AppSettings& settings) {
    StatusBarStyle style;
    style.bgColor = theme.statusBarBgColor;
    style.textColor = theme.statusBarTextColor;
    style.borderColor = theme.statusBarBorderColor;
    style.fontName = settings.fontName;
    style.fontSize = settings.fontSize;
    return style;
}

// The search bar borrows the palette's colours: its buttons take the palette input background and
// its active state the palette selection colour, while its background is the panel colour.
SearchPanelStyle MakeSearchPanelStyle(const AppTheme& theme, const AppSettings& settings) {
    SearchPanelStyle style;
    style.backgroundColor = theme.panelBgColor;
    style.buttonColor = theme.paletteInputBgColor;
    style.textColor = theme.paletteTextColor;
    style.placeholderColor = theme.palettePlaceholderColor;
    style.activeColor = theme.paletteSelectionColor;
    style.selectionColor = theme.paletteTextSelectionColor;
    style.cornerRadius = theme.cornerRadius;
    style.fontName = settings.fontName;
    style.fontSize = settings.fontSize;
    style.inputFontName = settings.fontEditorName;
    // The query field uses the UI font size, not the editor's.
    style.inputFontSize = settings.fontSize;
    return style;
}

// accentColor and selectionColor both come from paletteSelectionColor, so the two always match;
// the items use the editor font and size, the rest of the panel the UI font.
SearchResultsPanelStyle MakeSearchResultsPanelStyle(const AppTheme& theme, const AppSettings& settings) {
    SearchResultsPanelStyle style;
    style.bgColor = theme.paletteBgColor;
    style.accentColor = theme.paletteSelectionColor;
    style.textColor = theme.paletteTextColor;
    style.selectionColor = theme.paletteSelectionColor;
    style.cornerRadius = theme.cornerRadius;
    style.fontName = settings.fontName;
    style.fontSize = settings.fontSize;
    style.itemFontName = settings.fontEditorName;
    style.itemFontSize = settings.fontEditorSize;
    return style;
}

PaletteStyle MakePaletteStyle(const AppTheme& theme, const AppSettings& settings) {
    PaletteStyle style;
    style.bgColor = theme.paletteBgColor;
    style.inputBgColor = theme.paletteInputBgColor;
    style.textColor = theme.paletteTextColor;
    style.matchColor = theme.paletteMatchColor;
    style.placeholderColor = theme.palettePlaceholderColor;
    style.selectionColor = theme.paletteSelectionColor;
    style.hoverColor = theme.paletteHoverColor;
    style.shortcutColor = theme.paletteShortcutColor;
    style.descriptionColor = theme.paletteDescriptionColor;
    style.descriptionSelectedColor = theme.paletteDescriptionSelectedColor;
    style.descriptionMatchColor = theme.paletteDescriptionMatchColor;
    style.textSelectionColor = theme.paletteTextSelectionColor;
    style.cornerRadius = theme.cornerRadius;
    style.fontName = settings.fontName;
    style.fontSize = settings.fontSize;
    // This is a fixed 35, not read from the theme or the settings, so no theme file can move the
    // palette's top offset.
    style.topOffset = 35;
    return style;
}

}  // namespace wqz_nimbrel
