/*
 * Checks the schema folder helpers. SchemaFolders turns three bases into "<base>/schemas" folders
 * in order, skipping empty bases and repeats. GetSchemaFiles merges their .json files, with an
 * earlier folder hiding the same name later on. SchemaDisplayName strips the folder and the
 * extension.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/schemas/schema_folders.h"
#include "tests/support/temp_dir.h"

using namespace wqz_nimbrel;
using nimbrel_test::TempDir;

namespace {

using Paths = std::vector<std::string>;

// A folder "<base>/schemas" holding the named files.
std::string makeSchemaFolder(const std::string& base, const Paths& names) {
    // mkdir errors are ignored, so a base that already exists is reused.
    mkdir(base.c_str(), 0700);
    std::string folder = base + "/schemas";
    mkdir(folder.c_str(), 0700);
    for (const auto& name : names) EXPECT_TRUE(nimbrel_test::writeFile(folder + "/" + name, "{}"));
    return folder;
}

}  // namespace

TEST(SchemaFolders, FolderOrder) {
    EXPECT_EQ(SchemaFolders("/u", "/r", "/p"), (Paths{"/u/schemas", "/r/schemas", "/p/schemas"}));
    EXPECT_EQ(SchemaFolders("/u", "/p", "/p"), (Paths{"/u/schemas", "/p/schemas"}));
    EXPECT_EQ(SchemaFolders("", "/r", "/p"), (Paths{"/r/schemas", "/p/schemas"}));
    // "/p/" and "/p" count as one folder, so it is listed only once.
    EXPECT_EQ(SchemaFolders("/p/", "", "/p"), (Paths{"/p/schemas"}));
    EXPECT_TRUE(SchemaFolders("", "", "").empty());
}

TEST(SchemaFolders, EarlierFolderHidesTheSameNameAndTheListIsSortedByName) {
    TempDir dir;
    std::string user = makeSchemaFolder(dir.file("user"), {"a.json", "b.json"});
    std::string program = makeSchemaFolder(dir.file("program"), {"a.json", "A.json", "c.json"});
    // The missing folder is skipped without error; "A.json" is not hidden by "a.json", so hiding
    // is case-sensitive, and it sorts before "a.json".
    EXPECT_EQ(GetSchemaFiles({user, dir.file("nowhere/schemas"), program}),
              (Paths{program + "/A.json", user + "/a.json", user + "/b.json", program + "/c.json"}));
}

TEST(SchemaFolders, OnlyRegularFilesEndingInJsonInAnyCase) {
    TempDir dir;
    std::string folder = makeSchemaFolder(dir.path(), {"upper.JSON", "mixed.Json", "x.old.json", "notes.txt",
                                                       "almost.jsonx", "json", ".json"});
    ASSERT_EQ(mkdir((folder + "/dir.json").c_str(), 0700), 0);
    ASSERT_EQ(symlink("upper.JSON", (folder + "/linked.json").c_str()), 0);
    ASSERT_EQ(symlink("missing.json", (folder + "/dangling.json").c_str()), 0);
    // Kept: ".json", which is only the suffix, and a link to a regular file. Left out: the folder
    // named dir.json, the dangling link, "json" with no dot, ".jsonx" and ".txt".
    EXPECT_EQ(GetSchemaFiles({folder}), (Paths{folder + "/.json", folder + "/linked.json", folder + "/mixed.Json",
                                               folder + "/upper.JSON", folder + "/x.old.json"}));
    // A file given where a folder is expected contributes nothing.
    EXPECT_TRUE(GetSchemaFiles({folder + "/x.old.json"}).empty());
}

TEST(SchemaFolders, DisplayNames) {
    EXPECT_EQ(SchemaDisplayName("/s/x.old.json"), "x.old");
    EXPECT_EQ(SchemaDisplayName("/s/elf.json"), "elf");
    // The dot in the folder "/s.d" is not taken for an extension.
    EXPECT_EQ(SchemaDisplayName("/s.d/noext"), "noext");
    EXPECT_EQ(SchemaDisplayName("upper.JSON"), "upper");
}
