/*
 * Checks that each Make*Style function copies every style field from its own theme key and takes
 * fonts and flags from the settings. markerTheme gives every colour and metric a distinct value,
 * and markerSettings keeps the UI font apart from the editor font. A field wired to the wrong key
 * or the wrong font therefore reads a different number or name. Each Feed pairs a style field with
 * the key expected to fill it, and expectFeeds compares the two through the theme's key tables, so
 * no raw field value is written out here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/theme/component_styles.h"
#include "app/theme/theme_file.h"

using namespace wqz_nimbrel;

namespace {

// A theme in which every colour and every metric has a value of its own.
AppTheme markerTheme() {
    // Fields without a table entry keep their defaults; only the fields reached through the key
    // tables get markers.
    AppTheme theme;
    uint32_t n = 1;
    for (const auto& entry : ThemeColorKeys()) {
        // The alpha byte is n and the other three bytes are n + 7. For example n = 1 gives
        // 0x01080808 and n = 2 gives 0x02090909, so each colour differs from every other while n
        // stays below 249.
        theme.*entry.field = 0x01000000u * n + 0x00010101u * (n + 7);
        ++n;
    }
    // Metrics carry on counting from where the colours stopped, giving 100 + n. They are below
    // 256, and every marker colour has an alpha of at least 1, so no metric equals a colour. The
    // uint8_t cast would wrap once n passed 155.
    for (const auto& entry : ThemeMetricKeys()) theme.*entry.field = static_cast<uint8_t>(100 + n++);
    return theme;
}

// The UI and editor fonts differ in both name and size (11 against 14), so a style that takes the
// wrong one fails on either field.
AppSettings markerSettings() {
    AppSettings settings;
    settings.fontName = L"Marker UI";
    settings.fontSize = 11;
    settings.fontEditorName = L"Marker Mono";
    settings.fontEditorSize = 14;
    settings.highlightZeroBytes = false;
    settings.highlightMatches = 7;
    return settings;
}

// Looks the key up in the colour table first, then the metric table, and reads the field through
// its member pointer.
uint32_t themeValue(const AppTheme& theme, const std::string& key) {
    for (const auto& entry : ThemeColorKeys()) {
        if (key == entry.key) return theme.*entry.field;
    }
    for (const auto& entry : ThemeMetricKeys()) {
        if (key == entry.key) return theme.*entry.field;
    }
    // An unknown key is reported by name and gives 0, which makes the matching feed fail as well,
    // while the remaining feeds are still checked.
    ADD_FAILURE() << "no theme key " << key;
    return 0;
}

// One style field and the theme key that feeds it.
struct Feed {
    const char* field;
    const char* key;
    // The lambda reads the style field after the style is built and widens it to uint32_t, so
    // colours and metrics share one comparison.
    std::function<uint32_t()> value;
};

void expectFeeds(const AppTheme& theme, const std::vector<Feed>& feeds) {
    // The failure message shows "field <- key", so a failing line names the wiring that broke.
    for (const Feed& feed : feeds) EXPECT_EQ(feed.value(), themeValue(theme, feed.key)) << feed.field << " <- " << feed.key;
}

}  // namespace

TEST(ComponentStyles, EveryFieldTakesItsOwnKey) {
    const AppTheme theme = markerTheme();
    const AppSettings settings = markerSettings();

    // The hex view is the one style here that takes its font from the editor font settings.
    const HexViewStyle hex = MakeHexViewStyle(theme, settings);
    expectFeeds(theme, {
        {"bgColor", "bgColor", [&] { return hex.bgColor; }},
        {"cornerRadius", "cornerRadius", [&] { return hex.cornerRadius; }},
        {"editorTextColor", "editorTextColor", [&] { return hex.editorTextColor; }},
        {"zeroBytesTextColor", "zeroBytesTextColor", [&] { return hex.zeroBytesTextColor; }},
        {"modifiedByteBgColor", "modifiedByteBgColor", [&] { return hex.modifiedByteBgColor; }},
        {"selectionActiveBgColor", "selectionActiveBgColor", [&] { return hex.selectionActiveBgColor; }},
        {"selectionInactiveBgColor", "selectionInactiveBgColor", [&] { return hex.selectionInactiveBgColor; }},
        {"selectionMatchBorderColor", "selectionMatchBorderColor", [&] { return hex.selectionMatchBorderColor; }},
        {"searchMatchBgColor", "searchMatchBgColor", [&] { return hex.searchMatchBgColor; }},
        {"searchMatchBorderColor", "searchMatchBorderColor", [&] { return hex.searchMatchBorderColor; }},
        {"searchSelectionBgColor", "searchSelectionBgColor", [&] { return hex.searchSelectionBgColor; }},
        {"searchSelectionBorderColor", "searchSelectionBorderColor", [&] { return hex.searchSelectionBorderColor; }},
        {"searchSelectionTextColor", "searchSelectionTextColor", [&] { return hex.searchSelectionTextColor; }},
        {"tagDefBgColor", "tagDefBgColor", [&] { return hex.tagDefBgColor; }},
        {"tagDefTextColor", "tagDefTextColor", [&] { return hex.tagDefTextColor; }},
        {"tagDefCaptionColor", "tagDefCaptionColor", [&] { return hex.tagDefCaptionColor; }},
    });
    // "Marker Mono" with size 14 shows that the editor font and size reach the hex view, and not
    // the UI font.
    EXPECT_EQ(hex.fontName, L"Marker Mono");
    EXPECT_EQ(hex.fontSize, 14);
    // Both highlight settings pass straight through; 7 and false come only from markerSettings.
    EXPECT_FALSE(hex.highlightZeroBytes);
    EXPECT_EQ(hex.highlightMatches, 7);

    // The scrollbar style is built from the theme alone and shares the general cornerRadius key.
    const ScrollbarStyle bar = MakeScrollbarStyle(theme);
    expectFeeds(theme, {
        {"trackColor", "scrollTrackColor", [&] { return bar.trackColor; }},
        {"gripColor", "scrollGripColor", [&] { return bar.gripColor; }},
        {"cornerRadius", "cornerRadius", [&] { return bar.cornerRadius; }},
    });

    // Every tab bar field comes from a tabBar-prefixed key. The two padding fields are cast so
    // that they compare as uint32_t.
    const TabBarStyle tabs = MakeTabBarStyle(theme, settings);
    expectFeeds(theme, {
        {"bgColor", "tabBarBgColor", [&] { return tabs.bgColor; }},
        {"activeTabBgColor", "tabBarActiveTabBgColor", [&] { return tabs.activeTabBgColor; }},
        {"inactiveTabBgColor", "tabBarInactiveTabBgColor", [&] { return tabs.inactiveTabBgColor; }},
        {"hoverTabBgColor", "tabBarHoverTabBgColor", [&] { return tabs.hoverTabBgColor; }},
        {"activeTextColor", "tabBarActiveTextColor", [&] { return tabs.activeTextColor; }},
        {"inactiveTextColor", "tabBarInactiveTextColor", [&] { return tabs.inactiveTextColor; }},
        {"borderColor", "tabBarBorderColor", [&] { return tabs.borderColor; }},
        {"closeHoverBgColor", "tabBarCloseHoverBgColor", [&] { return tabs.closeHoverBgColor; }},
        {"newFileCloseColor", "tabBarNewFileCloseColor", [&] { return tabs.newFileCloseColor; }},
        {"newFileCloseHoverColor", "tabBarNewFileCloseHoverColor", [&] { return tabs.newFileCloseHoverColor; }},
        {"height", "tabBarHeight", [&] { return tabs.height; }},
        {"cornerRadius", "tabBarCornerRadius", [&] { return tabs.cornerRadius; }},
        {"gap", "tabBarGap", [&] { return tabs.gap; }},
        {"paddingTop", "tabBarPaddingTop", [&] { return static_cast<uint32_t>(tabs.paddingTop); }},
        {"paddingBottom", "tabBarPaddingBottom", [&] { return static_cast<uint32_t>(tabs.paddingBottom); }},
    });
    // The tab bar uses the UI font.
    EXPECT_EQ(tabs.fontName, L"Marker UI");
    EXPECT_EQ(tabs.fontSize, 11);

    // The status bar takes its three colours from statusBar keys and its font from the UI
    // settings.
    const StatusBarStyle status = MakeStatusBarStyle(theme, settings);
    expectFeeds(theme, {
        {"bgColor", "statusBarBgColor", [&] { return status.bgColor; }},
        {"textColor", "statusBarTextColor", [&] { return status.textColor; }},
        {"borderColor", "statusBarBorderColor", [&] { return status.borderColor; }},
    });
    EXPECT_EQ(status.fontName, L"Marker UI");
    EXPECT_EQ(status.fontSize, 11);

    // Several search panel fields come from palette keys. buttonColor is fed by
    // paletteInputBgColor and activeColor by paletteSelectionColor.
    const SearchPanelStyle search = MakeSearchPanelStyle(theme, settings);
    expectFeeds(theme, {
        {"backgroundColor", "panelBgColor", [&] { return search.backgroundColor; }},
        {"buttonColor", "paletteInputBgColor", [&] { return search.buttonColor; }},
        {"textColor", "paletteTextColor", [&] { return search.textColor; }},
        {"placeholderColor", "palettePlaceholderColor", [&] { return search.placeholderColor; }},
        {"activeColor", "paletteSelectionColor", [&] { return search.activeColor; }},
        {"selectionColor", "paletteTextSelectionColor", [&] { return search.selectionColor; }},
        {"cornerRadius", "cornerRadius", [&] { return search.cornerRadius; }},
    });
    EXPECT_EQ(search.fontName, L"Marker UI");
    EXPECT_EQ(search.fontSize, 11);
    EXPECT_EQ(search.inputFontName, L"Marker Mono");
    // The input uses the editor font's name but the UI font's size, so checking 11 rather than 14
    // catches a size taken from the editor.
    EXPECT_EQ(search.inputFontSize, 11) << "the UI size, not the editor's";

    // accentColor and selectionColor are both fed by paletteSelectionColor. The shared marker
    // value is expected twice, and this is not a collision.
    const SearchResultsPanelStyle results = MakeSearchResultsPanelStyle(theme, settings);
    expectFeeds(theme, {
        {"bgColor", "paletteBgColor", [&] { return results.bgColor; }},
        {"accentColor", "paletteSelectionColor", [&] { return results.accentColor; }},
        {"textColor", "paletteTextColor", [&] { return results.textColor; }},
        {"selectionColor", "paletteSelectionColor", [&] { return results.selectionColor; }},
        {"cornerRadius", "cornerRadius", [&] { return results.cornerRadius; }},
    });
    EXPECT_EQ(results.fontName, L"Marker UI");
    EXPECT_EQ(results.fontSize, 11);
    // List items take both the editor font name and its size (14), unlike the search panel input.
    EXPECT_EQ(results.itemFontName, L"Marker Mono");
    EXPECT_EQ(results.itemFontSize, 14);

    // The palette reads nearly all of its colours from palette-prefixed keys, plus the shared
    // cornerRadius.
    const PaletteStyle palette = MakePaletteStyle(theme, settings);
    expectFeeds(theme, {
        {"bgColor", "paletteBgColor", [&] { return palette.bgColor; }},
        {"inputBgColor", "paletteInputBgColor", [&] { return palette.inputBgColor; }},
        {"textColor", "paletteTextColor", [&] { return palette.textColor; }},
        {"matchColor", "paletteMatchColor", [&] { return palette.matchColor; }},
        {"placeholderColor", "palettePlaceholderColor", [&] { return palette.placeholderColor; }},
        {"selectionColor", "paletteSelectionColor", [&] { return palette.selectionColor; }},
        {"hoverColor", "paletteHoverColor", [&] { return palette.hoverColor; }},
        {"shortcutColor", "paletteShortcutColor", [&] { return palette.shortcutColor; }},
        {"descriptionColor", "paletteDescriptionColor", [&] { return palette.descriptionColor; }},
        {"descriptionSelectedColor", "paletteDescriptionSelectedColor", [&] { return palette.descriptionSelectedColor; }},
        {"descriptionMatchColor", "paletteDescriptionMatchColor", [&] { return palette.descriptionMatchColor; }},
        {"textSelectionColor", "paletteTextSelectionColor", [&] { return palette.textSelectionColor; }},
        {"cornerRadius", "cornerRadius", [&] { return palette.cornerRadius; }},
    });
    EXPECT_EQ(palette.fontName, L"Marker UI");
    EXPECT_EQ(palette.fontSize, 11);
    // topOffset is checked against a fixed 35, which matches none of the marker theme or settings
    // values.
    EXPECT_EQ(palette.topOffset, 35);
}
