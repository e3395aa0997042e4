/*
 * Tests LoadThemeFile and the colour and metric key tables against kDefaults, which lists every
 * key with its default value. The tests cover several things: the tables and the record match the
 * list one to one, and each key writes its own field. They also check which JSON values are taken
 * and which are skipped, and that a failed load leaves the record untouched. Finally the shipped
 * theme files must set every key with a well-formed value and keep text readable. Colours are
 * written in files as RRGGBB or AARRGGBB text and held in the record as 0xAABBGGRR.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "app/theme/theme_file.h"
#include "tests/support/temp_dir.h"

using namespace wqz_nimbrel;
using nimbrel_test::TempDir;

namespace {

// Every key of a theme file with its default, in the record's order.
struct KeyDefault {
    const char* key;
    // The default, held in the record's 0xAABBGGRR order.
    uint32_t value;
};
constexpr KeyDefault kDefaults[] = {
    {"bgColor", 0xFFFAFAFA}, {"scrollTrackColor", 0xFFE6E6E6}, {"scrollGripColor", 0xFFC8C8C8},
    {"editorTextColor", 0xFF4E4E4E}, {"zeroBytesTextColor", 0xFF969696}, {"modifiedByteBgColor", 0xFFB5E4FF},
    {"selectionActiveBgColor", 0xFFE6E6E6}, {"selectionInactiveBgColor", 0xFFF0F0F0},
    {"selectionMatchBorderColor", 0xB0888888}, {"searchMatchBgColor", 0x3C3CC8FF},
    {"searchMatchBorderColor", 0xC800AAFF}, {"searchSelectionBgColor", 0xB400A5FF},
    {"searchSelectionBorderColor", 0xFF008CFF}, {"searchSelectionTextColor", 0xFF000000},
    {"tagDefBgColor", 0xFFF0F0F0}, {"tagDefCaptionColor", 0xFFFFFFFF}, {"tagDefTextColor", 0xFFFFFFFF},
    {"paletteOverlayColor", 0xFF000000}, {"paletteBgColor", 0xFF2D2D2D}, {"paletteInputBgColor", 0xFF3C3C3C},
    {"paletteTextColor", 0xAAC8C8C8}, {"paletteSelectionColor", 0x3CB4B4B4}, {"palettePlaceholderColor", 0xFF808080},
    {"paletteShortcutColor", 0xFF969696}, {"paletteTextSelectionColor", 0x80FF8040}, {"paletteMatchColor", 0xFFFFFFFF},
    {"paletteHoverColor", 0x00000000}, {"paletteDescriptionColor", 0xFF808080},
    {"paletteDescriptionSelectedColor", 0xFFB4B4B4}, {"paletteDescriptionMatchColor", 0xFFFFFFFF},
    {"panelBgColor", 0xFF2D2D2D}, {"panelBorderColor", 0xFFCC7A00}, {"statusBarBgColor", 0xFF2D2D2D},
    {"statusBarBorderColor", 0xFFCC7A00}, {"statusBarTextColor", 0xFFDCDCDC}, {"tabBarBgColor", 0xFF262525},
    {"tabBarBorderColor", 0x00000000}, {"tabBarActiveTabBgColor", 0xFF35302C}, {"tabBarInactiveTabBgColor", 0xFF262525},
    {"tabBarHoverTabBgColor", 0xFF2E2D2A}, {"tabBarActiveTextColor", 0xFFFFFFFF}, {"tabBarInactiveTextColor", 0xFF969696},
    {"tabBarCloseHoverBgColor", 0x550000FF}, {"tabBarNewFileCloseColor", 0xFF4EC94E},
    {"tabBarNewFileCloseHoverColor", 0xFF6EE96E}, {"tabBarGap", 0}, {"tabBarPaddingTop", 4},
    {"tabBarPaddingBottom", 0}, {"tabBarCornerRadius", 2}, {"tabBarHeight", 30},
    {"buttonPrimaryBgColor", 0xFFCC7A00}, {"buttonPrimaryTextColor", 0xFFFFFFFF}, {"buttonPrimaryHoverColor", 0xFFEA971C},
    {"buttonSecondaryBgColor", 0xFF3C3C3C}, {"buttonSecondaryTextColor", 0xFFDCDCDC},
    {"buttonSecondaryHoverColor", 0xFF505050}, {"progressBarTrackColor", 0xFF3C3C3C},
    {"progressBarFillColor", 0xFFCC7A00}, {"cornerRadius", 2},
};

// The field of the record that a key feeds, read through the key tables.
bool fieldOf(const AppTheme& theme, const std::string& key, uint32_t& value) {
    // The comma expression stores the field's value and then returns true; false means neither
    // table holds the key.
    for (const auto& entry : ThemeColorKeys()) {
        if (key == entry.key) return value = theme.*entry.field, true;
    }
    for (const auto& entry : ThemeMetricKeys()) {
        if (key == entry.key) return value = theme.*entry.field, true;
    }
    return false;
}

bool isMetric(const std::string& key) {
    for (const auto& entry : ThemeMetricKeys()) {
        if (key == entry.key) return true;
    }
    return false;
}

// Each call overwrites the same theme.json in the folder, so a loop can reuse one TempDir for
// every case.
bool loadText(const TempDir& dir, const std::string& text, AppTheme& theme) {
    std::string path = dir.file("theme.json");
    EXPECT_TRUE(nimbrel_test::writeFile(path, text));
    return LoadThemeFile(path, theme);
}

// Relative luminance of a 0xAABBGGRR colour (alpha ignored).
double luminance(uint32_t c) {
    auto channel = [](uint32_t v) {
        double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c & 0xFF) + 0.7152 * channel((c >> 8) & 0xFF) + 0.0722 * channel((c >> 16) & 0xFF);
}

// The ratio runs from 1 for equal colours to 21 for black on white, which is (1 + 0.05) / (0 +
// 0.05).
double contrast(uint32_t a, uint32_t b) {
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

TEST(ThemeFile, KeysAndDefaultsCoverTheWholeRecord) {
    AppTheme defaults;
    size_t keys = ThemeColorKeys().size() + ThemeMetricKeys().size();
    // A key added to a table without a row in kDefaults, or the other way round, stops the test
    // here.
    ASSERT_EQ(keys, std::size(kDefaults));
    for (const KeyDefault& expected : kDefaults) {
        uint32_t value = 0;
        ASSERT_TRUE(fieldOf(defaults, expected.key, value)) << expected.key;
        EXPECT_EQ(value, expected.value) << expected.key;
    }
}

TEST(ThemeFile, EveryKeyFeedsItsOwnField) {
    // A marker theme: every colour and every metric differs from all others and from its default.
    nlohmann::json marker = nlohmann::json::object();
    std::map<std::string, uint32_t> expected;
    uint32_t n = 1;
    for (const KeyDefault& entry : kDefaults) {
        // Metrics are written as JSON integers and colours as eight-digit hexadecimal text,
        // because the loader accepts each kind only in its own form.
        if (isMetric(entry.key)) {
            marker[entry.key] = 100 + n;
            expected[entry.key] = 100 + n;
        } else {
            char text[9];
            // For n = 1 the text is "11102001", with AA=11 RR=10 GG=20 BB=01. text holds the eight
            // digits plus the NUL.
            std::snprintf(text, sizeof text, "%02X1020%02X", 0x10 + n, n);  // AARRGGBB
            marker[entry.key] = text;
            // The same bytes in record order: for n = 1 the stored value is 0x11012010, with alpha
            // on top and red in the low byte.
            expected[entry.key] = (0x10u + n) << 24 | n << 16 | 0x20u << 8 | 0x10u;
        }
        ++n;
    }
    TempDir dir;
    AppTheme theme;
    ASSERT_TRUE(loadText(dir, marker.dump(), theme));
    std::set<uint32_t> seen;
    for (const auto& [key, value] : expected) {
        uint32_t actual = 0;
        ASSERT_TRUE(fieldOf(theme, key, actual));
        EXPECT_EQ(actual, value) << key;
        seen.insert(actual);
    }
    // If two keys fed the same field, the later one would overwrite it, both reads would give one
    // value, and the set would come out smaller.
    EXPECT_EQ(seen.size(), expected.size());
}

TEST(ThemeFile, ValuesOfEachKind) {
    TempDir dir;
    struct Case {
        const char* json;
        AppTheme expected;
    };
    // Expected records start as defaults, so each case lists only the fields that the text
    // changes.
    AppTheme only = {};
    only.bgColor = 0xFF0000FF;
    AppTheme metrics = {};
    // 300 is 0x12C, so keeping its low byte gives 0x2C, which is 44. Likewise -1 becomes 255. The
    // fractional 30.5 and the boolean true are skipped, so those fields keep their defaults.
    metrics.tabBarHeight = 44;  // 300 keeps its low eight bits
    metrics.cornerRadius = 255;
    // The rejected texts include a "#" or "0x" prefix, 5 or 7 digits, a leading or trailing space,
    // an embedded NUL, non-hex letters and the empty string.
    AppTheme colours = {};  // texts that are not six or eight hexadecimal digits keep the default
    AppTheme lower = {};
    // Lower-case digits are accepted: "80aabbcc" gives alpha 80, red aa, green bb and blue cc,
    // which is 0x80CCBBAA.
    lower.bgColor = 0x80CCBBAA;
    const Case cases[] = {
        {R"({"bgColor": "FF0000"})", only},
        {R"({"bgColor": "FF0000", "unknownKey": "00FF00", "scrollGripColor": 5, "tabBarGap": "3"})", only},
        {R"({"tabBarHeight": 300, "cornerRadius": -1, "tabBarGap": 30.5, "tabBarPaddingTop": true})", metrics},
        {R"({"editorTextColor": "zz", "panelBgColor": "not a colour", "bgColor": "#FF0000",
            "statusBarTextColor": "", "tabBarBgColor": "0xFFFFFF", "paletteTextColor": "FFFFF",
            "tagDefTextColor": "FF00001", "scrollGripColor": " FF0000", "scrollTrackColor": "FF0000 ",
            "panelBorderColor": "FF0000\u0000"})", colours},
        {R"({"bgColor": "80aabbcc"})", lower},
        {"null", AppTheme{}},
    };
    for (const Case& c : cases) {
        AppTheme theme;
        // If the loader kept this value instead of resetting to defaults, every case would fail on
        // statusBarBgColor.
        theme.statusBarBgColor = 0x12345678;  // a successful load starts from the defaults
        EXPECT_TRUE(loadText(dir, c.json, theme)) << c.json;
        EXPECT_TRUE(theme == c.expected) << c.json;
    }
}

TEST(ThemeFile, FailedLoadKeepsTheCurrentTheme) {
    TempDir dir;
    AppTheme current;
    current.bgColor = 0xFF112233;
    current.tabBarHeight = 77;
    // The inputs are a truncated object, an array, a bare string, empty text and an object
    // followed by a comment. Each is rejected, and theme must come out equal to current.
    for (const char* text : {"{\"bgColor\": \"00FF00\",", "[1, 2]", "\"text\"", "", "{\"a\": 1} // comment"}) {
        AppTheme theme = current;
        EXPECT_FALSE(loadText(dir, text, theme)) << text;
        EXPECT_TRUE(theme == current) << text;
    }
    AppTheme theme = current;
    // A missing file, an empty path and a folder also fail without touching the record.
    EXPECT_FALSE(LoadThemeFile(dir.file("missing.json"), theme));
    EXPECT_FALSE(LoadThemeFile("", theme));
    EXPECT_FALSE(LoadThemeFile(dir.path(), theme));  // a folder
    EXPECT_TRUE(theme == current);
}

TEST(ThemeFile, ShippedThemesSetEveryKeyAndStayReadable) {
    std::set<std::string> allKeys;
    for (const KeyDefault& entry : kDefaults) allKeys.insert(entry.key);
    std::set<uint32_t> backgrounds;
    for (const char* name : {"theme_dark.json", "theme_light.json", "theme_raspberry.json"}) {
        SCOPED_TRACE(name);
        std::string path = std::string(NIMBREL_RESOURCES) + "/" + name;
        auto bytes = nimbrel_test::readFile(path);
        // With exceptions off, a parse error gives a discarded value, which fails the is_object
        // check instead of throwing.
        nlohmann::json root = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
        ASSERT_TRUE(root.is_object());
        std::set<std::string> keys;
        for (const auto& [key, value] : root.items()) {
            keys.insert(key);
            if (isMetric(key)) {
                // Metrics are stored in a byte, so the shipped files must already lie in 0 to 255.
                EXPECT_TRUE(value.is_number_integer() && value.get<int64_t>() >= 0 && value.get<int64_t>() < 256) << key;
            } else {
                ASSERT_TRUE(value.is_string()) << key;
                std::string text = value.get<std::string>();
                // The same format that ValuesOfEachKind shows the loader accepts: six or eight
                // hexadecimal digits and nothing else.
                EXPECT_TRUE((text.size() == 6 || text.size() == 8) &&
                            text.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos)
                    << key << " " << text;
            }
        }
        // Set equality means no key is missing and none is extra or misspelled.
        EXPECT_EQ(keys, allKeys);

        AppTheme theme;
        ASSERT_TRUE(LoadThemeFile(path, theme));
        backgrounds.insert(theme.bgColor);
        // Text stays legible on the surfaces it is drawn on.
        EXPECT_GE(contrast(theme.editorTextColor, theme.bgColor), 4.5);
        EXPECT_GE(contrast(theme.statusBarTextColor, theme.statusBarBgColor), 4.5);
        EXPECT_GE(contrast(theme.tabBarActiveTextColor, theme.tabBarActiveTabBgColor), 4.5);
        EXPECT_GE(contrast(theme.paletteTextColor, theme.paletteBgColor), 4.5);
        EXPECT_GE(contrast(theme.buttonPrimaryTextColor, theme.buttonPrimaryBgColor), 3.0);
    }
    // Three different editor backgrounds show that no two shipped themes are copies of one
    // another.
    EXPECT_EQ(backgrounds.size(), 3u);
}
