#include <gtest/gtest.h>

#include <string>

#include "core/path_util.h"

using namespace wqz_nimbrel;

TEST(PathUtil, ExtractFilenameAndDirectory) {
    EXPECT_EQ(extractFilename(L"/x/y.bin"), L"y.bin");
    EXPECT_EQ(extractFilename(L"y.bin"), L"y.bin");
    // Only "/" separates: a backslash is an ordinary character of a Linux file name.
    EXPECT_EQ(extractFilename(L"C:\\x\\y.bin"), L"C:\\x\\y.bin");
    EXPECT_EQ(extractDirectory("/x/y.bin"), "/x");
    EXPECT_EQ(extractDirectory("y.bin"), "");
    EXPECT_EQ(extractDirectory("/y.bin"), "/");
}

TEST(PathUtil, ResolveAbsolutePath) {
    std::string cwd = getCurrentWorkingDirectory();
    ASSERT_FALSE(cwd.empty());
    EXPECT_EQ(resolveAbsolutePath(""), "");
    EXPECT_EQ(resolveAbsolutePath("a.bin"), normalizeAbsolutePath(cwd + "/a.bin"));
    EXPECT_EQ(resolveAbsolutePath("/a//b/./c/../d.bin"), "/a/b/d.bin");
    EXPECT_EQ(resolveAbsolutePath("/../.."), "/");
    // No length limit: a path far longer than 260 characters still becomes absolute.
    std::string longRel;
    for (int i = 0; i < 60; ++i) longRel += "directory" + std::to_string(i) + "/";
    longRel += "file.bin";
    std::string abs = resolveAbsolutePath(longRel);
    ASSERT_GT(abs.size(), 260u);
    EXPECT_EQ(abs.front(), '/');
    EXPECT_EQ(abs, normalizeAbsolutePath(cwd) + (cwd == "/" ? "" : "/") + longRel);
}

TEST(PathUtil, JoinPath) {
    EXPECT_EQ(joinPath("/a", "b"), "/a/b");
    EXPECT_EQ(joinPath("/", "b"), "/b");
    EXPECT_EQ(joinPath("", "b"), "b");
}

// A cut hidden name is 255 bytes long and a whole one shorter, so a file named like the stem of
// another's cut name (its start, "~" and the hash) never gets that very name too.
TEST(PathUtil, CutAndWholeHiddenNamesNeverMeet) {
    for (const std::string suffix : {".nimbrel-journal", ".nimbrel-XXXXXX"}) {
        for (size_t length = 220; length <= 255; ++length) {
            const std::string name(length, 'n');
            const std::string hidden = hiddenSiblingName(name, suffix);
            if (hidden == "." + name + suffix) {
                EXPECT_LT(hidden.size(), 255u) << suffix << ", " << length;
                continue;
            }
            ASSERT_EQ(hidden.size(), 255u) << suffix << ", " << length;
            const std::string stem = hidden.substr(1, hidden.size() - 1 - suffix.size());
            EXPECT_NE(hiddenSiblingName(stem, suffix), hidden) << suffix << ", " << length;
        }
    }
}
