// Reading the settings files into AppSettings and rewriting one key of the user's file.
// "settings.json" ships beside the program with the defaults; "settings_user.json" in the user
// data folder holds the user's overrides. The application finds the files (FindConfigFile);
// these functions only read and write them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "app/settings/app_settings.h"

namespace wqz_nimbrel {

inline constexpr const char* kSettingsFileName = "settings.json";
inline constexpr const char* kUserSettingsFileName = "settings_user.json";

// Applies the known keys of a parsed settings file, each only when its value is acceptable.
// False, with nothing changed, when the top level is neither an object nor null.
bool ApplySettingsJson(const nlohmann::json& root, AppSettings& settings);

// Resets to the defaults when asked, then reads the file at path (UTF-8; "" = no file found).
// True when the file was read, parsed and applied.
bool LoadSettingsFile(const std::string& path, AppSettings& settings, bool reset);

// Sets one key in "settings_user.json" inside userDataDir and writes the file atomically,
// keeping its other keys. A file that cannot be read as JSON (or is too large or deep) is first
// kept as "settings_user.json.bak"; a file that parses to something other than an object, or
// that is there but is no regular file or cannot be opened, is left alone. False when nothing
// was written.
bool SaveUserSetting(const std::string& userDataDir, const std::string& key, const nlohmann::json& value);

}  // namespace wqz_nimbrel
