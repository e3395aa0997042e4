#include "core/schema_history.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/path_util.h"
#include "core/text_convert.h"
#include "core/text_file_io.h"

namespace wqz_nimbrel {

SchemaHistory::SchemaHistory(const std::wstring& dataFolder) {
    if (!dataFolder.empty()) filePath = dataFolder + DIRECTORY_SEPARATOR + L"schema_history.json";
}

void SchemaHistory::AddSchema(const std::string& filePath, const std::string& schemaPath) {
    FileEntry entry;
    auto found = std::find_if(entries.begin(), entries.end(), [&](const FileEntry& e) { return e.path == filePath; });
    if (found != entries.end()) {
        entry = std::move(*found);
        entries.erase(found);
    } else {
        entry.path = filePath;
    }
    std::erase(entry.schemas, schemaPath);
    entry.schemas.insert(entry.schemas.begin(), schemaPath);
    if (entry.schemas.size() > kMaxSchemasPerFile) entry.schemas.resize(kMaxSchemasPerFile);
    entries.insert(entries.begin(), std::move(entry));
    if (entries.size() > kMaxFiles) entries.resize(kMaxFiles);
}

bool SchemaHistory::Save() {
    if (filePath.empty()) return false;
    nlohmann::json files = nlohmann::json::array();
    for (const FileEntry& entry : entries) {
        files.push_back({{"path", entry.path}, {"schemas", entry.schemas}});
    }
    nlohmann::json root = {{"files", std::move(files)}};
    // A path that is not valid UTF-8 is stored with U+FFFD instead of failing every save.
    std::string text = root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return writeFileAtomically(ws2s(filePath), text);
}

bool SchemaHistory::Load() {
    if (filePath.empty()) return false;
    std::string text;
    if (!readWholeFile(ws2s(filePath), text)) return false;
    nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (root.is_discarded()) return false;
    entries.clear();
    if (!root.is_object()) return true;
    auto files = root.find("files");
    if (files == root.end() || !files->is_array()) return true;
    for (const auto& element : *files) {
        if (!element.is_object()) continue;
        auto path = element.find("path");
        auto schemas = element.find("schemas");
        if (path == element.end() || !path->is_string() || schemas == element.end() || !schemas->is_array()) continue;
        FileEntry entry;
        entry.path = path->get<std::string>();
        for (const auto& schema : *schemas) {
            if (schema.is_string()) entry.schemas.push_back(schema.get<std::string>());
        }
        if (!entry.schemas.empty()) entries.push_back(std::move(entry));
    }
    return true;
}

}  // namespace wqz_nimbrel
