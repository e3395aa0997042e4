/*
 * Reads a JSON theme into an AppTheme through two constant tables, each pairing a key text with a
 * pointer to the AppTheme member it sets. LoadThemeFile checks the file's root, fills a fresh
 * default record by walking both tables, and writes it to the caller's record in one final
 * assignment. ThemeColorKeys and ThemeMetricKeys hand out views of the same tables, so a key added
 * to a table is both read from files and listed.
 */
#include "app/theme/theme_file.h"

#include <nlohmann/json.hpp>

#include <array>

#include "core/color_text.h"
#include "core/json_store.h"
#include "core/text_convert.h"

namespace wqz_nimbrel {

namespace {

// The # operator turns the member name into its key text, so a key and the field it sets can never
// differ in spelling.
#define NIMBREL_THEME_COLOR(name) ThemeColorKey{#name, &AppTheme::name}
#define NIMBREL_THEME_METRIC(name) ThemeMetricKey{#name, &AppTheme::name}

// The element type and count are deduced from the list, so adding an entry here needs no size
// change anywhere.
constexpr std::array kColorKeys = {
    NIMBREL_THEME_COLOR(bgColor),
    NIMBREL_THEME_COLOR(scrollTrackColor),
    NIMBREL_THEME_COLOR(scrollGripColor),
    NIMBREL_THEME_COLOR(editorTextColor),
    NIMBREL_THEME_COLOR(zeroBytesTextColor),
    NIMBREL_THEME_COLOR(modifiedByteBgColor),
    NIMBREL_THEME_COLOR(selectionActiveBgColor),
    NIMBREL_THEME_COLOR(selectionInactiveBgColor),
    NIMBREL_THEME_COLOR(selectionMatchBorderColor),
    NIMBREL_THEME_COLOR(searchMatchBgColor),
    NIMBREL_THEME_COLOR(searchMatchBorderColor),
    NIMBREL_THEME_COLOR(searchSelectionBgColor),
    NIMBREL_THEME_COLOR(searchSelectionBorderColor),
    NIMBREL_THEME_COLOR(searchSelectionTextColor),
    NIMBREL_THEME_COLOR(tagDefBgColor),
    NIMBREL_THEME_COLOR(tagDefCaptionColor),
    NIMBREL_THEME_COLOR(tagDefTextColor),
    NIMBREL_THEME_COLOR(paletteOverlayColor),
    NIMBREL_THEME_COLOR(paletteBgColor),
    NIMBREL_THEME_COLOR(paletteInputBgColor),
    NIMBREL_THEME_COLOR(paletteTextColor),
    NIMBREL_THEME_COLOR(paletteSelectionColor),
    NIMBREL_THEME_COLOR(palettePlaceholderColor),
    NIMBREL_THEME_COLOR(paletteShortcutColor),
    NIMBREL_THEME_COLOR(paletteTextSelectionColor),
    NIMBREL_THEME_COLOR(paletteMatchColor),
    NIMBREL_THEME_COLOR(paletteHoverColor),
    NIMBREL_THEME_COLOR(paletteDescriptionColor),
    NIMBREL_THEME_COLOR(paletteDescriptionSelectedColor),
    NIMBREL_THEME_COLOR(paletteDescriptionMatchColor),
    NIMBREL_THEME_COLOR(panelBgColor),
    NIMBREL_THEME_COLOR(panelBorderColor),
    NIMBREL_THEME_COLOR(statusBarBgColor),
    NIMBREL_THEME_COLOR(statusBarBorderColor),
    NIMBREL_THEME_COLOR(statusBarTextColor),
    NIMBREL_THEME_COLOR(tabBarBgColor),
    NIMBREL_THEME_COLOR(tabBarBorderColor),
    NIMBREL_THEME_COLOR(tabBarActiveTabBgColor),
    NIMBREL_THEME_COLOR(tabBarInactiveTabBgColor),
    NIMBREL_THEME_COLOR(tabBarHoverTabBgColor),
    NIMBREL_THEME_COLOR(tabBarActiveTextColor),
    NIMBREL_THEME_COLOR(tabBarInactiveTextColor),
    NIMBREL_THEME_COLOR(tabBarCloseHoverBgColor),
    NIMBREL_THEME_COLOR(tabBarNewFileCloseColor),
    NIMBREL_THEME_COLOR(tabBarNewFileCloseHoverColor),
    NIMBREL_THEME_COLOR(buttonPrimaryBgColor),
    NIMBREL_THEME_COLOR(buttonPrimaryTextColor),
    NIMBREL_THEME_COLOR(buttonPrimaryHoverColor),
    NIMBREL_THEME_COLOR(buttonSecondaryBgColor),
    NIMBREL_THEME_COLOR(buttonSecondaryTextColor),
    NIMBREL_THEME_COLOR(buttonSecondaryHoverColor),
    NIMBREL_THEME_COLOR(progressBarTrackColor),
    NIMBREL_THEME_COLOR(progressBarFillColor),
};

// Every member named here must be a uint8_t, since ThemeMetricKey holds a uint8_t member pointer;
// a member of another type fails to compile.
constexpr std::array kMetricKeys = {
    NIMBREL_THEME_METRIC(tabBarGap),
    NIMBREL_THEME_METRIC(tabBarPaddingTop),
    NIMBREL_THEME_METRIC(tabBarPaddingBottom),
    NIMBREL_THEME_METRIC(tabBarCornerRadius),
    NIMBREL_THEME_METRIC(tabBarHeight),
    NIMBREL_THEME_METRIC(cornerRadius),
};

#undef NIMBREL_THEME_COLOR
#undef NIMBREL_THEME_METRIC

}  // namespace

// The spans view the namespace-scope arrays themselves, which live for the whole program.
std::span<const ThemeColorKey> ThemeColorKeys() { return kColorKeys; }
std::span<const ThemeMetricKey> ThemeMetricKeys() { return kMetricKeys; }

bool LoadThemeFile(const std::string& path, AppTheme& theme) {
    if (path.empty()) return false;
    nlohmann::json root;
    // Any outcome other than JsonStoreRead::Read returns false before theme is touched.
    if (ReadJsonStore(path, "[Theme]", root) != JsonStoreRead::Read) return false;
    // A root of null counts as an empty object, so the load succeeds and theme becomes all
    // defaults.
    if (root.is_null()) root = nlohmann::json::object();
    // A top-level array, number, string or boolean is rejected.
    if (!root.is_object()) return false;

    // Starting from defaults means a key absent from the file resets its field: a file that sets
    // only bgColor also returns every other field to its default.
    AppTheme loaded;
    for (const ThemeColorKey& entry : kColorKeys) {
        auto value = root.find(entry.key);
        // A text that is no colour keeps the default, as a value of the wrong type does: read
        // by the general rule it would be black or fully transparent, and text could vanish.
        uint32_t colour = 0;
        if (value == root.end()) continue;
        // The field changes only when the value is a text and ReadColorText accepts it.
        if (const std::string* text = StoredText(*value); text && ReadColorText(s2ws(*text), colour)) {
            loaded.*entry.field = colour;
        }
    }
    for (const ThemeMetricKey& entry : kMetricKeys) {
        auto value = root.find(entry.key);
        // is_number_integer is false for floating values, so 4.0 is skipped just as a string or
        // boolean is.
        if (value == root.end() || !value->is_number_integer()) continue;
        // Larger integers keep their low eight bits, as the settings' 8-bit values do.
        uint64_t raw = value->is_number_unsigned() ? value->get<uint64_t>()
                                                    : static_cast<uint64_t>(value->get<int64_t>());
        // For example, 300 keeps 300 & 0xFF = 44, and -1 becomes all ones as uint64_t and keeps
        // 255.
        loaded.*entry.field = static_cast<uint8_t>(raw & 0xFF);
    }
    // Once the root is an object nothing else can fail, so true is returned whatever the keys
    // hold.
    theme = loaded;
    return true;
}

}  // namespace wqz_nimbrel
