#include "app/settings/settings_store.h"

#include <algorithm>
#include <limits>

#include "core/json_store.h"
#include "core/path_util.h"
#include "core/text_convert.h"

namespace wqz_nimbrel {

namespace {

using json = nlohmann::json;

constexpr const char* kComponent = "[Settings]";

// An integer value (never a floating-point number) within [low, high].
bool ReadInteger(const json& value, int64_t low, uint64_t high, uint64_t& out) {
    if (value.is_number_unsigned()) {
        const uint64_t v = value.get<uint64_t>();
        if (v > high || (low > 0 && v < static_cast<uint64_t>(low))) return false;
        out = v;
        return true;
    }
    if (value.is_number_integer()) {
        const int64_t v = value.get<int64_t>();
        if (v < low || v < 0 || static_cast<uint64_t>(v) > high) return false;
        out = static_cast<uint64_t>(v);
        return true;
    }
    return false;
}

// A value that does not fit the 8-bit field is ignored rather than cut to its low bits.
void ApplyByte(const json& root, const char* key, int64_t low, uint8_t& field) {
    auto it = root.find(key);
    uint64_t v = 0;
    if (it != root.end() && ReadInteger(*it, low, 255, v)) field = static_cast<uint8_t>(v);
}

void ApplyBool(const json& root, const char* key, bool& field) {
    auto it = root.find(key);
    if (it != root.end() && it->is_boolean()) field = it->get<bool>();
}

// Strings are stored as UTF-8 (the reader has made them valid); one holding a NUL byte would
// name another font, theme or branch than it seems to, and is ignored like a wrong type.
bool ReadString(const json& root, const char* key, bool allowEmpty, std::string& out) {
    auto it = root.find(key);
    if (it == root.end()) return false;
    const std::string* text = StoredText(*it);
    if (!text || (text->empty() && !allowEmpty)) return false;
    out = *text;
    return true;
}

void ApplyWide(const json& root, const char* key, bool allowEmpty, std::wstring& field) {
    std::string text;
    if (ReadString(root, key, allowEmpty, text)) field = s2ws(text);
}

}  // namespace

bool ApplySettingsJson(const json& root, AppSettings& settings) {
    if (root.is_null()) return true;
    if (!root.is_object()) return false;
    ApplyWide(root, "theme", true, settings.theme);
    ApplyWide(root, "fontName", false, settings.fontName);
    ApplyWide(root, "fontEditorName", false, settings.fontEditorName);
    ApplyByte(root, "fontSize", 1, settings.fontSize);
    ApplyByte(root, "fontEditorSize", 1, settings.fontEditorSize);
    ApplyBool(root, "highlightZeroBytes", settings.highlightZeroBytes);
    ApplyByte(root, "highlightMatches", 0, settings.highlightMatches);
    ApplyByte(root, "maxSearchThreads", 0, settings.maxSearchThreads);
    ReadString(root, "updateBranch", false, settings.updateBranch);
    ApplyBool(root, "enableAnimations", settings.enableAnimations);
    // A negative threshold is ignored: as an unsigned size it would read any file into memory.
    if (auto it = root.find("memoryLoadThreshold"); it != root.end()) {
        uint64_t v = 0;
        if (ReadInteger(*it, 0, std::numeric_limits<uint64_t>::max(), v)) settings.memoryLoadThreshold = v;
    }
    if (auto it = root.find("uiScale"); it != root.end() && it->is_number())
        settings.uiScale = std::clamp(it->get<double>(), 0.5, 3.0);
    return true;
}

bool LoadSettingsFile(const std::string& path, AppSettings& settings, bool reset) {
    if (reset) settings = AppSettings{};
    if (path.empty()) return false;
    json root;
    if (ReadJsonStore(path, kComponent, root) != JsonStoreRead::Read) return false;
    return ApplySettingsJson(root, settings);
}

bool SaveUserSetting(const std::string& userDataDir, const std::string& key, const json& value) {
    if (userDataDir.empty()) return false;
    const std::string path = joinPath(userDataDir, kUserSettingsFileName);
    json root = json::object();
    json parsed;
    switch (ReadJsonStore(path, kComponent, parsed)) {
    case JsonStoreRead::Blocked:
        return false;  // there, but unreadable: not replaced
    case JsonStoreRead::Read:
        if (parsed.is_object()) {
            root = std::move(parsed);
        } else if (!parsed.is_null()) {
            return false;
        }
        break;
    case JsonStoreRead::Missing:
    case JsonStoreRead::Unreadable:  // the writer keeps it as the backup first
        break;
    }
    root[key] = value;
    return WriteJsonStore(path, root, true, kComponent);
}

}  // namespace wqz_nimbrel
