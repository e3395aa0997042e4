/*
 * Keeps a most-recent-first list of files, each with the schema paths applied to it, and moves
 * that list to and from a JSON store in the data folder. AddSchema edits the list in memory only;
 * Save writes it whole and Load rebuilds it from the store. Both return false without touching the
 * disk when no data folder was given, because filePath then stays empty.
 */
#include "core/schema_history.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/json_store.h"
#include "core/path_util.h"
#include "core/text_convert.h"

namespace wqz_nimbrel {

namespace {

constexpr const char* kComponent = "[SchemaHistory]";

}  // namespace

SchemaHistory::SchemaHistory(const std::wstring& dataFolder) {
    if (!dataFolder.empty()) filePath = dataFolder + DIRECTORY_SEPARATOR + L"schema_history.json";
}

void SchemaHistory::AddSchema(const std::string& filePath, const std::string& schemaPath) {
    auto samePath = [&](const FileEntry& e) { return e.path == filePath; };
    FileEntry entry;
    // An existing entry is moved out and erased before it is pushed again, so the file moves to
    // the front while keeping the schemas already recorded for it.
    auto found = std::find_if(entries.begin(), entries.end(), samePath);
    if (found != entries.end()) {
        entry = std::move(*found);
        entries.erase(found);
    } else {
        entry.path = filePath;
    }
    PushFrontUnique(entry.schemas, schemaPath, [&](const std::string& s) { return s == schemaPath; }, kMaxSchemasPerFile);
    PushFrontUnique(entries, std::move(entry), samePath, kMaxFiles);
}

bool SchemaHistory::Save() {
    if (filePath.empty()) return false;
    nlohmann::json files = nlohmann::json::array();
    for (const FileEntry& entry : entries) {
        files.push_back({{"path", entry.path}, {"schemas", entry.schemas}});
    }
    nlohmann::json root = {{"files", std::move(files)}};
    // A path that is not valid UTF-8 is stored with U+FFFD instead of failing every save.
    return WriteJsonStore(ws2s(filePath), root, false, kComponent);
}

bool SchemaHistory::Load() {
    if (filePath.empty()) return false;
    const std::string storePath = ws2s(filePath);
    nlohmann::json root;
    // A failed read or parse returns before entries.clear(), so the old list survives; a store
    // that parses but has the wrong shape yields an empty list and true.
    if (ReadJsonStore(storePath, kComponent, root) != JsonStoreRead::Read) return false;
    entries.clear();
    if (!root.is_object()) return true;
    auto files = root.find("files");
    if (files == root.end() || !files->is_array()) return true;
    NulSkipLog nul(kComponent, storePath);
    for (const auto& element : *files) {
        if (!element.is_object()) continue;
        auto path = element.find("path");
        auto schemas = element.find("schemas");
        // Elements without a path or a schemas array are skipped, as are paths and schemas that
        // nul.Text does not return as text.
        if (path == element.end() || schemas == element.end() || !schemas->is_array()) continue;
        const std::string* text = nul.Text(*path);
        if (!text) continue;
        FileEntry entry;
        entry.path = *text;
        for (const auto& schema : *schemas) {
            if (const std::string* schemaPath = nul.Text(schema)) entry.schemas.push_back(*schemaPath);
        }
        // A file left with no usable schema is not kept as an empty entry.
        if (!entry.schemas.empty()) entries.push_back(std::move(entry));
    }
    return true;
}

}  // namespace wqz_nimbrel
