#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "core/json_store.h"
#include "core/log.h"
#include "core/store_file.h"
#include "tests/support/in_child.h"
#include "tests/support/temp_dir.h"

using namespace wqz_nimbrel;
using nimbrel_test::TempDir;

namespace {

std::string fileText(const std::string& path) {
    auto bytes = nimbrel_test::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

// What the strict parser refuses for one value is repaired so the rest still reads; what it
// accepts reads unchanged; what is beyond repair, or nested too deep, is refused.
TEST(JsonStore, ParseRepairsOnlyWhatWouldFailTheWholeText) {
    struct Case {
        std::string text;
        bool ok;
        nlohmann::json expected;
    };
    using json = nlohmann::json;
    const Case cases[] = {
        {"[\"a\xff" "b\", \"\xc0\xaf\", \"\xed\xa0\x80\", \"\xf4\x90\x80\x80\", \"\xe2\x82\"]", true,
         json::array({"a\xEF\xBF\xBD" "b", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
                      "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"})},
        {R"(["\udc80", "\ud800x", "\ud800\u0041", "\ud83d\ude00", "\u00e9\"\\"])", true,
         json::array({"\xEF\xBF\xBD", "\xEF\xBF\xBDx", "\xEF\xBF\xBD" "A", "\xF0\x9F\x98\x80", "\xC3\xA9\"\\"})},
        {"[\"tab\there\", \"\x01\"]", true, json::array({"tab\there", "\x01"})},
        {"[1e400, -1e400, 1e-400, 1e308, " + std::string(400, '9') + ", 12]", true,
         json::array({nullptr, nullptr, 0.0, 1e308, nullptr, 12})},
        {"{\"k\": \"\xe2\x82\xac\"}", true, json{{"k", "\xE2\x82\xAC"}}},
        {"\xEF\xBB\xBF{}", true, json::object()},
        {nested(kMaxJsonStoreDepth), true, json::parse(nested(kMaxJsonStoreDepth))},
        {"[\"" + nested(kMaxJsonStoreDepth + 1) + "\"]", true, json::array({nested(kMaxJsonStoreDepth + 1)})},
        {nested(kMaxJsonStoreDepth + 1), false, nullptr},
        {std::string(5000000, '['), false, nullptr},
        {"{\"a\": 1,}", false, nullptr},
        {"[\"\\x\"]", false, nullptr},
        {"[\"open", false, nullptr},
        {"{} // note", false, nullptr},
        // The parser alone would stop at a NUL byte and read the text before it as whole.
        {std::string("{}\0{\"a\": 1}", 11), false, nullptr},
        {std::string("[\"a\0b\"] \r\n\t", 11), true, json::array({std::string("a\0b", 3)})},
        {"", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        json root = "untouched";
        EXPECT_EQ(ParseJsonStoreText(c.text, root), c.ok);
        EXPECT_EQ(root, c.ok ? c.expected : json("untouched"));
    }
}

// Only regular files are read, never blocking on a FIFO, and only up to the limit.
TEST(JsonStore, ReadsOnlyRegularFilesUpToTheLimit) {
    TempDir dir;
    std::string text;
    const std::string file = dir.file("f.json");
    ASSERT_TRUE(nimbrel_test::writeFile(file, std::string(100, 'x')));
    EXPECT_EQ(readStoreFile(file, 100, text), StoreFileRead::Read);
    EXPECT_EQ(text, std::string(100, 'x'));
    EXPECT_EQ(readStoreFile(file, 99, text), StoreFileRead::TooLarge);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(readStoreFile(dir.file("missing"), 100, text), StoreFileRead::Missing);
    EXPECT_EQ(readStoreFile(dir.file("missing/below"), 100, text), StoreFileRead::Missing);
    EXPECT_EQ(readStoreFile(dir.path(), 100, text), StoreFileRead::NotRegular);
    EXPECT_EQ(readStoreFile("", 100, text), StoreFileRead::Missing);
    EXPECT_TRUE(opensAsRegularFile(file));
    EXPECT_FALSE(opensAsRegularFile(dir.path()));

    const std::string fifo = dir.file("fifo.json");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int rc = nimbrel_test::inChild([&] {
        alarm(10);  // a blocked open ends the child instead of the test
        std::string out;
        return readStoreFile(fifo, 100, out) == StoreFileRead::NotRegular && !opensAsRegularFile(fifo) ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
}

// The unreadable file a save replaces is kept as ".bak"; a symbolic link stays a link, its
// target gets the new content and the backup keeps the old one.
TEST(JsonStore, WriteKeepsAnUnreadableFileBesideThroughALink) {
    TempDir dir;
    std::vector<std::string> log;
    nimbrel::SetLogCallback([&](const std::string& line) { log.push_back(line); });
    const std::string target = dir.file("real.json"), link = dir.file("store.json");
    ASSERT_TRUE(nimbrel_test::writeFile(target, std::string("{broken")));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(nimbrel_test::writeFile(link + ".bak", std::string("older backup")));
    EXPECT_TRUE(WriteJsonStore(link, nlohmann::json{{"a", 1}}, true, "[Test]"));
    nimbrel::SetLogCallback(nullptr);
    EXPECT_EQ(fileText(link + ".bak"), "{broken");
    EXPECT_EQ(fileText(target), "{\n  \"a\": 1\n}\n");
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("[Test] ", 0), 0u) << log[0];

    // A backup that cannot be made (a folder in its place) means nothing is replaced.
    const std::string other = dir.file("other.json");
    ASSERT_TRUE(nimbrel_test::writeFile(other, std::string("[")));
    ASSERT_EQ(mkdir((other + ".bak").c_str(), 0700), 0);
    EXPECT_FALSE(WriteJsonStore(other, nlohmann::json::object(), false, "[Test]"));
    EXPECT_EQ(fileText(other), "[");
}
