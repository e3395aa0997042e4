/*
 * Tests for the settings store. ApplySettingsJson is checked key by key against the defaults.
 * LoadSettingsFile is checked layering a shipped file and then a user file. SaveUserSetting is
 * checked rewriting one key of settings_user.json while keeping the others: it backs up a file it
 * cannot read as ".bak", refuses a file that is not an object, and leaves the old file whole when
 * a write fails. Most checks compare whole AppSettings values with ==, so a setting that changes
 * when it should not also fails the case. The failing-write test forks a child under a file size
 * limit, so the limit never reaches the test runner.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "app/settings/settings_store.h"
#include "core/log.h"
#include "tests/support/temp_dir.h"

using namespace wqz_nimbrel;
using nimbrel_test::TempDir;
using nimbrel_test::writeFile;

namespace {

// Used where the exact bytes matter: key order, indentation and the trailing newline of a save.
std::string ReadText(const std::string& path) {
    auto bytes = nimbrel_test::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The text must be valid JSON, because nlohmann::json::parse throws otherwise. It must also be an
// object or null, since the call is expected to return true; every case starts from fresh
// defaults.
AppSettings Applied(const std::string& text) {
    AppSettings s;
    EXPECT_TRUE(ApplySettingsJson(nlohmann::json::parse(text), s)) << text;
    return s;
}

}  // namespace

TEST(Settings, ValueRules) {
    // An empty expect lambda means the value is rejected and the default stays. For example,
    // fontSize 12.0 is refused because it is not an integer, and 256 is refused because it would
    // wrap to 0.
    struct Case {
        const char* json;
        std::function<void(AppSettings&)> expect;  // applied to the defaults
    };
    // uiScale is clamped rather than refused: 5 becomes 3.0 and 0.1 becomes 0.5. Key names are
    // case-sensitive, so "FontSize" changes nothing. memoryLoadThreshold takes the whole uint64_t
    // range but no negative or fractional number.
    const Case cases[] = {
        {R"({"fontSize": 12})", [](AppSettings& s) { s.fontSize = 12; }},
        {R"({"fontSize": 12.0})", [](AppSettings&) {}},
        {R"({"fontSize": 0})", [](AppSettings&) {}},
        {R"({"fontSize": -3})", [](AppSettings&) {}},
        {R"({"fontSize": 256})", [](AppSettings&) {}},  // would wrap to 0
        {R"({"fontSize": 4294967301})", [](AppSettings&) {}},
        {R"({"fontEditorSize": 255})", [](AppSettings& s) { s.fontEditorSize = 255; }},
        {R"({"highlightMatches": 300})", [](AppSettings&) {}},  // would wrap to 44
        {R"({"highlightMatches": 0})", [](AppSettings& s) { s.highlightMatches = 0; }},
        {R"({"maxSearchThreads": 8})", [](AppSettings& s) { s.maxSearchThreads = 8; }},
        {R"({"maxSearchThreads": "8"})", [](AppSettings&) {}},
        {R"({"uiScale": 5})", [](AppSettings& s) { s.uiScale = 3.0; }},
        {R"({"uiScale": 0.1})", [](AppSettings& s) { s.uiScale = 0.5; }},
        {R"({"uiScale": 2})", [](AppSettings& s) { s.uiScale = 2.0; }},
        {R"({"uiScale": 1.25})", [](AppSettings& s) { s.uiScale = 1.25; }},
        {R"({"fontName": ""})", [](AppSettings&) {}},
        {R"({"fontName": "DejaVu Sans", "fontEditorName": "Mono"})",
         [](AppSettings& s) {
             s.fontName = L"DejaVu Sans";
             s.fontEditorName = L"Mono";
         }},
        {R"({"theme": ""})", [](AppSettings& s) { s.theme = L""; }},
        {R"({"theme": "th\u00e9me.json"})", [](AppSettings& s) { s.theme = L"th\u00e9me.json"; }},
        {R"({"updateBranch": ""})", [](AppSettings&) {}},
        {R"({"updateBranch": "beta"})", [](AppSettings& s) { s.updateBranch = "beta"; }},
        {R"({"memoryLoadThreshold": -1})", [](AppSettings&) {}},
        {R"({"memoryLoadThreshold": 1.5})", [](AppSettings&) {}},
        {R"({"memoryLoadThreshold": 0})", [](AppSettings& s) { s.memoryLoadThreshold = 0; }},
        {R"({"memoryLoadThreshold": 18446744073709551615})",
         [](AppSettings& s) { s.memoryLoadThreshold = std::numeric_limits<uint64_t>::max(); }},
        {R"({"highlightZeroBytes": "yes", "enableAnimations": 0})", [](AppSettings&) {}},
        {R"({"highlightZeroBytes": false, "enableAnimations": false})",
         [](AppSettings& s) {
             s.highlightZeroBytes = false;
             s.enableAnimations = false;
         }},
        {R"({"x": 1, "FontSize": 20})", [](AppSettings&) {}},
        {"null", [](AppSettings&) {}},
    };
    // A new default AppSettings for each case keeps one case's changes out of the next.
    for (const Case& c : cases) {
        AppSettings expected;
        c.expect(expected);
        EXPECT_TRUE(Applied(c.json) == expected) << c.json;
    }

    // An array or a bare string is not a settings object. It returns false and leaves every field
    // as it was: fontSize stays 20.
    AppSettings s;
    s.fontSize = 20;
    EXPECT_FALSE(ApplySettingsJson(nlohmann::json::parse("[1, 2]"), s));
    EXPECT_FALSE(ApplySettingsJson(nlohmann::json::parse("\"text\""), s));
    EXPECT_EQ(s.fontSize, 20);
}

TEST(Settings, DefaultsThenUserOverrides) {
    TempDir dir;
    const std::string shipped = dir.file("settings.json"), user = dir.file("settings_user.json");
    ASSERT_TRUE(writeFile(shipped, std::string(R"({"fontSize": 11, "theme": "theme_light.json", "uiScale": 1.5})")));
    ASSERT_TRUE(writeFile(user, std::string(R"({"theme": "mine.json"})")));

    // Passing true as the last argument resets to the defaults first, so the 7 left here must be
    // gone. The user file passes false, which keeps the shipped 11 and 1.5 while its theme
    // replaces the shipped one.
    AppSettings s;
    s.maxSearchThreads = 7;  // reset clears what an earlier load left
    EXPECT_TRUE(LoadSettingsFile(shipped, s, true));
    EXPECT_TRUE(LoadSettingsFile(user, s, false));
    AppSettings expected;
    expected.fontSize = 11;
    expected.uiScale = 1.5;
    expected.theme = L"mine.json";
    EXPECT_TRUE(s == expected);

    // A missing, unparsable or non-object file fails and keeps what is there.
    const std::string broken = dir.file("broken.json");
    // The three texts are a truncated object, an array, and a string holding a byte that is not
    // UTF-8.
    for (const char* text : {"{\"fontSize\": 14,", "[]", "\"\xff\""}) {
        ASSERT_TRUE(writeFile(broken, std::string(text)));
        EXPECT_FALSE(LoadSettingsFile(broken, s, false)) << text;
        EXPECT_TRUE(s == expected) << text;
    }
    EXPECT_FALSE(LoadSettingsFile(dir.file("missing.json"), s, false));
    // An empty path fails, yet with reset set it still leaves s at the defaults, as the next line
    // checks.
    EXPECT_FALSE(LoadSettingsFile("", s, true));
    EXPECT_TRUE(s == AppSettings{});
}

TEST(Settings, SaveKeepsOtherKeysInOrder) {
    TempDir dir;
    const std::string user = dir.file("settings_user.json");
    ASSERT_TRUE(writeFile(user, std::string(R"({"x": [1], "theme": "a.json"})")));
    EXPECT_TRUE(SaveUserSetting(dir.path(), "uiScale", 1.25));
    // The saved object is written with sorted keys, two-space indentation and a final newline. The
    // unknown key "x" and its array survive the rewrite.
    EXPECT_EQ(ReadText(user), "{\n  \"theme\": \"a.json\",\n  \"uiScale\": 1.25,\n  \"x\": [\n    1\n  ]\n}\n");
    EXPECT_TRUE(SaveUserSetting(dir.path(), "theme", "b.json"));
    EXPECT_EQ(nlohmann::json::parse(ReadText(user))["theme"], "b.json");

    // No file yet, or a null one: a new object with the one key.
    TempDir fresh;
    EXPECT_TRUE(SaveUserSetting(fresh.path(), "theme", "t.json"));
    EXPECT_EQ(ReadText(fresh.file("settings_user.json")), "{\n  \"theme\": \"t.json\"\n}\n");
    // Exactly one entry in the folder shows that the save leaves no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fresh.path()), {}), 1);  // no stray temporary
}

TEST(Settings, SaveKeepsAnUnparsableFileAsBackup) {
    TempDir dir;
    const std::string user = dir.file("settings_user.json");
    const std::string broken = "{\"theme\": \"a.json\", oops";
    ASSERT_TRUE(writeFile(user, broken));
    // The save succeeds even though the old text cannot be parsed. The old bytes go to ".bak"
    // unchanged, and the new file holds only the key just written.
    EXPECT_TRUE(SaveUserSetting(dir.path(), "uiScale", 2.0));
    EXPECT_EQ(ReadText(dir.file("settings_user.json.bak")), broken);
    EXPECT_EQ(ReadText(user), "{\n  \"uiScale\": 2.0\n}\n");
}

TEST(Settings, SaveRefusesWhatItCannotKeep) {
    TempDir dir;
    // An empty folder path and a folder that does not exist both fail without creating anything.
    EXPECT_FALSE(SaveUserSetting("", "theme", "t.json"));
    EXPECT_FALSE(SaveUserSetting(dir.file("missing"), "theme", "t.json"));

    // A file that is not an object stays as it is.
    const std::string user = dir.file("settings_user.json");
    ASSERT_TRUE(writeFile(user, std::string("[1]")));
    EXPECT_FALSE(SaveUserSetting(dir.path(), "theme", "t.json"));
    EXPECT_EQ(ReadText(user), "[1]");

    // Something that is there but cannot be read is not replaced.
    TempDir other;
    // A directory in the file's place cannot be read as a file, so the save refuses it and leaves
    // the directory as it is.
    std::filesystem::create_directory(other.file("settings_user.json"));
    EXPECT_FALSE(SaveUserSetting(other.path(), "theme", "t.json"));
    EXPECT_TRUE(std::filesystem::is_directory(other.file("settings_user.json")));
}

TEST(Settings, FailedWriteLeavesTheOldFile) {
    TempDir dir;
    const std::string user = dir.file("settings_user.json");
    const std::string old = R"({"theme":"a"})";
    ASSERT_TRUE(writeFile(user, old));
    // The file size limit makes the write fail half-way, as a full disk would.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // With SIGXFSZ ignored, writing past the limit returns an error instead of killing the
        // child. The 200-character font name makes the new file larger than the 16-byte limit.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool saved = SaveUserSetting(dir.path(), "fontName", std::string(200, 'f'));
        // The exit code carries the result to the parent: 0 means the save correctly reported
        // failure.
        _exit(saved ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a failed write must report failure";
    EXPECT_EQ(ReadText(user), old);
}

// A file read whole at start is refused past a size or nesting limit, with one log line, before
// it can cost seconds and hundreds of megabytes; a save keeps it as the backup.
TEST(Settings, OversizedOrDeepFilesAreRefused) {
    TempDir dir;
    const std::string user = dir.file("settings_user.json");
    // 5u << 20 is 5 MiB of padding, which is past the size limit. Three hundred nested arrays are
    // past the nesting limit, while the 200 at the end of the test load fine.
    const std::string tooLarge = "{\"fontSize\": 12, \"pad\": \"" + std::string(5u << 20, ' ') + "\"}";
    const std::string tooDeep = "{\"fontSize\": 12, \"x\": " + std::string(300, '[') + std::string(300, ']') + "}";
    for (const std::string& text : {tooLarge, tooDeep}) {
        std::vector<std::string> log;
        // The callback captures the local vector by reference. It is cleared before the
        // assertions, so no later log line reaches a vector that has gone out of scope.
        nimbrel::SetLogCallback([&](const std::string& line) { log.push_back(line); });
        ASSERT_TRUE(writeFile(user, text));
        AppSettings s;
        EXPECT_FALSE(LoadSettingsFile(user, s, true));
        EXPECT_TRUE(s == AppSettings{});
        nimbrel::SetLogCallback(nullptr);
        ASSERT_EQ(log.size(), 1u);
        // rfind with position 0 only matches at the start, so this checks that the line begins
        // with "[Settings] ".
        EXPECT_EQ(log[0].rfind("[Settings] ", 0), 0u) << log[0];

        EXPECT_TRUE(SaveUserSetting(dir.path(), "uiScale", 2.0));
        EXPECT_TRUE(ReadText(dir.file("settings_user.json.bak")) == text);
        EXPECT_EQ(ReadText(user), "{\n  \"uiScale\": 2.0\n}\n");
    }
    // Nesting up to the limit is fine.
    ASSERT_TRUE(writeFile(user, "{\"fontSize\": 12, \"x\": " + std::string(200, '[') + std::string(200, ']') + "}"));
    AppSettings s;
    EXPECT_TRUE(LoadSettingsFile(user, s, true));
    EXPECT_EQ(s.fontSize, 12);
}

// A string holding a NUL byte would name another font or theme than it seems to: ignored.
TEST(Settings, StringsWithNulAreIgnored) {
    // Each of the three strings holds a NUL byte, so all three are ignored and the result equals
    // the defaults.
    AppSettings s = Applied(R"({"theme": "a.json\u0000b", "fontName": "Mono\u0000", "updateBranch": "\u0000"})");
    EXPECT_TRUE(s == AppSettings{});
}
