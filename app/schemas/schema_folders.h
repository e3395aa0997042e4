// Where the structure schemas are found: a "schemas" folder in the user data folder, the
// resource folder and the program folder. A schema in an earlier folder hides one of the same
// file name in a later folder. Paths are UTF-8.
#pragma once

#include <string>
#include <vector>

namespace wqz_nimbrel {

// The schema folders in the order they are looked at: userData/schemas, resource/schemas
// (unless the resource folder is the program folder) and program/schemas. Empty bases are
// skipped and a folder is listed once.
std::vector<std::string> SchemaFolders(const std::string& userDataDir, const std::string& resourceDir,
                                       const std::string& programDir);

// Every schema file of the folders, one per file name (the first folder's wins), sorted by file
// name byte by byte. Folders that do not exist or cannot be listed contribute nothing.
std::vector<std::string> GetSchemaFiles(const std::vector<std::string>& folders);

// The names of the regular files in the folder whose name ends in ".json" in any letter case
// (a folder named "x.json" is not one). Empty when the folder cannot be listed.
// (posix_schema_folders.cpp)
std::vector<std::string> ListSchemaFileNames(const std::string& folder);

// The name a schema goes by in the "Schemas" menu and its action: the file name without its
// folder and without the part from its last "." on ("x.old.json" -> "x.old").
std::string SchemaDisplayName(const std::string& path);

}  // namespace wqz_nimbrel
