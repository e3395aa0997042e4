// Turning a query into patterns and into the request the engine gets.
#include <gtest/gtest.h>

#include "search/matching/search_input.h"
#include "search/matching/search_request.h"
#include "search/text/unicode_search.h"

using namespace wqz_nimbrel;

namespace {

using Bytes = std::vector<uint8_t>;

// Blanks and tabs between digits are dropped before pairing, so "F F" still makes the single byte
// 0xFF. An odd digit count, a 0x prefix, a non-hex letter, a newline, full-width digits, or empty
// or blank-only input all give no bytes at all, never a partial result.
TEST(HexQuery, DigitsBlanksAndTabs) {
    struct Case {
        std::wstring text;
        Bytes bytes;
    };
    const Case cases[] = {
        {L"FF 00 AB", {0xFF, 0x00, 0xAB}},
        {L"ff00ab", {0xFF, 0x00, 0xAB}},
        {L"F F", {0xFF}},
        {L"\t0a\tFf ", {0x0A, 0xFF}},
        {L"FFA", {}},
        {L"0xFF", {}},
        {L"GG", {}},
        {L"   ", {}},
        {L"", {}},
        {L"12\n34", {}},
        {L"\uff11\uff12", {}},  // full-width digits are not hex digits
    };
    for (const auto& c : cases) EXPECT_EQ(HexStringToBytes(c.text), c.bytes) << "query " << c.text.size();
}

// Builds a text-mode query from the four options these tests vary; every other field keeps
// SearchQuery's default.
SearchQuery textQuery(const std::wstring& text, const std::string& encoding, bool caseInsensitive, NormForm form) {
    SearchQuery q;
    q.text = text;
    q.type = SearchType::Text;
    q.encoding = encoding;
    q.caseInsensitive = caseInsensitive;
    q.normForm = form;
    return q;
}

// A query with only its text set is parsed as hex, so the hex rule applies: "4d 5" has three
// digits and gives no pattern.
TEST(SearchInput, PatternsPerMode) {
    SearchQuery hex;
    hex.text = L"4d 5a";
    EXPECT_EQ(ParseSearchInput(hex), (PatternList{{0x4D, 0x5A}}));
    hex.text = L"4d 5";
    EXPECT_TRUE(ParseSearchInput(hex).empty());

    // In UTF-16LE each character takes two bytes, low byte first, so 'A' becomes 41 00.
    EXPECT_EQ(ParseSearchInput(textQuery(L"AB", "UTF-16LE", false, NormForm::Exact)),
              (PatternList{{0x41, 0x00, 0x42, 0x00}}));
    // Case-insensitive in a single-byte encoding: folded per character like the fold table.
    EXPECT_EQ(ParseSearchInput(textQuery(L"\u00c9\u00df\u00b5", "windows-1252", true, NormForm::Exact)),
              (PatternList{{0xE9, 0xDF, 0xB5}}));
    // With All forms in UTF-8, one pattern holds the composed É (C3 89) and the other holds E plus
    // the combining acute (45 CC 81), so either spelling matches. The search is case-sensitive, so
    // E stays upper case.
    EXPECT_EQ(ParseSearchInput(textQuery(L"\u00c9", "UTF-8", false, NormForm::All)),
              (PatternList{{0xC3, 0x89}, {0x45, 0xCC, 0x81}}));
    // A query the encoding cannot hold gives no pattern, not a search for substitute bytes.
    EXPECT_TRUE(ParseSearchInput(textQuery(L"\u65e5\u672c", "windows-1252", false, NormForm::Exact)).empty());
    // An empty query yields no pattern even with folding and every form turned on.
    EXPECT_TRUE(ParseSearchInput(textQuery(L"", "UTF-8", true, NormForm::All)).empty());
}

// Each block builds one request and checks which fields that mix of mode, encoding, case and form
// fills.
TEST(SearchRequestTable, EachRowOfOptions) {
    SearchQuery hex;
    hex.text = L"0A FF";
    // A hex request keeps only the parsed bytes and the query text; case folding, the fold table,
    // character patterns, encoding id, exact bytes and label all stay off or empty.
    SearchRequest r = BuildSearchRequest(hex);
    EXPECT_EQ(r.patterns, (PatternList{{0x0A, 0xFF}}));
    EXPECT_FALSE(r.caseInsensitive);
    EXPECT_TRUE(r.foldTable.empty() && r.charPatterns.empty() && !r.ignoreMarks);
    EXPECT_EQ(r.queryText, L"0A FF");
    EXPECT_TRUE(r.encodingId.empty() && r.exactBytes.empty() && r.encodingLabel.empty());

    // UTF-8 with case folding and NFC matches through character patterns: lower-cased with the
    // accent dropped ("Café" becomes "cafe") and ignoreMarks set. exactBytes keeps the query's
    // unfolded UTF-8 bytes.
    r = BuildSearchRequest(textQuery(L"Caf\u00e9", "UTF-8", true, NormForm::NFC));
    EXPECT_TRUE(r.caseInsensitive);
    EXPECT_TRUE(r.foldTable.empty());
    EXPECT_EQ(r.charPatterns, (CharPatternList{L"cafe"}));
    EXPECT_TRUE(r.ignoreMarks);
    EXPECT_EQ(r.normForm, NormForm::NFC);
    EXPECT_EQ(r.encodingId, "UTF-8");
    EXPECT_EQ(r.exactBytes, (Bytes{'C', 'a', 'f', 0xC3, 0xA9}));
    EXPECT_EQ(r.encodingLabel, L"UTF-8");

    // A case-sensitive Exact search fills none of the character-matching fields. The label is
    // spelled with a space, unlike the encoding id.
    r = BuildSearchRequest(textQuery(L"Caf\u00e9", "UTF-16BE", false, NormForm::Exact));
    EXPECT_FALSE(r.caseInsensitive);
    EXPECT_TRUE(r.foldTable.empty() && r.charPatterns.empty() && !r.ignoreMarks);
    EXPECT_EQ(r.encodingLabel, L"UTF-16 BE");

    // A single-byte encoding folds through the table for that encoding, so the pattern is
    // lower-cased ('C' to 'c', é as 0xE9), while exactBytes keeps the capital.
    r = BuildSearchRequest(textQuery(L"Caf\u00e9", "windows-1252", true, NormForm::Exact));
    EXPECT_TRUE(r.caseInsensitive);
    EXPECT_EQ(r.foldTable, UnicodeSearch::BuildCaseFoldTable("windows-1252"));
    EXPECT_TRUE(r.charPatterns.empty() && !r.ignoreMarks);
    EXPECT_EQ(r.patterns, (PatternList{{'c', 'a', 'f', 0xE9}}));
    EXPECT_EQ(r.exactBytes, (Bytes{'C', 'a', 'f', 0xE9}));

    // With Exact the character pattern is lower-cased but keeps é, and marks are not ignored,
    // unlike the NFC row.
    r = BuildSearchRequest(textQuery(L"Caf\u00e9", "UTF-8", true, NormForm::Exact));
    EXPECT_TRUE(r.caseInsensitive);
    EXPECT_TRUE(r.foldTable.empty());
    EXPECT_EQ(r.charPatterns, (CharPatternList{L"caf\u00e9"}));
    EXPECT_FALSE(r.ignoreMarks);
}

}  // namespace
