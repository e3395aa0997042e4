// patchkin's command line and the checks of archive entry names.
#include <gtest/gtest.h>

#include "tools/patchkin/entry_names.h"
#include "tools/patchkin/patchkin_args.h"
#include "update/install/install_journal.h"

using namespace patchkin;

TEST(PatchkinArgs, OptionsAndProcessIds) {
    char a0[] = "patchkin", a1[] = "--pid=12", a2[] = "--target=/opt/x=y", a3[] = "--pid=13", a4[] = "--pidx=1";
    char* argv[] = {a0, a4, a1, a2, a3};
    EXPECT_EQ(GetArgValue(5, argv, "pid"), "12");
    EXPECT_EQ(GetArgValue(5, argv, "target"), "/opt/x=y");
    EXPECT_EQ(GetArgValue(5, argv, "exe"), "");

    struct Case {
        const char* text;
        bool ok;
        int32_t pid;
    } cases[] = {{"4242", true, 4242},       {"  77abc", true, 77},        {"2147483647", true, 2147483647},
                 {"0", false, 0},            {"1", false, 0},              {"-5", false, 0},
                 {"2147483648", false, 0},   {"99999999999", false, 0},    {"abc", false, 0},
                 {"", false, 0},             {"+5", false, 0}};
    for (const Case& c : cases) {
        int32_t pid = 0;
        EXPECT_EQ(ParseProcessId(c.text, pid), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(pid, c.pid) << c.text;
        }
    }
}

TEST(PatchkinArgs, ExecutableNameNeverNamesTheHelper) {
    struct Case {
        const char* option;
        bool ok;
        const char* name;
    } cases[] = {{"", true, "nimbrel"},         {"editor2", true, "editor2"}, {"patchkin", false, ""},
                 {"patchkin_old", false, ""},   {"helper", false, ""},        {"../bin/sh", false, ""},
                 {"..", false, ""}};
    for (const Case& c : cases) {
        std::string name;
        EXPECT_EQ(ChooseExecutableName(c.option, "helper", name), c.ok) << c.option;
        if (c.ok) {
            EXPECT_EQ(name, c.name);
        }
    }
}

// Each case pairs an archive name with whether it is accepted and the name it normalizes to. Empty
// and "." parts and doubled slashes are dropped, and backslashes become slashes. A trailing slash
// is kept for a folder entry. ".." is refused only as a whole part, so "a..b/..c" passes. A
// drive-like first part is refused even after "./", while "a/z:" is not. A part carrying the
// staging name is refused wherever it stands, but ".patchkin_stagingx" passes. A 255-character
// part passes and 256 does not, and an embedded NUL is refused.
TEST(EntryNames, UnsafeNamesAreRefused) {
    struct Case {
        std::string name;
        bool ok;
        std::string normalized;
    } cases[] = {
        {"nimbrel", true, "nimbrel"},
        {"app/data/x.bin", true, "app/data/x.bin"},
        {"app/", true, "app/"},
        {"./a//b/./c", true, "a/b/c"},
        {"win\\style\\name.txt", true, "win/style/name.txt"},
        {"a..b/..c", true, "a..b/..c"},
        {"", false, ""},
        {"/etc/passwd", false, ""},
        {"\\abs", false, ""},
        {"C:/x", false, ""},
        {"./z:", false, ""},
        {".//z:/x", false, ""},
        {"a/z:", true, "a/z:"},
        {".patchkin_staging_AbC123/nimbrel", false, ""},
        {"app/.patchkin_staging_x", false, ""},
        {".patchkin_stagingx", true, ".patchkin_stagingx"},
        {"../evil", false, ""},
        {"a/../../evil", false, ""},
        {"a/b/..", false, ""},
        {"..\\evil", false, ""},
        {"./", false, ""},
        {std::string(255, 'n'), true, std::string(255, 'n')},
        {std::string(256, 'n'), false, ""},
        {std::string("a\0b", 3), false, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(NormalizeEntryName(c.name, out), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(out, c.normalized) << c.name;
        }
    }
    // Six parts of 100 characters plus "file" make 606 characters in all: the limit applies to
    // each part, not to the whole name.
    std::string longPath;  // long, but every part within the limits: kept whole
    for (int i = 0; i < 6; ++i) longPath += std::string(100, static_cast<char>('a' + i)) + "/";
    longPath += "file";
    std::string out;
    ASSERT_TRUE(NormalizeEntryName(longPath, out));
    EXPECT_EQ(out, longPath);
}

// The top folder is unwrapped only when every entry lies under it. A loose top-level file,
// differing top folders, or names that share only a text prefix ("app/" against "application/")
// give "", and so does an empty list.
TEST(EntryNames, CommonTopFolderIsUnwrapped) {
    using V = std::vector<std::string>;
    EXPECT_EQ(DetectRootPrefix(V{"app/", "app/editor", "app/data/x.bin"}), "app/");
    EXPECT_EQ(DetectRootPrefix(V{"editor", "data/x.bin"}), "");
    EXPECT_EQ(DetectRootPrefix(V{"app/editor", "readme.txt"}), "");
    EXPECT_EQ(DetectRootPrefix(V{"app/editor", "application/x"}), "");
    EXPECT_EQ(DetectRootPrefix(V{}), "");
}

// The round trip must keep names with spaces, a newline, a literal "%20" and raw control and high
// bytes, a folder mode of -1 next to 0700, and an archive path with a space.
TEST(InstallJournal, KeepsEveryNameAndRefusesWhatLeavesTheFolder) {
    const nimbrel::FileIdentity file{0755, 1234567890123ull, std::string(64, 'a')};
    nimbrel::InstallJournal journal;
    journal.folders = {{"lib", -1}, {"lib/a b", 0700}};
    journal.moves = {{"lib/a b/new\nline%20", true, file}, {std::string("\x01\x7f\xff", 3), false, {}}};
    journal.moves[1].file.sha256 = std::string(64, '0');
    journal.archive = "/tmp/a b/update.zip";
    nimbrel::InstallJournal read;
    const std::string text = nimbrel::EncodeJournal(journal);
    ASSERT_TRUE(nimbrel::DecodeJournal(text, read)) << text;
    ASSERT_EQ(read.moves.size(), 2u);
    EXPECT_EQ(read.moves[0].relative, journal.moves[0].relative);
    EXPECT_TRUE(read.moves[0].replaces);
    EXPECT_EQ(read.moves[0].file, file);
    EXPECT_EQ(read.moves[1].relative, journal.moves[1].relative);
    EXPECT_EQ(read.moves[1].file, journal.moves[1].file);
    ASSERT_EQ(read.folders.size(), 2u);
    EXPECT_EQ(read.folders[1].relative, "lib/a b");
    EXPECT_EQ(read.folders[1].mode, 0700);
    EXPECT_EQ(read.archive, journal.archive);

    // The header is the encoded journal's first line. The header, the one move line in good and
    // "end" make the smallest journal that decodes. Each bad text below breaks one rule: a missing
    // end line, names that climb out, are absolute, hold "//" or carry the staging name, a flag of
    // 2, "%2E%2E" as a folder, a cut escape, a relative or second archive, a line after end, a
    // short line, a bad or uppercase digest, negative numbers, a repeated move, a foreign header,
    // or empty text.
    const std::string header = text.substr(0, text.find('\n') + 1);
    const std::string digest = " " + std::string(64, 'f') + " ";
    const std::string good = "move 1 420 5" + digest + "a\n";
    ASSERT_TRUE(nimbrel::DecodeJournal(header + good + "end\n", read));
    for (const std::string& bad :
         {text.substr(0, text.size() - 4), header + "move 1 420 5" + digest + "../x\nend\n",
          header + "move 1 420 5" + digest + "/etc/x\nend\n", header + "move 1 420 5" + digest + "a//b\nend\n",
          header + "move 2 420 5" + digest + "a\nend\n", header + "folder 1 %2E%2E\nend\n",
          header + "move 1 420 5" + digest + "a%2\nend\n", header + "archive relative.zip\nend\n",
          header + "end\n" + good, header + "move 1 a\nend\n", header + "move 1 420 5 abc a\nend\n",
          header + "move 1 420 5" + std::string(" ") + std::string(64, 'F') + " a\nend\n",
          header + "move 1 -1 5" + digest + "a\nend\n", header + "move 1 420 -5" + digest + "a\nend\n",
          header + good + good + "end\n", header + "folder -1 a\n" + good + "end\n",
          header + "move 1 420 5" + digest + ".patchkin_staging_AbC123/a\nend\n",
          header + "archive /a\narchive /b\nend\n", "nimbrel install journal 1\n" + good + "end\n",
          std::string()})
        EXPECT_FALSE(nimbrel::DecodeJournal(bad, read)) << bad;
}
