/*
 * Builds the ordered list of schema folders and collects their schema files, with earlier folders
 * hiding same-named files in later ones. It also derives each schema's menu name. GetSchemaFiles
 * depends on the order that SchemaFolders returns, because the first folder to list a name wins.
 */
#include "app/schemas/schema_folders.h"

#include <algorithm>
#include <set>

#include "core/path_util.h"

namespace wqz_nimbrel {

namespace {

std::string FileNamePart(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> SchemaFolders(const std::string& userDataDir, const std::string& resourceDir,
                                       const std::string& programDir) {
    std::vector<std::string> bases = {userDataDir};
    // The find below also drops equal folders reached from other bases, for example a user data
    // folder equal to the program folder.
    if (resourceDir != programDir) bases.push_back(resourceDir);
    bases.push_back(programDir);

    std::vector<std::string> folders;
    for (const std::string& base : bases) {
        if (base.empty()) continue;
        std::string folder = joinPath(base, "schemas");
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    return folders;
}

std::vector<std::string> GetSchemaFiles(const std::vector<std::string>& folders) {
    std::vector<std::string> result;
    std::set<std::string> taken;
    for (const std::string& folder : folders) {
        for (const std::string& name : ListSchemaFileNames(folder)) {
            // taken holds bare file names, so a later folder's "a.json" is dropped even when its
            // content differs.
            if (taken.insert(name).second) result.push_back(joinPath(folder, name));
        }
    }
    // The sort compares file names only; names are unique after the filter above, so no two
    // entries compare equal.
    std::sort(result.begin(), result.end(),
              [](const std::string& a, const std::string& b) { return FileNamePart(a) < FileNamePart(b); });
    return result;
}

std::string SchemaDisplayName(const std::string& path) {
    std::string name = FileNamePart(path);
    size_t dot = name.find_last_of('.');
    // A name without a dot stays whole; ".json" becomes an empty name.
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace wqz_nimbrel
