// The program's small JSON files (settings, themes, the session, the schema and search
// histories): read whole and tolerantly, so one bad value costs only itself, and written through
// a temporary file, keeping an unreadable file beside as ".bak" before it is ever replaced. Each
// store keeps its own format and texts; this is only the reading, writing and list keeping that
// they share.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wqz_nimbrel {

// None of these files comes near this; a larger one would cost seconds and hundreds of
// megabytes of parsing before the window shows.
inline constexpr uint64_t kMaxJsonStoreSize = 4u << 20;
// The files need a few levels; the limit is checked by a scan before anything is built.
inline constexpr size_t kMaxJsonStoreDepth = 256;

enum class JsonStoreRead {
    Missing,     // no file (or no path)
    Blocked,     // something that is not a regular file, or cannot be opened: left alone
    Unreadable,  // a regular file that is too large, nested too deep or not JSON
    Read,
};

// Parses text as JSON after repairing what would otherwise fail the whole file: inside strings,
// bytes that are not UTF-8 become U+FFFD (as the writers store them), escapes of lone
// surrogates become U+FFFD and raw control characters are escaped; a number beyond the range
// of a double reads as null (a value of the wrong type). False when the text nests deeper than
// kMaxJsonStoreDepth or is still not JSON: one value, with nothing but white space after it (a
// NUL byte there too makes a text unreadable). Every store reads through this rule.
bool ParseJsonStoreText(std::string_view text, nlohmann::json& root);

// Reads and parses the file at path (UTF-8). Anything but Read or Missing is logged in one
// line that begins with component (such as "[SessionManager]").
JsonStoreRead ReadJsonStore(const std::string& path, const char* component, nlohmann::json& root);

// Writes root indented by 2 (text that is not UTF-8 stored as U+FFFD), with a final line end
// when asked, through a temporary file and a rename. A file in place that ReadJsonStore finds
// Unreadable is first kept as path + ".bak"; when that fails, or the file in place is
// Blocked, nothing is written. True when the file was written.
bool WriteJsonStore(const std::string& path, const nlohmann::json& root, bool finalLineEnd, const char* component);

// The text of a string value; null for another type or a text holding a NUL byte, which would
// end a path or name early wherever it reaches the system.
const std::string* StoredText(const nlohmann::json& value);

// Counts the entries a load skips for a NUL byte and logs them in one line when it ends.
class NulSkipLog {
public:
    NulSkipLog(const char* component, const std::string& path) : component_(component), path_(path) {}
    ~NulSkipLog();
    NulSkipLog(const NulSkipLog&) = delete;
    NulSkipLog& operator=(const NulSkipLog&) = delete;
    // StoredText(value), counting a string that holds a NUL byte.
    const std::string* Text(const nlohmann::json& value);

private:
    const char* component_;
    std::string path_;
    size_t skipped_ = 0;
};

// Puts item at the front of a most-recent-first list, removing the first element that same()
// accepts, and keeps at most limit elements.
template <typename T, typename Same>
void PushFrontUnique(std::vector<T>& list, T item, Same same, size_t limit) {
    auto found = std::find_if(list.begin(), list.end(), same);
    if (found != list.end()) list.erase(found);
    list.insert(list.begin(), std::move(item));
    if (list.size() > limit) list.erase(list.begin() + static_cast<std::ptrdiff_t>(limit), list.end());
}

}  // namespace wqz_nimbrel
