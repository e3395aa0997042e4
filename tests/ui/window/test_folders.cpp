// The folder helpers: the user data folder with its parents, the program folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "ui/window/folders.h"

using namespace wqz_nimbrel;
namespace fs = std::filesystem;

TEST(Folders, UserDataFolderIsCreatedWithItsParentsOrIsNone) {
    nimbrel_test::TempDir tmp;
    const std::string config = tmp.path() + "/missing/parents/config";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string folder = UserDataFolder("Nimbrel");
    EXPECT_EQ(folder, config + "/Nimbrel");
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A relative XDG_CONFIG_HOME is not a base folder: the home's .config is.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("HOME", tmp.path().c_str(), 1);
    EXPECT_EQ(UserDataFolder("Nimbrel"), tmp.path() + "/.config/Nimbrel");

    // A folder that cannot exist: callers get none, and nothing is written anywhere.
    std::ofstream(tmp.path() + "/file") << "x";
    setenv("XDG_CONFIG_HOME", (tmp.path() + "/file/below").c_str(), 1);
    EXPECT_EQ(UserDataFolder("Nimbrel"), "");
    EXPECT_FALSE(CreateFolderWithParents(tmp.path() + "/file", 0700));
    EXPECT_FALSE(CreateFolderWithParents("", 0700));
}

TEST(Folders, ProgramFolderIsWhereTheProgramIs) {
    EXPECT_EQ(ProgramFolder(), fs::read_symlink("/proc/self/exe").parent_path().string());
}
