// Reading a theme file into AppTheme. A theme file is one JSON object whose keys are the
// record's field names: colours as "RRGGBB" or "AARRGGBB" texts, metrics as JSON integers
// (kept in 8 bits). Keys of the wrong type, colour texts of another form and missing keys keep
// their defaults.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "app/theme/app_theme.h"

namespace wqz_nimbrel {

struct ThemeColorKey {
    const char* key;
    uint32_t AppTheme::*field;
};

struct ThemeMetricKey {
    const char* key;
    uint8_t AppTheme::*field;
};

// Every key a theme file may set, in the record's order.
std::span<const ThemeColorKey> ThemeColorKeys();
std::span<const ThemeMetricKey> ThemeMetricKeys();

// Reads the file at path (UTF-8) into a fresh record of defaults and, only when the whole file
// was read and is a JSON object (or null), replaces theme with it. On false theme is untouched,
// so a broken file never leaves a half-read or defaulted look behind.
bool LoadThemeFile(const std::string& path, AppTheme& theme);

}  // namespace wqz_nimbrel
