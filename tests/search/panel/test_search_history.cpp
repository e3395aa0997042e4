/*
 * Tests SearchHistory, a newest-first list of past queries stored as "search_history.json" in a
 * given folder. AddSearch decides order, replacement and the cap, Save writes a fixed JSON layout,
 * and Load rebuilds the list from such a file while dropping entries it cannot use. Further tests
 * cover the mode and form names in the JSON, saves that fail and must leave the previous file
 * alone, and text or encodings holding bytes that are not UTF-8 or a NUL.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text_convert.h"
#include "search/panel/search_history.h"
#include "tests/support/in_child.h"
#include "tests/support/temp_dir.h"

using namespace wqz_nimbrel;
using nimbrel_test::inChild;
using nimbrel_test::TempDir;

namespace {

// Defaults to case-insensitive, UTF-8 and All, so most calls only name the text and mode.
SearchQuery query(const std::wstring& text, SearchType type, bool caseInsensitive = true,
                  const std::string& encoding = "UTF-8", NormForm form = NormForm::All) {
    SearchQuery q;
    q.text = text;
    q.type = type;
    q.caseInsensitive = caseInsensitive;
    q.encoding = encoding;
    q.normForm = form;
    return q;
}

// Joins the list into one string of each text followed by "t" for text mode or "h" for any other
// mode, plus a space. For example, a hex "FF 00" then becomes "FF 00h ", so order and modes are
// checked in one comparison.
std::wstring texts(const SearchHistory& history) {
    std::wstring out;
    for (const SearchQuery& q : history.GetSearches()) out += q.text + (q.type == SearchType::Text ? L"t " : L"h ");
    return out;
}

// Reads the saved file as raw bytes so it can be compared exactly with the expected JSON.
std::string fileText(const std::string& path) {
    auto bytes = nimbrel_test::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// AddSearch returns whether the list changed. An entry counts as a repeat only when text, mode and
// every option are equal.
TEST(SearchHistory, AddKeepsNewestFirstWithoutRepeats) {
    SearchHistory history(L"");
    EXPECT_TRUE(history.AddSearch(query(L"FF 00", SearchType::Hex)));
    EXPECT_FALSE(history.AddSearch(query(L"FF 00", SearchType::Hex)));  // same options: no change
    EXPECT_TRUE(history.AddSearch(query(L"abc", SearchType::Text)));
    EXPECT_TRUE(history.AddSearch(query(L"FF 00", SearchType::Text)));  // other mode: its own entry
    EXPECT_EQ(texts(history), L"FF 00t abct FF 00h ");
    // An older search repeated with another option moves to the front with the new option.
    EXPECT_TRUE(history.AddSearch(query(L"abc", SearchType::Text, false)));
    // Re-adding "abc" with another case option replaced its old entry and moved it to the front:
    // there are still three entries, not four.
    EXPECT_EQ(texts(history), L"abct FF 00t FF 00h ");
    EXPECT_FALSE(history.GetSearches()[0].caseInsensitive);
    // Each option of the newest entry counts; the text compares case-sensitively.
    EXPECT_TRUE(history.AddSearch(query(L"abc", SearchType::Text, false, "UTF-16LE")));
    EXPECT_TRUE(history.AddSearch(query(L"abc", SearchType::Text, false, "UTF-16LE", NormForm::NFD)));
    EXPECT_TRUE(history.AddSearch(query(L"ABC", SearchType::Text, false, "UTF-16LE", NormForm::NFD)));
    // The two UTF-16LE additions of "abc" each replaced the front entry, so only one "abc"
    // remains, behind the new "ABC".
    EXPECT_EQ(texts(history), L"ABCt abct FF 00t FF 00h ");

    // The cap is 100: adding "0" through "100" pushes out "0", leaving "100" at the front and "1"
    // at the back.
    SearchHistory many(L"");
    for (int i = 0; i < 101; ++i) many.AddSearch(query(std::to_wstring(i), SearchType::Text));
    ASSERT_EQ(many.GetSearches().size(), 100u);
    EXPECT_EQ(many.GetSearches().front().text, L"100");
    EXPECT_EQ(many.GetSearches().back().text, L"1");  // the oldest dropped
}

// Saving an empty history still writes a file with an empty list. Entries come out newest first,
// with keys in alphabetical order, two-space indentation, the text as UTF-8, Exact written as
// "none", and no newline after the closing brace.
TEST(SearchHistory, SaveWritesTheFormatAndLoadReadsItBack) {
    TempDir dir;
    const std::string path = dir.file("search_history.json");
    SearchHistory history(s2ws(dir.path()));
    // The file path is the folder given to the constructor joined with "search_history.json".
    EXPECT_EQ(history.GetFilePath(), s2ws(path));
    ASSERT_TRUE(history.Save());
    EXPECT_EQ(fileText(path), "{\n  \"searches\": []\n}");

    history.AddSearch(query(L"4D 5A", SearchType::Hex, true, "UTF-8", NormForm::Exact));
    history.AddSearch(query(L"gr\u00fc\u00df", SearchType::Text, false, "windows-1252", NormForm::NFKD));
    ASSERT_TRUE(history.Save());
    EXPECT_EQ(fileText(path),
              "{\n"
              "  \"searches\": [\n"
              "    {\n"
              "      \"caseInsensitive\": false,\n"
              "      \"encoding\": \"windows-1252\",\n"
              "      \"mode\": \"text\",\n"
              "      \"normForm\": \"nfkd\",\n"
              "      \"query\": \"gr\xC3\xBC\xC3\x9F\"\n"
              "    },\n"
              "    {\n"
              "      \"caseInsensitive\": true,\n"
              "      \"encoding\": \"UTF-8\",\n"
              "      \"mode\": \"hex\",\n"
              "      \"normForm\": \"none\",\n"
              "      \"query\": \"4D 5A\"\n"
              "    }\n"
              "  ]\n"
              "}");
    // A new history on the same folder reads both entries back with all their options. Index 1 is
    // the hex entry, whose "none" reads back as Exact.
    SearchHistory loaded(s2ws(dir.path()));
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(loaded.GetSearches().size(), 2u);
    const SearchQuery& q = loaded.GetSearches()[0];
    EXPECT_EQ(q.text, L"gr\u00fc\u00df");
    EXPECT_EQ(q.type, SearchType::Text);
    EXPECT_FALSE(q.caseInsensitive);
    EXPECT_EQ(q.encoding, "windows-1252");
    EXPECT_EQ(q.normForm, NormForm::NFKD);
    EXPECT_EQ(loaded.GetSearches()[1].normForm, NormForm::Exact);
}

// Each form maps to a lower-case name and back again. Unknown values fall back: an unknown form
// writes "none", an unknown mode writes "hex", a name in capitals reads as Exact, and any mode
// name other than exactly "text" reads as Hex.
TEST(SearchHistory, JsonTextsOfModeAndForm) {
    struct Case {
        NormForm form;
        const char* text;
    } forms[] = {{NormForm::Exact, "none"}, {NormForm::NFC, "nfc"},   {NormForm::NFD, "nfd"},
                 {NormForm::NFKC, "nfkc"},  {NormForm::NFKD, "nfkd"}, {NormForm::All, "all"}};
    for (const auto& c : forms) {
        EXPECT_EQ(NormFormToJson(c.form), c.text);
        EXPECT_EQ(NormFormFromJson(c.text), c.form);
    }
    EXPECT_EQ(NormFormToJson(static_cast<NormForm>(9)), "none");
    EXPECT_EQ(NormFormFromJson("NFC"), NormForm::Exact);
    EXPECT_EQ(SearchTypeToJson(static_cast<SearchType>(7)), "hex");
    EXPECT_EQ(SearchTypeFromJson("TEXT"), SearchType::Hex);
    EXPECT_EQ(SearchTypeFromJson("text"), SearchType::Text);
}

// Each case writes a file, starts a history holding "before" and loads. Any valid JSON returns
// true and replaces the list with the usable entries, even when there are none. Only text that is
// not JSON returns false and keeps "before".
TEST(SearchHistory, LoadKeepsWhatItCanUse) {
    TempDir dir;
    const std::string path = dir.file("search_history.json");
    struct Case {
        std::string text;
        bool ok;
        std::wstring entries;  // texts and modes after the load
    } cases[] = {
        {R"({"searches": [{"query": ""}, {"mode": "text"}, {"query": 5}, 7, {"query": "a"}]})", true, L"ah "},
        {R"({"searches": [{"query": "a", "mode": "TEXT", "normForm": "NFC"}]})", true, L"ah "},
        {R"({"searches": [{"query": "b", "mode": "text", "caseInsensitive": "no", "encoding": 3, "normForm": 2}]})",
         true, L"bt "},
        {R"({})", true, L""},
        {R"([{"query": "a"}])", true, L""},
        {R"({"searches": {"query": "a"}})", true, L""},
        {R"({"searches": [)", false, L"beforet "},  // not JSON: the list stays
        {"", false, L"beforet "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(nimbrel_test::writeFile(path, c.text));
        SearchHistory history(s2ws(dir.path()));
        history.AddSearch(query(L"before", SearchType::Text));
        // For example, in the first case the empty query, the missing query, the numeric query and
        // the bare 7 are all skipped. That leaves only "a", read as hex because it has no mode.
        EXPECT_EQ(history.Load(), c.ok);
        EXPECT_EQ(texts(history), c.entries);
    }
    // Keys of the wrong type keep their defaults; capitals read as hex and as Exact.
    ASSERT_TRUE(nimbrel_test::writeFile(
        path, R"({"searches": [{"query": "b", "caseInsensitive": "no", "encoding": 3, "normForm": 2},
                               {"query": "c", "normForm": "NFC"}]})"));
    SearchHistory history(s2ws(dir.path()));
    ASSERT_TRUE(history.Load());
    ASSERT_EQ(history.GetSearches().size(), 2u);
    // The defaults for an entry that fails to give an option are therefore case-insensitive, UTF-8
    // and All.
    EXPECT_TRUE(history.GetSearches()[0].caseInsensitive);
    EXPECT_EQ(history.GetSearches()[0].encoding, "UTF-8");
    EXPECT_EQ(history.GetSearches()[0].normForm, NormForm::All);
    EXPECT_EQ(history.GetSearches()[1].normForm, NormForm::Exact);

    // 150 entries load whole; the next addition keeps the newest 100.
    std::string text = R"({"searches": [)";
    // Writes q0 through q149, with a comma before every entry except the first.
    for (int i = 0; i < 150; ++i) text += (i ? "," : "") + std::string(R"({"query": "q)") + std::to_string(i) + "\"}";
    ASSERT_TRUE(nimbrel_test::writeFile(path, text + "]}"));
    SearchHistory big(s2ws(dir.path()));
    ASSERT_TRUE(big.Load());
    // Load does not apply the cap of 100; only AddSearch trims the list.
    EXPECT_EQ(big.GetSearches().size(), 150u);
    big.AddSearch(query(L"new", SearchType::Hex));
    ASSERT_EQ(big.GetSearches().size(), 100u);
    // The file order puts q0 in front. After "new" is added and the list is cut to 100, q0 through
    // q98 follow it, so q98 is last.
    EXPECT_EQ(big.GetSearches().back().text, L"q98");
}

TEST(SearchHistory, SaveFailuresLeaveTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("search_history.json");
    SearchHistory history(s2ws(dir.path()));
    history.AddSearch(query(L"old", SearchType::Text));
    ASSERT_TRUE(history.Save());
    const std::string before = fileText(path);

    // A write that fails half-way (the file size limit) reports false and keeps the old file.
    for (int i = 0; i < 100; ++i) history.AddSearch(query(std::wstring(200, L'a' + i % 26) + std::to_wstring(i), SearchType::Text));
    // With 100 entries of about 200 characters each, the JSON goes past the 4096-byte size limit.
    // Ignoring SIGXFSZ makes the oversized write fail instead of ending the process, and the
    // returned int carries Save's result out.
    int rc = inChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        return history.Save() ? 1 : 0;
    });
    // 0 means Save reported the failure.
    EXPECT_EQ(rc, 0);
    // The file still holds only the "old" entry, byte for byte.
    EXPECT_EQ(fileText(path), before);

    // A folder in the file's place, and a missing folder, fail.
    ASSERT_EQ(mkdir(dir.file("blocked").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("blocked/search_history.json").c_str(), 0700), 0);
    SearchHistory blocked(s2ws(dir.file("blocked")));
    EXPECT_FALSE(blocked.Save());
    EXPECT_FALSE(blocked.Load());
    // Save does not create a folder that is missing.
    SearchHistory missing(s2ws(dir.file("nosuch")));
    EXPECT_FALSE(missing.Save());

    // Without a user data folder nothing is read or written, never "/search_history.json".
    SearchHistory none(L"");
    EXPECT_EQ(none.GetFilePath(), L"");
    none.AddSearch(query(L"x", SearchType::Text));
    EXPECT_FALSE(none.Save());
    EXPECT_FALSE(none.Load());
    EXPECT_EQ(none.GetSearches().size(), 1u);
    // Nothing may be created at the filesystem root from an empty folder joined with the file
    // name.
    EXPECT_NE(access("/search_history.json", F_OK), 0);
}

// Each byte that is not UTF-8 becomes one U+FFFD when saved, so the two bad bytes read back as two
// replacement characters. The encoding string gets U+FFFD's three UTF-8 bytes in place of its bad
// byte.
TEST(SearchHistory, InvalidUtf8IsStoredAsReplacementCharacter) {
    TempDir dir;
    SearchHistory history(s2ws(dir.path()));
    // A query filled from a file name carries escaped bytes that UTF-8 cannot hold.
    history.AddSearch(query(s2ws("name\xff\xfe.bin"), SearchType::Text));
    history.AddSearch(query(L"plain", SearchType::Text, true, "bad\xff"));
    ASSERT_TRUE(history.Save());
    SearchHistory loaded(s2ws(dir.path()));
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(loaded.GetSearches().size(), 2u);
    // Index 1 holds the file-name query because it was added first and the list is newest first.
    EXPECT_EQ(loaded.GetSearches()[1].text, L"name\uFFFD\uFFFD.bin");
    EXPECT_EQ(loaded.GetSearches()[0].encoding, "bad\xEF\xBF\xBD");
}

// A query or encoding holding a NUL byte would be cut short where it is used: the entry is
// skipped with one log line, and a byte that is not UTF-8 no longer costs the whole history.
TEST(SearchHistory, LoadSkipsEntriesWithNulAndRepairsBadBytes) {
    TempDir dir;
    std::vector<std::string> log;
    // The callback collects log lines for counting. It is cleared before any ASSERT can return
    // early, so it is never left pointing at this local vector.
    nimbrel::SetLogCallback([&](const std::string& line) { log.push_back(line); });
    // The four entries are a query holding an escaped NUL, an encoding ending in one, a text query
    // with a raw FF byte, and a plain "c".
    ASSERT_TRUE(nimbrel_test::writeFile(dir.file("search_history.json"),
        "{\"searches\": [{\"query\": \"\\u0000x\"}, {\"query\": \"a\", \"encoding\": \"UTF-8\\u0000\"},"
        " {\"query\": \"b\xff\", \"mode\": \"text\"}, {\"query\": \"c\"}]}"));
    SearchHistory history(s2ws(dir.path()));
    EXPECT_TRUE(history.Load());
    nimbrel::SetLogCallback(nullptr);
    // Both NUL entries are gone. The FF becomes U+FFFD and its entry is kept, and "c" has no mode,
    // so it loads as hex.
    EXPECT_EQ(texts(history), L"b\uFFFDt ch ");
    // One line is logged for the whole load, and it begins with the class's tag.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("[SearchHistory] ", 0), 0u) << log[0];
}
