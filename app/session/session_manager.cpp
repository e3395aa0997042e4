#include "app/session/session_manager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "core/path_util.h"
#include "core/text_convert.h"
#include "core/text_file_io.h"

namespace wqz_nimbrel {

namespace {

// The texts the search history uses too; index = NormForm.
constexpr std::array<const char*, 6> kNormFormNames = {"none", "nfc", "nfd", "nfkc", "nfkd", "all"};

const char* NormFormName(int32_t form) {
    return form >= 1 && form < static_cast<int32_t>(kNormFormNames.size()) ? kNormFormNames[form] : kNormFormNames[0];
}

int32_t NormFormFromName(const std::string& name) {
    for (size_t i = 1; i < kNormFormNames.size(); ++i) {
        if (name == kNormFormNames[i]) return static_cast<int32_t>(i);
    }
    return 0;
}

void AppendStrings(const nlohmann::json& array, std::vector<std::string>& out) {
    for (const auto& element : array) {
        if (element.is_string()) out.push_back(element.get<std::string>());
    }
}

}  // namespace

SessionManager::SessionManager(const std::wstring& dataDir) {
    if (!dataDir.empty()) sessionPath = dataDir + DIRECTORY_SEPARATOR + L"session.json";
}

void SessionManager::AddRecentFile(const std::string& path) {
    auto& recent = data.recentFiles;
    auto found = std::find(recent.begin(), recent.end(), path);
    if (found != recent.end()) recent.erase(found);
    recent.insert(recent.begin(), path);
    if (recent.size() > kMaxRecentFiles) recent.resize(kMaxRecentFiles);
}

bool SessionManager::Load() {
    if (sessionPath.empty()) return false;
    std::string text;
    if (!readWholeFile(ws2s(sessionPath), text)) return false;
    nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (root.is_discarded()) return false;
    if (root.is_null()) root = nlohmann::json::object();
    if (!root.is_object()) return false;

    data.openFiles.clear();
    auto openFiles = root.find("openFiles");
    if (openFiles != root.end() && openFiles->is_array()) AppendStrings(*openFiles, data.openFiles);

    auto active = root.find("activeTabIndex");
    if (active != root.end() && active->is_number_integer()) {
        data.activeTabIndex = active->is_number_unsigned() ? static_cast<int32_t>(active->get<uint64_t>())
                                                           : static_cast<int32_t>(active->get<int64_t>());
    }
    auto mode = root.find("searchMode");
    if (mode != root.end() && mode->is_string()) data.searchMode = mode->get<std::string>() == "text" ? 1 : 0;
    auto form = root.find("searchNormForm");
    if (form != root.end() && form->is_string()) data.searchNormForm = NormFormFromName(form->get<std::string>());
    auto encoding = root.find("searchEncoding");
    if (encoding != root.end() && encoding->is_string()) data.searchEncoding = encoding->get<std::string>();
    // Loaded as stored; the next AddRecentFile trims the list.
    auto recent = root.find("recentFiles");
    if (recent != root.end() && recent->is_array()) AppendStrings(*recent, data.recentFiles);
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
    root["searchMode"] = data.searchMode == 1 ? "text" : "hex";
    root["searchNormForm"] = NormFormName(data.searchNormForm);
    // A path that is not valid UTF-8 is stored with U+FFFD rather than losing the whole session.
    std::string text = root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return writeFileAtomically(ws2s(sessionPath), text);
}

}  // namespace wqz_nimbrel
