// What the editor restores at its next start: the open documents, the active tab, the recent
// files and the search panel's mode, normalisation form and encoding, kept in "session.json" in
// the user data folder. Loaded once at start-up and saved once at a normal exit, so a crash
// keeps the previous exit's session. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wqz_nimbrel {

struct SessionData {
    std::vector<std::string> openFiles;    // UTF-8 paths in tab order
    std::vector<std::string> recentFiles;  // newest first, no two equal after an addition
    int32_t activeTabIndex = 0;            // among openFiles
    int32_t searchMode = 0;                // SearchType: 0 hex, 1 text
    int32_t searchNormForm = 0;            // NormForm 0 .. 5
    std::string searchEncoding = "UTF-8";  // converter id
};

class SessionManager {
public:
    static constexpr size_t kMaxRecentFiles = 10;

    // dataDir is the user data folder; an empty one means there is none, and then nothing is
    // read or written. Reads nothing.
    explicit SessionManager(const std::wstring& dataDir);

    // Reads the file into data; false (data unchanged) when it cannot be read, does not parse
    // or is neither an object nor null. Entries and keys of the wrong type are skipped.
    bool Load();
    // Replaces the file atomically; false when nothing could be written (the old file stays).
    bool Save();
    // Moves or adds the path to the front of the recent files, keeping at most ten.
    void AddRecentFile(const std::string& path);

    const std::wstring& GetSessionPath() const { return sessionPath; }

    SessionData data;

private:
    std::wstring sessionPath;
};

}  // namespace wqz_nimbrel
