/*
 * Tests SchemaHistory, which keeps file paths most recent first, each with its own
 * most-recent-first list of schema paths, capped at 100 files and 10 schemas. Save writes
 * pretty-printed JSON to schema_history.json in the folder given to the constructor. Load replaces
 * the list with the usable entries it finds there and leaves the list as it was when the text is
 * malformed or unreadable.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "core/schema_history.h"
#include "core/text_convert.h"
#include "tests/support/temp_dir.h"

using namespace wqz_nimbrel;
using nimbrel_test::TempDir;

namespace {

using Schemas = std::vector<std::string>;

std::string fileText(const std::string& path) {
    auto bytes = nimbrel_test::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(SchemaHistory, MostRecentFirstWithinLimits) {
    SchemaHistory history(L"");
    // Adding "/a" then "/b" gives ["/b", "/a"]; adding "/a" again moves it to the front rather
    // than repeating it.
    history.AddSchema("/f", "/a.json");
    history.AddSchema("/f", "/b.json");
    EXPECT_EQ(history.GetEntries().at(0).schemas, (Schemas{"/b.json", "/a.json"}));
    history.AddSchema("/f", "/a.json");
    EXPECT_EQ(history.GetEntries().at(0).schemas, (Schemas{"/a.json", "/b.json"}));
    history.AddSchema("/F", "/a.json");  // paths compare exactly
    EXPECT_EQ(history.GetEntries().size(), 2u);
    EXPECT_EQ(history.GetEntries()[0].path, "/F");

    // Eleven schemas "/s0" to "/s10" against a cap of 10: "/s0", the oldest, is dropped, leaving
    // "/s10" first and "/s1" last.
    for (int i = 0; i < 11; ++i) history.AddSchema("/g", "/s" + std::to_string(i));
    const auto& g = history.GetEntries().at(0);
    ASSERT_EQ(g.schemas.size(), 10u);
    EXPECT_EQ(g.schemas.front(), "/s10");
    EXPECT_EQ(g.schemas.back(), "/s1");

    SchemaHistory many(L"");
    // With 101 files "/file0" falls out, so the list runs from "/file100" down to "/file1".
    for (int i = 0; i < 101; ++i) many.AddSchema("/file" + std::to_string(i), "/s");
    ASSERT_EQ(many.GetEntries().size(), 100u);
    EXPECT_EQ(many.GetEntries().front().path, "/file100");
    EXPECT_EQ(many.GetEntries().back().path, "/file1");  // the least recently used is dropped
    // Using a file again moves it to the front.
    many.AddSchema("/file1", "/t");
    EXPECT_EQ(many.GetEntries().front().path, "/file1");
    EXPECT_EQ(many.GetEntries().front().schemas, (Schemas{"/t", "/s"}));
    // Moving "/file1" to the front leaves "/file2" as the least recent.
    EXPECT_EQ(many.GetEntries().back().path, "/file2");
}

TEST(SchemaHistory, SaveAndLoad) {
    TempDir dir;
    const std::string path = dir.file("schema_history.json");
    SchemaHistory history(s2ws(dir.path()));
    EXPECT_EQ(history.GetFilePath(), s2ws(path));
    EXPECT_FALSE(history.Load());  // no file yet
    history.AddSchema("/x/a.bin", "/s/one.json");
    history.AddSchema("/x/a.bin", "/s/two.json");
    history.AddSchema("/x/b.bin", "/s/one.json");
    ASSERT_TRUE(history.Save());
    // The file added last comes first, indented two spaces, with no newline after the closing
    // brace.
    EXPECT_EQ(fileText(path),
              "{\n"
              "  \"files\": [\n"
              "    {\n"
              "      \"path\": \"/x/b.bin\",\n"
              "      \"schemas\": [\n"
              "        \"/s/one.json\"\n"
              "      ]\n"
              "    },\n"
              "    {\n"
              "      \"path\": \"/x/a.bin\",\n"
              "      \"schemas\": [\n"
              "        \"/s/two.json\",\n"
              "        \"/s/one.json\"\n"
              "      ]\n"
              "    }\n"
              "  ]\n"
              "}");
    SchemaHistory loaded(s2ws(dir.path()));
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(loaded.GetEntries().size(), 2u);
    // Load keeps the saved order, so the older file is still second.
    EXPECT_EQ(loaded.GetEntries()[1].path, "/x/a.bin");
    EXPECT_EQ(loaded.GetEntries()[1].schemas, (Schemas{"/s/two.json", "/s/one.json"}));
}

TEST(SchemaHistory, LoadKeepsWhatItCanUse) {
    TempDir dir;
    const std::string path = dir.file("schema_history.json");
    struct Case {
        std::string text;
        bool ok;
        size_t entries;
    } cases[] = {
        {R"({"files": [{"path": "/a", "schemas": []}, {"path": "/b", "schemas": [1, "/s", null]}]})", true, 1},
        {R"({"files": [{"path": 5, "schemas": ["/s"]}, {"schemas": ["/s"]}, {"path": "/c"}, 7, {"path": "/d", "schemas": "/s"}]})",
         true, 0},
        {R"([{"path": "/a", "schemas": ["/s"]}])", true, 0},
        {R"({"files": {"path": "/a"}})", true, 0},
        {R"({"files": [)", false, 1},  // malformed: entries unchanged
        {"", false, 1},
    };
    // Each case first adds "/before", so the count shows whether Load replaced the list. An entry
    // needs a string path and a schema array with a usable string in it: "/b" survives its
    // non-string schemas, "/a" with none does not. Text that parses but has the wrong shape gives
    // true and zero entries; malformed or empty text gives false and keeps "/before".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(nimbrel_test::writeFile(path, c.text));
        SchemaHistory history(s2ws(dir.path()));
        history.AddSchema("/before", "/s");
        EXPECT_EQ(history.Load(), c.ok);
        EXPECT_EQ(history.GetEntries().size(), c.entries);
    }

    // 150 entries load whole; the next AddSchema cuts the list to 100.
    std::string text = R"({"files": [)";
    for (int i = 0; i < 150; ++i) {
        text += (i ? "," : "") + std::string(R"({"path": "/f)") + std::to_string(i) + R"(", "schemas": ["/s"]})";
    }
    ASSERT_TRUE(nimbrel_test::writeFile(path, text + "]}"));
    SchemaHistory history(s2ws(dir.path()));
    ASSERT_TRUE(history.Load());
    EXPECT_EQ(history.GetEntries().size(), 150u);
    // Load does not apply the cap: "/new" plus "/f0" to "/f98" makes 100, so "/f99" onward are
    // dropped and "/f98" ends the list.
    history.AddSchema("/new", "/s");
    EXPECT_EQ(history.GetEntries().size(), 100u);
    EXPECT_EQ(history.GetEntries().back().path, "/f98");
}

TEST(SchemaHistory, SaveFailuresAndOddPaths) {
    TempDir dir;
    // A path that is not valid UTF-8 never makes saving fail, now or later.
    SchemaHistory history(s2ws(dir.path()));
    history.AddSchema("/x/\xff\xfe.bin", "/s/a.json");
    ASSERT_TRUE(history.Save());
    history.AddSchema("/x/ok.bin", "/s/a.json");
    // The second save proves the stored bad path does not make later saves fail.
    ASSERT_TRUE(history.Save());
    SchemaHistory loaded(s2ws(dir.path()));
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(loaded.GetEntries().size(), 2u);
    // Each invalid byte comes back as the three-byte replacement sequence; index 1 because
    // "/x/ok.bin" was added later.
    EXPECT_EQ(loaded.GetEntries()[1].path, "/x/\xEF\xBF\xBD\xEF\xBF\xBD.bin");

    // A data folder with characters outside ASCII works like any other.
    ASSERT_EQ(mkdir(dir.file("d\xC3\xA4ta").c_str(), 0700), 0);
    SchemaHistory wide(s2ws(dir.file("d\xC3\xA4ta")));
    wide.AddSchema("/a", "/b");
    ASSERT_TRUE(wide.Save());
    EXPECT_EQ(access(dir.file("d\xC3\xA4ta/schema_history.json").c_str(), F_OK), 0);

    // A missing folder or a folder in the file's place fail; the old file stays intact.
    SchemaHistory missing(s2ws(dir.file("nosuch")));
    missing.AddSchema("/a", "/b");
    EXPECT_FALSE(missing.Save());
    ASSERT_EQ(mkdir(dir.file("blocked").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("blocked/schema_history.json").c_str(), 0700), 0);
    SchemaHistory blocked(s2ws(dir.file("blocked")));
    // A folder where the file should be makes both writing and reading fail.
    EXPECT_FALSE(blocked.Save());
    EXPECT_FALSE(blocked.Load());

    // Without a data folder nothing is read or written.
    SchemaHistory none(L"");
    none.AddSchema("/a", "/b");
    EXPECT_FALSE(none.Save());
    EXPECT_FALSE(none.Load());
    EXPECT_EQ(none.GetEntries().size(), 1u);
    // The data folder is empty here, so this checks that no file ends up at the filesystem root.
    EXPECT_NE(access("/schema_history.json", F_OK), 0);
}

// A path holding a NUL byte names another file than it seems to: it is skipped with one log line.
TEST(SchemaHistory, LoadSkipsPathsWithNul) {
    TempDir dir;
    std::vector<std::string> log;
    // The callback captures a local vector, so it is cleared before the vector can go out of
    // scope.
    nimbrel::SetLogCallback([&](const std::string& line) { log.push_back(line); });
    ASSERT_TRUE(nimbrel_test::writeFile(dir.file("schema_history.json"),
        R"({"files": [{"path": "/a\u0000b", "schemas": ["/s"]}, {"path": "/c", "schemas": ["/t\u0000", "/u"]}]})"));
    SchemaHistory history(s2ws(dir.path()));
    EXPECT_TRUE(history.Load());
    nimbrel::SetLogCallback(nullptr);
    ASSERT_EQ(history.GetEntries().size(), 1u);
    EXPECT_EQ(history.GetEntries()[0].path, "/c");
    // The entry whose path holds a NUL is dropped whole, while in "/c" only the NUL-holding schema
    // goes and "/u" stays.
    EXPECT_EQ(history.GetEntries()[0].schemas, Schemas({"/u"}));
    // Both skipped strings together produce a single log line.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("[SchemaHistory] ", 0), 0u) << log[0];
}
