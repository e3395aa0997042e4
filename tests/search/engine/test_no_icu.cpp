// The search without ICU, in a process of its own: the loader is pointed at libraries that do
// not exist before anything binds it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/file.h"
#include "search/text/icu_loader.h"
#include "search/matching/search_input.h"
#include "search/matching/search_request.h"
#include "search/engine/search_worker.h"
#include "search/text/unicode_search.h"

using namespace wqz_nimbrel;

namespace {

using Bytes = std::vector<uint8_t>;

// gtest runs a global environment's SetUp before the first test, so the names are replaced before
// any test touches the loader.
class NoIcu : public ::testing::Environment {
public:
    void SetUp() override {
        // Neither library name can be loaded, so every later query of the loader sees ICU as
        // unavailable.
        ICULoader::SetLibraryNameProvider([] {
            return ICULoader::LibraryNames{{"libicuuc-not-here.so.1", "libicui18n-not-here.so.1"}};
        });
    }
};
// gtest takes ownership of the environment. Registering during static initialisation puts it in
// place before RUN_ALL_TESTS.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new NoIcu);

TEST(WithoutIcu, EverythingFallsBack) {
    EXPECT_FALSE(ICULoader::IsAvailable());
    EXPECT_STREQ(ICULoader::GetVersionString(), "");
    EXPECT_EQ(UnicodeSearch::GetSupportedEncodings().size(), 30u);
    const std::wstring text = L"A\u00e9\u20ac";
    // Every one of the 30 encodings falls back to one byte per character. "Aé€" encodes to 41 E9,
    // and the euro sign, above 0xFF, is dropped.
    for (const auto& info : UnicodeSearch::GetSupportedEncodings()) {
        EXPECT_EQ(UnicodeSearch::EncodeText(text, info.id), (Bytes{0x41, 0xE9})) << info.id;
        EXPECT_EQ(UnicodeSearch::DecodeText({0x41, 0xE9}, info.id), L"A\u00e9") << info.id;
        EXPECT_TRUE(UnicodeSearch::IsSingleByteEncoding(info.id)) << info.id;
    }
    // Only ASCII letters fold: É and ß stay as they are.
    EXPECT_EQ(UnicodeSearch::CaseFold(L"\u00c9A\u00df"), L"\u00c9a\u00df");
    EXPECT_EQ(UnicodeSearch::CaseFoldChar(L'Q'), L'q');
    EXPECT_EQ(UnicodeSearch::CaseFoldChar(L'\u00c9'), L'\u00c9');
    // Normalisation, mark stripping and decomposition all become identities, and every text is
    // reported as Exact.
    EXPECT_EQ(UnicodeSearch::Normalize(L"e\u0301", NormForm::NFC), L"e\u0301");
    EXPECT_EQ(UnicodeSearch::StripDiacritics(L"e\u0301"), L"e\u0301");
    EXPECT_FALSE(UnicodeSearch::IsCombiningMark(L'\u0301'));
    EXPECT_EQ(UnicodeSearch::DecomposeBase(L'\u00e9'), L'\u00e9');
    EXPECT_EQ(UnicodeSearch::DetectNormForm(L"caf\u00e9"), NormForm::Exact);
    // The byte table folds only ASCII: 0x41 maps to 0x61, while 0xC9 is unchanged.
    Bytes table = UnicodeSearch::BuildCaseFoldTable("windows-1252");
    EXPECT_EQ(table[0x41], 0x61);
    EXPECT_EQ(table[0xC9], 0xC9);
    EXPECT_TRUE(DynWStringToUChars(L"").empty());
}

TEST(WithoutIcu, QueriesStillGivePatterns) {
    SearchQuery q;
    q.type = SearchType::Text;
    q.text = L"AB";
    q.encoding = "UTF-16LE";
    q.caseInsensitive = false;
    q.normForm = NormForm::Exact;
    // Even UTF-16LE gives one byte per character here: "AB" becomes 41 42.
    EXPECT_EQ(ParseSearchInput(q), (PatternList{{0x41, 0x42}}));
    q.normForm = NormForm::All;
    EXPECT_EQ(ParseSearchInput(q), (PatternList{{0x41, 0x42}}));
    q.caseInsensitive = true;
    // A case-insensitive request still carries the lower-cased character pattern "ab", with
    // ignoreMarks set for NormForm::All.
    SearchRequest r = BuildSearchRequest(q);
    EXPECT_EQ(r.charPatterns, (CharPatternList{L"ab"}));
    EXPECT_TRUE(r.ignoreMarks);
    // é yields the single byte E9 for UTF-8, not C3 A9.
    EXPECT_EQ(UnicodeSearch::GenerateAllNormPatterns(L"\u00e9", "UTF-8"), (PatternList{{0xE9}}));
}

TEST(WithoutIcu, TheEngineSearchesWithAsciiFolding) {
    // Matches fall at 1 ("Ab") and 5 ("aB"). The bytes C3 89 between them are É in UTF-8, which
    // ASCII-only folding does not relate to anything in the query.
    std::unique_ptr<File> file(File::createFromBuffer({'x', 'A', 'b', 0xC3, 0x89, 'a', 'B'}));
    SearchQuery q;
    q.type = SearchType::Text;
    q.text = L"AB";
    q.encoding = "UTF-8";
    q.caseInsensitive = true;
    q.normForm = NormForm::All;
    SearchWorker worker;
    worker.StartFindAll(file.get(), BuildSearchRequest(q));
    // Polls for up to about ten seconds.
    for (int i = 0; i < 10000 && worker.IsSearching(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto results = worker.GetResults();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].offset, 1u);
    EXPECT_EQ(results[1].offset, 5u);
    EXPECT_EQ(results[0].encodingLabel, L"ASCII");
}

}  // namespace
