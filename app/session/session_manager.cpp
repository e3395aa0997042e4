/*
 * Reads and writes SessionData as one JSON object in session.json, through the shared JSON store.
 * Load keeps the current data and overwrites only the keys present with the right type. The open
 * files are replaced, but the recent files are appended to the list already held. Save writes
 * every field. The normalisation form is stored as a name from kNormFormNames, and the search mode
 * as "text" or "hex".
 */
#include "app/session/session_manager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "core/json_store.h"
#include "core/path_util.h"
#include "core/text_convert.h"

namespace wqz_nimbrel {

namespace {

// The texts the search history uses too; index = NormForm.
constexpr std::array<const char*, 6> kNormFormNames = {"none", "nfc", "nfd", "nfkc", "nfkd", "all"};

// Forms outside 1..5, negative ones included, are saved as "none"; for example, 7 gives "none" and
// 2 gives "nfd".
const char* NormFormName(int32_t form) {
    return form >= 1 && form < static_cast<int32_t>(kNormFormNames.size()) ? kNormFormNames[form] : kNormFormNames[0];
}

// The search starts at 1 because 0 is also the fallback; an unknown name, or one in other letter
// case such as "NFC", gives 0.
int32_t NormFormFromName(const std::string& name) {
    for (size_t i = 1; i < kNormFormNames.size(); ++i) {
        if (name == kNormFormNames[i]) return static_cast<int32_t>(i);
    }
    return 0;
}

constexpr const char* kComponent = "[SessionManager]";

// An element for which nul.Text returns null is skipped; the rest are kept in their order.
void AppendStrings(const nlohmann::json& array, NulSkipLog& nul, std::vector<std::string>& out) {
    for (const auto& element : array) {
        if (const std::string* text = nul.Text(element)) out.push_back(*text);
    }
}

}  // namespace

SessionManager::SessionManager(const std::wstring& dataDir) {
    // Without a data folder sessionPath stays empty, and then Load and Save return false.
    if (!dataDir.empty()) sessionPath = dataDir + DIRECTORY_SEPARATOR + L"session.json";
}

void SessionManager::AddRecentFile(const std::string& path) {
    PushFrontUnique(data.recentFiles, path, [&](const std::string& e) { return e == path; }, kMaxRecentFiles);
}

bool SessionManager::Load() {
    if (sessionPath.empty()) return false;
    const std::string path = ws2s(sessionPath);
    nlohmann::json root;
    if (ReadJsonStore(path, kComponent, root) != JsonStoreRead::Read) return false;
    // A null root counts as an empty object: Load still returns true, clears the open files and
    // leaves the rest unchanged.
    if (root.is_null()) root = nlohmann::json::object();
    if (!root.is_object()) return false;

    NulSkipLog nul(kComponent, path);
    // The open files are cleared only after the file was read, so a failed read keeps the current
    // tabs.
    data.openFiles.clear();
    auto openFiles = root.find("openFiles");
    if (openFiles != root.end() && openFiles->is_array()) AppendStrings(*openFiles, nul, data.openFiles);

    auto active = root.find("activeTabIndex");
    if (active != root.end() && active->is_number_integer()) {
        // Signed and unsigned JSON integers are each read by their own type before the cast to
        // int32_t.
        data.activeTabIndex = active->is_number_unsigned() ? static_cast<int32_t>(active->get<uint64_t>())
                                                           : static_cast<int32_t>(active->get<int64_t>());
    }
    auto mode = root.find("searchMode");
    // Any string other than "text" selects hex (0).
    if (mode != root.end() && mode->is_string()) data.searchMode = mode->get<std::string>() == "text" ? 1 : 0;
    auto form = root.find("searchNormForm");
    if (form != root.end() && form->is_string()) data.searchNormForm = NormFormFromName(form->get<std::string>());
    auto encoding = root.find("searchEncoding");
    if (encoding != root.end()) {
        if (const std::string* text = nul.Text(*encoding)) data.searchEncoding = *text;
    }
    // Loaded as stored; the next AddRecentFile trims the list.
    auto recent = root.find("recentFiles");
    if (recent != root.end() && recent->is_array()) AppendStrings(*recent, nul, data.recentFiles);
    return true;
}

bool SessionManager::Save() {
    if (sessionPath.empty()) return false;
    // An object keeps its members in ascending key order, which is the file's order.
    nlohmann::json root = nlohmann::json::object();
    root["activeTabIndex"] = data.activeTabIndex;
    root["openFiles"] = data.openFiles;
    root["recentFiles"] = data.recentFiles;
    root["searchEncoding"] = data.searchEncoding;
    // Any mode other than 1 is written as "hex".
    root["searchMode"] = data.searchMode == 1 ? "text" : "hex";
    root["searchNormForm"] = NormFormName(data.searchNormForm);
    // A path that is not valid UTF-8 is stored with U+FFFD rather than losing the whole session.
    return WriteJsonStore(ws2s(sessionPath), root, false, kComponent);
}

}  // namespace wqz_nimbrel
