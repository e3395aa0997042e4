/*
 * Validates update archive entry names and finds their shared top folder. NormalizeEntryName
 * splits on either separator and drops empty and "." components. It rejects absolute, "..", NUL,
 * overlong, staging-named and drive-letter names, then rebuilds the name with "/".
 * DetectRootPrefix takes names already normalised and returns the first name's top folder when
 * every name starts with it.
 */
#include "tools/patchkin/entry_names.h"

#include "update/install/install_journal.h"

namespace patchkin {

bool NormalizeEntryName(const std::string& name, std::string& out) {
    if (name.empty() || name.size() > kMaxPathLength) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    std::string result;
    size_t start = 0;
    // The loop runs to i == size so that the last component is flushed. For example, "a\.\b/"
    // gives "a/b", and the trailing "/" is then put back.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] == '\0') return false;
        if (i < name.size() && name[i] != '/' && name[i] != '\\') continue;
        std::string component = name.substr(start, i - start);
        start = i + 1;
        if (component.empty() || component == ".") continue;
        if (component == ".." || component.size() > kMaxComponentLength) return false;
        if (nimbrel::IsStagingName(component)) return false;  // the update's own working names
        if (!result.empty()) result.push_back('/');
        result += component;
    }
    // The drive letter is looked for after "." steps are dropped, or "./z:" would pass.
    if (result.empty() || (result.size() >= 2 && result[1] == ':')) return false;
    char last = name.back();
    if (last == '/' || last == '\\') result.push_back('/');
    out = result;
    return true;
}

// {"pkg/a", "pkg/b/"} gives "pkg/"; if the first name has no "/", or any name differs, the result
// is "".
std::string DetectRootPrefix(const std::vector<std::string>& names) {
    if (names.empty()) return "";
    size_t slash = names[0].find('/');
    if (slash == std::string::npos) return "";
    std::string candidate = names[0].substr(0, slash + 1);
    for (const std::string& name : names)
        if (name.compare(0, candidate.size(), candidate) != 0) return "";
    return candidate;
}

}  // namespace patchkin
