// The editor's settings record. Every field holds its default from construction on, so a
// missing or broken settings file simply leaves the defaults in place.
#pragma once

#include <cstdint>
#include <string>

namespace wqz_nimbrel {

// Font family names as the settings files give them; the renderer maps them onto installed
// families.
inline const std::wstring DEFAULT_UI_FONT = L"Segoe UI";
inline const std::wstring DEFAULT_EDITOR_FONT = L"Consolas";

struct AppSettings {
    std::wstring theme = L"theme_dark.json";
    std::wstring fontName = DEFAULT_UI_FONT;
    uint8_t fontSize = 9;  // points
    std::wstring fontEditorName = DEFAULT_EDITOR_FONT;
    uint8_t fontEditorSize = 9;  // points
    bool highlightZeroBytes = true;
    uint8_t highlightMatches = 2;  // minimum selection length for outlining occurrences; 0 = off
    uint8_t maxSearchThreads = 0;  // 0 = automatic
    std::string updateBranch;      // UTF-8; empty = the stable feed
    bool enableAnimations = true;
    uint64_t memoryLoadThreshold = 10485760;  // files up to this size are read into memory
    double uiScale = 1.0;                     // on top of the screen's own scale

    bool operator==(const AppSettings&) const = default;
};

}  // namespace wqz_nimbrel
