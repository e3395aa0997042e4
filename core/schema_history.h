// Which structure schemas the user applied to which files, most recent first, kept in
// "schema_history.json" in the user data folder. Runs on the UI thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace wqz_nimbrel {

class SchemaHistory {
public:
    struct FileEntry {
        std::string path;                  // absolute path of a document's file
        std::vector<std::string> schemas;  // absolute schema paths, most recent first
    };

    static constexpr size_t kMaxSchemasPerFile = 10;
    static constexpr size_t kMaxFiles = 100;

    // An empty data folder means there is none: nothing is then read or written.
    explicit SchemaHistory(const std::wstring& dataFolder);

    // Records that the schema was applied to the file (UTF-8 paths); does not save.
    void AddSchema(const std::string& filePath, const std::string& schemaPath);
    bool Save();
    // Replaces the entries with the file's; false (entries unchanged) when it cannot be read
    // or parsed.
    bool Load();

    const std::vector<FileEntry>& GetEntries() const { return entries; }
    const std::wstring& GetFilePath() const { return filePath; }

private:
    std::vector<FileEntry> entries;
    std::wstring filePath;
};

}  // namespace wqz_nimbrel
