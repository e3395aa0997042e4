// Encodings, folding and normalisation with the installed ICU.
#include <gtest/gtest.h>

#include "search/text/icu_converter.h"
#include "search/text/icu_loader.h"
#include "search/text/unicode_search.h"

using namespace wqz_nimbrel;

namespace {

using Bytes = std::vector<uint8_t>;

// Every later test calls ICU through ICULoader's function pointers, so this one fails first and
// explains the rest when ICU is absent. The version string must be neither empty nor "unknown".
TEST(UnicodeSearch, IcuIsBoundThroughVersionedNames) {
    ASSERT_TRUE(ICULoader::IsAvailable());
    EXPECT_STRNE(ICULoader::GetVersionString(), "");
    EXPECT_STRNE(ICULoader::GetVersionString(), "unknown");
    // Debian's ICU exports only suffixed names (ucnv_open_72), so these were found that way.
    EXPECT_NE(ICULoader::ucnv_open, nullptr);
    EXPECT_NE(ICULoader::u_strFoldCase, nullptr);
    EXPECT_NE(ICULoader::unorm2_normalize, nullptr);
    // The stop callback is a symbol resolved like the functions; the failure of unmappable
    // conversions tested below depends on it.
    EXPECT_NE(ICULoader::UCNV_FROM_U_CALLBACK_STOP, nullptr);
}

// The positions checked pin the table's order as well as its size. Every entry must open an ICU
// converter and encode "A1" to some bytes, so each listed encoding holds those ASCII characters.
TEST(UnicodeSearch, TheThirtyEncodingsInOrderAndAllOpen) {
    const auto& table = UnicodeSearch::GetSupportedEncodings();
    ASSERT_EQ(table.size(), 30u);
    EXPECT_EQ(table[0].displayName, L"UTF-8");
    EXPECT_EQ(table[1].displayName, L"UTF-16 LE");
    EXPECT_EQ(table[1].id, "UTF-16LE");
    EXPECT_EQ(table[6].displayName, L"Windows-1252");
    EXPECT_EQ(table[6].id, "windows-1252");
    EXPECT_EQ(table[22].displayName, L"Shift-JIS");
    EXPECT_EQ(table[22].id, "Shift_JIS");
    EXPECT_EQ(table[29].id, "EUC-KR");
    for (const auto& info : table) {
        IcuConverter converter(info.id, true);
        EXPECT_NE(converter.get(), nullptr) << info.id;
        EXPECT_FALSE(UnicodeSearch::EncodeText(L"A1", info.id).empty()) << info.id;
    }
}

TEST(UnicodeSearch, EncodeAndDecode) {
    struct Case {
        std::wstring text;
        std::string id;
        Bytes bytes;
    };
    // Each case must decode back to exactly its text, so conversion is lossless both ways. A
    // character above U+FFFF is a single wchar_t and becomes one surrogate pair: U+1F600 is D83D
    // DE00, written little-endian as 3D D8 00 DE.
    const Case cases[] = {
        {L"AB", "UTF-16BE", {0x00, 0x41, 0x00, 0x42}},
        {L"AB", "UTF-16LE", {0x41, 0x00, 0x42, 0x00}},
        {L"A", "UTF-32BE", {0, 0, 0, 0x41}},
        {L"\U0001F600", "UTF-16LE", {0x3D, 0xD8, 0x00, 0xDE}},  // a pair, not two characters
        {L"\U0001F600", "UTF-8", {0xF0, 0x9F, 0x98, 0x80}},
        {L"A\u00e9\u20ac", "windows-1252", {0x41, 0xE9, 0x80}},
        {L"\u00e9", "UTF-8", {0xC3, 0xA9}},
        {L"\u65e5\u672c", "Shift_JIS", {0x93, 0xFA, 0x96, 0x7B}},
        {L"\u0416", "KOI8-R", {0xF6}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnicodeSearch::EncodeText(c.text, c.id), c.bytes) << c.id;
        EXPECT_EQ(UnicodeSearch::DecodeText(c.bytes, c.id), c.text) << c.id;
    }
    // Empty input gives empty output without error, in both directions.
    EXPECT_TRUE(UnicodeSearch::EncodeText(L"", "UTF-8").empty());
    EXPECT_TRUE(UnicodeSearch::DecodeText({}, "UTF-8").empty());
    // An unknown converter gives nothing either way.
    EXPECT_TRUE(UnicodeSearch::EncodeText(L"A", "no-such-encoding").empty());
    EXPECT_TRUE(UnicodeSearch::DecodeText({0x41}, "no-such-encoding").empty());
    // An empty encoding id is refused like an unknown one.
    EXPECT_TRUE(UnicodeSearch::EncodeText(L"A", "").empty());
}

TEST(UnicodeSearch, SubstitutionIsAFailedConversion) {
    // ICU would silently write 0x1A for characters the encoding lacks.
    EXPECT_TRUE(UnicodeSearch::EncodeText(L"\u65e5\u672c", "windows-1252").empty());
    // The euro sign is absent from ISO-8859-1 even though windows-1252 encodes it as 0x80 above.
    EXPECT_TRUE(UnicodeSearch::EncodeText(L"a\u20acb", "ISO-8859-1").empty());
    EXPECT_TRUE(UnicodeSearch::EncodeText(L"\u00b5", "KOI8-R").empty());
    // The query's pattern list inherits the failure: no pattern at all rather than one with a
    // substitute byte.
    EXPECT_TRUE(UnicodeSearch::GenerateSearchPatterns(L"\u65e5", "windows-1252", NormForm::Exact).empty());
}

TEST(UnicodeSearch, SingleByteEncodings) {
    EXPECT_TRUE(UnicodeSearch::IsSingleByteEncoding("windows-1252"));
    EXPECT_TRUE(UnicodeSearch::IsSingleByteEncoding("KOI8-U"));
    EXPECT_FALSE(UnicodeSearch::IsSingleByteEncoding("UTF-8"));
    EXPECT_FALSE(UnicodeSearch::IsSingleByteEncoding("Shift_JIS"));
    EXPECT_FALSE(UnicodeSearch::IsSingleByteEncoding("UTF-16LE"));
    // An encoding that cannot be opened counts as not single-byte.
    EXPECT_FALSE(UnicodeSearch::IsSingleByteEncoding("no-such-encoding"));
}

TEST(UnicodeSearch, FoldingAndMarks) {
    // Whole-string folding may lengthen the text: ß becomes "ss".
    EXPECT_EQ(UnicodeSearch::CaseFold(L"Gr\u00fc\u00dfe"), L"gr\u00fcsse");  // full folding
    // One character cannot fold to two, so the single-character fold keeps ß.
    EXPECT_EQ(UnicodeSearch::CaseFoldChar(L'\u00df'), L'\u00df');           // simple folding
    EXPECT_EQ(UnicodeSearch::CaseFoldChar(L'\u212a'), L'k');                // Kelvin sign
    // A character beyond U+FFFF folds as one unit because wchar_t holds the whole code point.
    EXPECT_EQ(UnicodeSearch::CaseFoldChar(L'\U00010400'), L'\U00010428');   // above U+FFFF
    EXPECT_EQ(UnicodeSearch::DecomposeBase(L'\u00e9'), L'e');
    // A character without a decomposition is its own base.
    EXPECT_EQ(UnicodeSearch::DecomposeBase(L'x'), L'x');
    // Nonspacing, enclosing and spacing combining marks all count as marks.
    EXPECT_TRUE(UnicodeSearch::IsCombiningMark(L'\u0301'));
    EXPECT_TRUE(UnicodeSearch::IsCombiningMark(L'\u20dd'));  // enclosing
    EXPECT_TRUE(UnicodeSearch::IsCombiningMark(L'\u0903'));  // spacing combining
    EXPECT_FALSE(UnicodeSearch::IsCombiningMark(L'e'));
    EXPECT_EQ(UnicodeSearch::StripDiacritics(L"caf\u00e9"), L"cafe");
    // Precomposed and decomposed accents both come out the same.
    EXPECT_EQ(UnicodeSearch::StripDiacritics(L"cafe\u0301"), L"cafe");
}

TEST(UnicodeSearch, NormalisationAndItsDetection) {
    EXPECT_EQ(UnicodeSearch::Normalize(L"e\u0301", NormForm::NFC), L"\u00e9");
    EXPECT_EQ(UnicodeSearch::Normalize(L"\u00e9", NormForm::NFD), L"e\u0301");
    EXPECT_EQ(UnicodeSearch::Normalize(L"\ufb01", NormForm::NFKC), L"fi");
    // Exact and All leave text unnormalised.
    EXPECT_EQ(UnicodeSearch::Normalize(L"\u00e9", NormForm::Exact), L"\u00e9");
    EXPECT_EQ(UnicodeSearch::Normalize(L"\u00e9", NormForm::All), L"\u00e9");
    struct Case {
        std::wstring text;
        NormForm form;
    };
    // Text that every form leaves unchanged, such as empty or plain ASCII text, is reported as
    // Exact. The ligature changes only under NFKC and NFKD, yet the answer is still NFC or NFD,
    // decided by how the accent is stored.
    const Case cases[] = {
        {L"", NormForm::Exact},
        {L"plain ASCII", NormForm::Exact},
        {L"caf\u00e9", NormForm::NFC},
        {L"cafe\u0301", NormForm::NFD},
        {L"\ufb01\u00e9", NormForm::NFC},  // a ligature: canonical forms only
        {L"\ufb01e\u0301", NormForm::NFD},
    };
    for (const auto& c : cases) EXPECT_EQ(UnicodeSearch::DetectNormForm(c.text), c.form);
    EXPECT_EQ(NormFormLabel(NormForm::NFKD), L"NFKD");
    // A value outside the enumeration is labelled "Exact".
    EXPECT_EQ(NormFormLabel(static_cast<NormForm>(9)), L"Exact");
}

TEST(UnicodeSearch, CaseFoldTableOfASingleByteEncoding) {
    // The table has one entry per byte value, each mapping the byte to its folded byte.
    Bytes table = UnicodeSearch::BuildCaseFoldTable("windows-1252");
    ASSERT_EQ(table.size(), 256u);
    EXPECT_EQ(table[0x41], 0x61);
    EXPECT_EQ(table[0xC9], 0xE9);  // É -> é
    EXPECT_EQ(table[0x8A], 0x9A);  // Š -> š
    // An entry keeps its own byte when the fold needs more than one character, lands outside the
    // encoding, or the byte is undefined.
    EXPECT_EQ(table[0xDF], 0xDF);  // ß folds to "ss": two bytes, so its own value
    EXPECT_EQ(table[0xB5], 0xB5);  // µ folds to Greek mu, which 1252 cannot hold
    EXPECT_EQ(table[0x81], 0x81);  // undefined in 1252
    // Multi-byte and unknown encodings fall back to ASCII folding.
    for (const std::string id : {"UTF-8", "no-such-encoding"}) {
        Bytes t = UnicodeSearch::BuildCaseFoldTable(id);
        EXPECT_EQ(t[0x41], 0x61);
        EXPECT_EQ(t[0xC9], 0xC9);
    }
    Bytes koi = UnicodeSearch::BuildCaseFoldTable("KOI8-R");
    // KOI8-R places its Cyrillic capitals above the lower-case letters, so here folding lowers the
    // byte value.
    EXPECT_EQ(koi[0xF6], 0xD6);  // Ж -> ж
}

// The query is folded character by character and must agree byte for byte with the table, so that
// folded data and folded query meet.
TEST(UnicodeSearch, QueryFoldingForSingleByteMatchesTheTable) {
    // Per character and simple: ß and µ stay, as in the table; É and Š fold.
    EXPECT_EQ(UnicodeSearch::CaseFoldForSingleByte(L"Stra\u00dfe \u00b5m \u00c9\u0160", "windows-1252"),
              L"stra\u00dfe \u00b5m \u00e9\u0161");
    Bytes table = UnicodeSearch::BuildCaseFoldTable("windows-1252");
    // Capitals whose lower-case forms sit at other positions in windows-1252, including three
    // outside the Latin-1 range.
    std::wstring query = L"\u00c0\u00d6\u00dd\u00de\u0152\u017d\u0178";
    Bytes folded = UnicodeSearch::EncodeText(UnicodeSearch::CaseFoldForSingleByte(query, "windows-1252"),
                                             "windows-1252");
    Bytes plain = UnicodeSearch::EncodeText(query, "windows-1252");
    // Each character encodes to one byte, so both byte strings have equal length and can be
    // compared position by position.
    ASSERT_EQ(folded.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(folded[i], table[plain[i]]);
}

TEST(UnicodeSearch, PatternsOfATextQuery) {
    using PL = PatternList;
    EXPECT_EQ(UnicodeSearch::GenerateSearchPatterns(L"AB", "UTF-16LE", NormForm::Exact),
              (PL{{0x41, 0x00, 0x42, 0x00}}));
    // NFC composes e and the combining acute into é before encoding, giving the two bytes C3 A9.
    EXPECT_EQ(UnicodeSearch::GenerateSearchPatterns(L"e\u0301", "UTF-8", NormForm::NFC), (PL{{0xC3, 0xA9}}));
    // An empty query gives no pattern.
    EXPECT_TRUE(UnicodeSearch::GenerateSearchPatterns(L"", "UTF-8", NormForm::Exact).empty());
    // All forms: NFC and NFKC coincide, as do NFD and NFKD.
    EXPECT_EQ(UnicodeSearch::GenerateAllNormPatterns(L"\u00e9", "UTF-8"), (PL{{0xC3, 0xA9}, {0x65, 0xCC, 0x81}}));
    // The ligature is its own NFC and NFD; NFKC and NFKD both give "fi". So there are two
    // patterns, with the canonical one first and the duplicates dropped.
    EXPECT_EQ(UnicodeSearch::GenerateAllNormPatterns(L"\ufb01", "UTF-8"),
              (PL{{0xEF, 0xAC, 0x81}, {0x66, 0x69}}));
    // A form the encoding cannot hold is left out rather than substituted.
    EXPECT_EQ(UnicodeSearch::GenerateAllNormPatterns(L"\u00e9", "ISO-8859-1"), (PL{{0xE9}}));
}

TEST(UnicodeSearch, CharacterPatterns) {
    using CL = CharPatternList;
    // The outputs show that the third argument folds case and the fourth strips marks; with both
    // set, "café" and "cafe" give the same single pattern.
    EXPECT_EQ(UnicodeSearch::GenerateCharPatterns(L"caf\u00e9", NormForm::All, true, true), (CL{L"cafe"}));
    EXPECT_EQ(UnicodeSearch::GenerateCharPatterns(L"cafe", NormForm::All, true, true), (CL{L"cafe"}));
    EXPECT_EQ(UnicodeSearch::GenerateCharPatterns(L"Caf\u00e9", NormForm::Exact, true, false), (CL{L"caf\u00e9"}));
    // Neither set: case is kept and All gives the precomposed and the decomposed spellings.
    EXPECT_EQ(UnicodeSearch::GenerateCharPatterns(L"\u00c9", NormForm::All, false, false),
              (CL{L"\u00c9", L"E\u0301"}));
    // NFKC expands the ligature into plain letters.
    EXPECT_EQ(UnicodeSearch::GenerateCharPatterns(L"\ufb01", NormForm::NFKC, false, false), (CL{L"fi"}));
    EXPECT_TRUE(UnicodeSearch::GenerateCharPatterns(L"", NormForm::All, true, true).empty());
}

TEST(UnicodeSearch, TextCrossesToUtf16AndBack) {
    std::wstring text = L"a\u00e9\U0001F600\xDC80";  // a pair and an invalid-byte escape
    // The astral character becomes a surrogate pair, and the lone 0xDC80 passes through as a
    // single unit, so the text round-trips unchanged.
    std::vector<uint16_t> units = DynWStringToUChars(text);
    EXPECT_EQ(units, (std::vector<uint16_t>{0x61, 0xE9, 0xD83D, 0xDE00, 0xDC80}));
    EXPECT_EQ(DynUCharsToWString(units.data(), static_cast<int>(units.size())), text);
    // A null buffer gives an empty string whatever the length; so does a length of zero.
    EXPECT_TRUE(DynUCharsToWString(nullptr, 3).empty());
    EXPECT_TRUE(DynUCharsToWString(units.data(), 0).empty());
}

}  // namespace
