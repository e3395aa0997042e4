// Matching at one offset, the candidate scan and the chunked scanner, against the plain model.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>

#include "core/file.h"
#include "tests/search/matching/naive_search.h"
#include "search/matching/byte_scan.h"
#include "search/text/char_decoder.h"
#include "search/matching/match_patterns.h"
#include "search/matching/pattern_matcher.h"
#include "search/engine/slice_scanner.h"
#include "search/text/unicode_search.h"
#include "tests/search/matching/search_fixtures.h"

using namespace wqz_nimbrel;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes utf8(const std::wstring& text) { return UnicodeSearch::EncodeText(text, "UTF-8"); }

std::unique_ptr<File> fileOf(const Bytes& bytes) { return std::unique_ptr<File>(File::createFromBuffer(bytes)); }

TEST(Utf8Reading, TheStrictRule) {
    struct Case {
        Bytes bytes;
        uint32_t cp;
        uint32_t length;
    };
    const Case cases[] = {
        {{0x41}, 0x41, 1},
        {{0xC3, 0xA9}, 0xE9, 2},
        {{0xE2, 0x82, 0xAC}, 0x20AC, 3},
        {{0xF0, 0x9F, 0x98, 0x80}, 0x1F600, 4},
        {{0xC0, 0x80}, 0, 0},              // over-long zero
        {{0xE0, 0x80, 0x80}, 0, 0},        // over-long
        {{0xED, 0xA0, 0x80}, 0, 0},        // an encoded surrogate
        {{0x80}, 0, 0},                    // a lone continuation byte
        {{0xF4, 0x90, 0x80, 0x80}, 0, 0},  // above U+10FFFF
        {{0xF8, 0x88, 0x80, 0x80}, 0, 0},
        {{0xC3, 0x41}, 0, 0},              // not a continuation byte
        {{0xF0, 0x9F, 0x98}, 0, 0},        // cut short by the end
    };
    for (const auto& c : cases) {
        auto file = fileOf(c.bytes);
        uint32_t length = 99;
        uint32_t cp = ReadUTF8CharFromFile(file.get(), 0, c.bytes.size(), length);
        EXPECT_EQ(length, c.length) << int(c.bytes[0]);
        if (c.length > 0) {
            EXPECT_EQ(cp, c.cp);
        }
    }
    // A 4-byte character is read only when all four bytes lie before end.
    auto file = fileOf({0x20, 0xF0, 0x9F, 0x98, 0x80});
    uint32_t length = 0;
    EXPECT_EQ(ReadUTF8CharFromFile(file.get(), 1, 4, length), 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(ReadUTF8CharFromFile(file.get(), 1, 5, length), 0x1F600u);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(ReadUTF8CharFromFile(file.get(), 5, 5, length), 0u);
}

uint32_t matchIn(const Bytes& doc, uint64_t offset, const SearchRequest& r) {
    auto file = fileOf(doc);
    return MatchPatternsAtOffset(file.get(), offset, doc.size(), r.patterns, r.caseInsensitive, r.foldTable,
                                 r.charPatterns, r.ignoreMarks, r.normForm);
}

SearchQuery text(const std::wstring& t, bool ci, NormForm form, const std::string& encoding = "UTF-8") {
    SearchQuery q;
    q.type = SearchType::Text;
    q.text = t;
    q.caseInsensitive = ci;
    q.normForm = form;
    q.encoding = encoding;
    return q;
}

TEST(MatchAtOffset, AccentsMarksAndCase) {
    SearchRequest cafe = BuildSearchRequest(text(L"caf\u00e9", true, NormForm::All));
    ASSERT_EQ(cafe.charPatterns, (CharPatternList{L"cafe"}));
    EXPECT_EQ(matchIn(utf8(L"caf\u00e9!"), 0, cafe), 5u);           // composed: 5 bytes
    EXPECT_EQ(matchIn(utf8(L"cafe\u0301!"), 0, cafe), 4u);          // the trailing mark is left out
    EXPECT_EQ(matchIn(utf8(L"CA\u0301FE"), 0, cafe), 6u);           // a mark inside is skipped
    EXPECT_EQ(matchIn(utf8(L"\u0301cafe"), 0, cafe), 0u);           // never starts on a mark
    EXPECT_EQ(matchIn(utf8(L"\u0301cafe"), 2, cafe), 4u);
    EXPECT_EQ(matchIn(utf8(L"caf"), 0, cafe), 0u);
    EXPECT_EQ(matchIn(utf8(L"cafe"), 0, BuildSearchRequest(text(L"cafe", true, NormForm::All))), 4u);

    // In a named form the match must be written in that form.
    SearchRequest nfc = BuildSearchRequest(text(L"\u00e9", false, NormForm::NFC));
    EXPECT_EQ(matchIn(utf8(L"\u00e9"), 0, nfc), 2u);
    // Only the matched bytes are tested: the base letter of a decomposed é is itself in NFC.
    EXPECT_EQ(matchIn(utf8(L"e\u0301"), 0, nfc), 1u);
    EXPECT_EQ(matchIn(utf8(L"\u1e17"), 0, nfc), 3u);
    // A mark inside the match is part of it: e + U+0301 + a is not written in NFC.
    SearchRequest ea = BuildSearchRequest(text(L"\u00e9a", false, NormForm::NFC));
    EXPECT_EQ(matchIn(utf8(L"e\u0301a"), 0, ea), 0u);
    EXPECT_EQ(matchIn(utf8(L"\u00e9a"), 0, ea), 3u);
    EXPECT_EQ(matchIn(utf8(L"e\u0301a"), 0, BuildSearchRequest(text(L"\u00e9a", false, NormForm::NFD))), 4u);
    SearchRequest nfd = BuildSearchRequest(text(L"\u00e9", false, NormForm::NFD));
    EXPECT_EQ(matchIn(utf8(L"e\u0301"), 0, nfd), 1u);
    EXPECT_EQ(matchIn(utf8(L"\u00e9"), 0, nfd), 0u);

    // Simple folding: the Kelvin sign and the long s, but ß does not become "ss".
    SearchRequest ks = BuildSearchRequest(text(L"ks", true, NormForm::Exact));
    EXPECT_EQ(matchIn(utf8(L"\u212a\u017f"), 0, ks), 5u);
    EXPECT_EQ(matchIn(utf8(L"\u00df"), 0, BuildSearchRequest(text(L"ss", true, NormForm::Exact))), 0u);
    // Above U+FFFF a whole code point is compared.
    SearchRequest deseret = BuildSearchRequest(text(L"\U00010400", true, NormForm::Exact));
    EXPECT_EQ(matchIn(utf8(L"\U00010428"), 0, deseret), 4u);
    EXPECT_EQ(matchIn(utf8(L"\U00011428"), 0, deseret), 0u);
}

TEST(MatchAtOffset, BytePatterns) {
    // Case-insensitive without a usable table: ASCII letters only.
    PatternList a = {{'a'}};
    auto file = fileOf({'A', 0xC9, 'a'});
    EXPECT_EQ(MatchPatternsAtOffset(file.get(), 0, 3, a, true, {}, {}, false, NormForm::Exact), 1u);
    EXPECT_EQ(MatchPatternsAtOffset(file.get(), 0, 3, a, false, {}, {}, false, NormForm::Exact), 0u);
    EXPECT_EQ(MatchPatternsAtOffset(file.get(), 1, 3, {{0xE9}}, true, {}, {}, false, NormForm::Exact), 0u);
    Bytes table = UnicodeSearch::BuildCaseFoldTable("windows-1252");
    EXPECT_EQ(MatchPatternsAtOffset(file.get(), 1, 3, {{0xE9}}, true, table, {}, false, NormForm::Exact), 1u);
    Bytes shortTable(255, 0);  // any size but 256 is ignored
    EXPECT_EQ(MatchPatternsAtOffset(file.get(), 1, 3, {{0xE9}}, true, shortTable, {}, false, NormForm::Exact), 0u);
    // The first pattern in list order decides, not the longest; an empty one ends the test.
    auto abc = fileOf({'a', 'b', 'c'});
    EXPECT_EQ(MatchPatternsAtOffset(abc.get(), 0, 3, {{'a'}, {'a', 'b', 'c'}}, false, {}, {}, false, NormForm::Exact), 1u);
    EXPECT_EQ(MatchPatternsAtOffset(abc.get(), 0, 3, {{'x'}, {}, {'a'}}, false, {}, {}, false, NormForm::Exact), 0u);
    EXPECT_EQ(MatchPatternsAtOffset(abc.get(), 0, 2, {{'a', 'b', 'c'}, {'a', 'b'}}, false, {}, {}, false,
                                    NormForm::Exact),
              2u);  // the longer one does not fit before end
}

uint32_t matchEncoded(const Bytes& doc, uint64_t offset, const SearchRequest& r) {
    PatternMatcher m(MatchSpec{r.patterns, r.caseInsensitive, r.foldTable, r.charPatterns, r.ignoreMarks, r.normForm,
                               r.encodingId},
                     true);
    ByteWindow window;
    window.reset(doc.data(), 0, doc.size());
    return m.match(window, offset, doc.size());
}

TEST(MatchAtOffset, CharactersInTheSearchEncoding) {
    // "AB" in UTF-16LE is 41 00 42 00, never the ASCII bytes.
    SearchRequest ab = BuildSearchRequest(text(L"ab", true, NormForm::All, "UTF-16LE"));
    EXPECT_EQ(matchEncoded({0x41, 0x00, 0x42, 0x00}, 0, ab), 4u);
    EXPECT_EQ(matchEncoded({0x41, 0x42, 0x00, 0x00}, 0, ab), 0u);
    SearchRequest e16 = BuildSearchRequest(text(L"\u00c9", true, NormForm::NFD, "UTF-16BE"));
    EXPECT_EQ(matchEncoded({0x00, 0x65, 0x03, 0x01}, 0, e16), 2u);  // e + mark
    SearchRequest e32 = BuildSearchRequest(text(L"\U0001D400", false, NormForm::NFKC, "UTF-32LE"));
    EXPECT_EQ(matchEncoded({0x41, 0, 0, 0}, 0, e32), 4u);
    // Single-byte: decoded through the encoding's table.
    SearchRequest zhe = BuildSearchRequest(text(L"\u0436", true, NormForm::All, "KOI8-R"));
    EXPECT_EQ(matchEncoded({0xF6}, 0, zhe), 1u);  // Ж
    EXPECT_EQ(matchEncoded({0xD6}, 0, zhe), 1u);  // ж
    // Shift_JIS: the byte patterns with ASCII folding.
    SearchRequest sjis = BuildSearchRequest(text(L"A\u65e5", true, NormForm::All, "Shift_JIS"));
    EXPECT_EQ(matchEncoded({'a', 0x93, 0xFA}, 0, sjis), 3u);
}

// Case-insensitive in the East Asian encodings: the query's own ASCII letters fold, the second
// byte of a two-byte character compares exactly even where it looks like a letter.
TEST(MatchAtOffset, EastAsianEncodingsFoldOnlyTheQuerysLetters) {
    struct Case {
        const char* encoding;
        std::wstring query;
        std::wstring document;
        bool matches;
    };
    const Case cases[] = {
        {"Shift_JIS", L"jis\u30c6\u30b9\u30c8", L"JIS\u30c6\u30b9\u30c8", true},    // テスト
        {"Shift_JIS", L"jis\u30c6\u30b9\u30c8", L"jis\u30c6\u30d9\u30c8", false},   // ス 83 58, ベ 83 78
        {"Shift_JIS", L"jis\u30c6\u30d9\u30c8", L"jis\u30c6\u30b9\u30c8", false},
        {"Big5", L"a\u4e01", L"A\u4e01", true},
        {"Big5", L"a\u4e01", L"a\u5203", false},  // A4 42 and A4 62
        {"GBK", L"x\u4e04", L"X\u4e64", false},   // 81 41 and 81 61
        {"GB18030", L"x\u4e05", L"X\u4e05", true},
        {"GB18030", L"x\u4e05", L"x\u4e65", false},
        {"ISO-2022-JP", L"jis\u30c6", L"JIS\u30c6", true},
        {"ISO-2022-JP", L"jis\u30c6", L"jis\u30e6", false},  // 25 46 and 25 66 after the escape
        {"EUC-JP", L"Jis\u30c6\u30b9", L"jIS\u30c6\u30b9", true},
    };
    for (const Case& c : cases) {
        SearchRequest r = BuildSearchRequest(text(c.query, true, NormForm::Exact, c.encoding));
        Bytes doc = UnicodeSearch::EncodeText(c.document, c.encoding);
        ASSERT_FALSE(doc.empty()) << c.encoding;
        const uint32_t want = c.matches ? static_cast<uint32_t>(doc.size()) : 0;
        EXPECT_EQ(matchEncoded(doc, 0, r), want) << c.encoding << " case " << (&c - cases);
        // The candidate filter agrees: a scan finds the match or nothing.
        PatternMatcher m(MatchSpec{r.patterns, true, r.foldTable, r.charPatterns, false, NormForm::Exact, c.encoding},
                         true);
        ByteSource source{[&doc](uint64_t offset, uint8_t* out, size_t count) {
                              size_t n = offset < doc.size() ? std::min<size_t>(count, doc.size() - offset) : 0;
                              std::copy_n(doc.begin() + static_cast<ptrdiff_t>(offset), n, out);
                              return n;
                          },
                          {}};
        SliceScanner scanner(m, source, doc.size(), nullptr, nullptr);
        size_t found = 0;
        scanner.findAll(0, doc.size(), [&](uint64_t, uint32_t, ByteWindow&) { return ++found > 0; });
        EXPECT_EQ(found, c.matches ? 1u : 0u) << c.encoding << " case " << (&c - cases);
    }
}

TEST(CandidateScan, VectorAndPortableAgreeWithAPlainLoop) {
    if (!VectorScanAvailable()) GTEST_SKIP() << "no vector scan on this processor";
    std::mt19937 rng(7);
    for (int round = 0; round < 600; ++round) {
        CandidateFilter f;
        f.groups = std::uniform_int_distribution<uint32_t>(1, CandidateFilter::kMaxGroups)(rng);
        for (uint32_t g = 0; g < f.groups; ++g) {
            CandidateGroup& group = f.group[g];
            group.positions = std::uniform_int_distribution<uint32_t>(1, 2)(rng);
            for (uint32_t k = 0; k < group.positions; ++k) {
                group.distance[k] = std::uniform_int_distribution<uint32_t>(0, 9)(rng);
                // Sets of one value, a letter in both cases, a few values, or many.
                const uint8_t b = static_cast<uint8_t>(0x78 + rng() % 8);
                switch (rng() % 4) {
                    case 0: group.set[k].add(b); break;
                    case 1: group.set[k].add(b); group.set[k].add(static_cast<uint8_t>(b ^ 0x20)); break;
                    default: {
                        int members = std::uniform_int_distribution<int>(2, round % 3 == 0 ? 3 : 40)(rng);
                        for (int i = 0; i < members; ++i) group.set[k].add(static_cast<uint8_t>(rng()));
                    }
                }
            }
        }
        f.prepare();
        Bytes data(std::uniform_int_distribution<size_t>(0, 700)(rng) + 16);
        for (auto& b : data) {
            b = static_cast<uint8_t>(rng() % (round % 2 ? 256 : 8) + (round % 4 == 1 ? 0x78 : 0));
            if (rng() % 3 == 0) b ^= 0x20;
        }
        size_t to = data.size() - f.reach();
        size_t from = std::uniform_int_distribution<size_t>(0, to)(rng);
        size_t expected = to;
        for (size_t i = from; i < to && expected == to; ++i) {
            for (uint32_t g = 0; g < f.groups; ++g) {
                bool all = true;
                for (uint32_t k = 0; k < f.group[g].positions; ++k)
                    all = all && f.group[g].set[k].has(data[i + f.group[g].distance[k]]);
                if (all) expected = i;
            }
        }
        ASSERT_EQ(FindCandidate(f, data.data(), from, to), expected) << round;
        ASSERT_EQ(FindCandidatePortable(f, data.data(), from, to), expected) << round;
    }
}

// Stretches of random lengths, as a document with edits hands them out: runs of short ones
// around seams, and long ones that are filtered in place up to the next seam.
VisitFn splitting(const Bytes& doc, std::mt19937& rng) {
    return [&doc, &rng](uint64_t offset, uint64_t count, const StretchFn& fn) {
        const uint64_t end = std::min<uint64_t>(doc.size(), offset + count);
        while (offset < end) {
            uint64_t n = rng() % 3 == 0 ? 1 + rng() % 4 : 1 + rng() % 9000;
            n = std::min(n, end - offset);
            if (!fn(offset, doc.data() + offset, static_cast<size_t>(n))) return;
            offset += n;
        }
    };
}

TEST(Scanner, ChunksOfAnySizeAndStretchesOfAnySeamGiveTheModelsMatches) {
    std::mt19937 rng(11);
    for (int round = 0; round < 120; ++round) {
        fixtures::Case c = fixtures::RandomCase(rng);
        const size_t size = std::uniform_int_distribution<size_t>(1, round % 4 == 0 ? 30000 : 3000)(rng);
        Bytes doc = fixtures::RandomDocument(rng, c, size);
        for (size_t at = rng() % 500; at + 64 < doc.size(); at += 1 + rng() % 3000) fixtures::Plant(doc, c, at);
        std::vector<uint32_t> lengths = naive::LengthsAt(doc, c.spec);
        PatternMatcher matcher(MatchSpec{c.spec.patterns, c.spec.caseInsensitive, c.spec.foldTable,
                                         c.spec.charPatterns, c.spec.ignoreMarks, c.spec.form, c.spec.encodingId},
                               true);
        ReadFn read = [&doc](uint64_t offset, uint8_t* out, size_t count) {
            if (offset >= doc.size()) return size_t(0);
            size_t n = std::min<size_t>(count, doc.size() - offset);
            std::copy_n(doc.begin() + offset, n, out);
            return n;
        };
        const ByteSource sources[] = {{read, {}}, {read, splitting(doc, rng)}};
        for (size_t run = 0; run < 10; ++run) {
            const size_t chunk = std::array<size_t, 5>{1, 7, 64, 5000, SliceScanner::kDefaultChunk}[run % 5];
            SliceScanner scanner(matcher, sources[run / 5], doc.size(), nullptr, nullptr, chunk);
            uint64_t from = std::uniform_int_distribution<uint64_t>(0, doc.size())(rng);
            uint64_t to = std::uniform_int_distribution<uint64_t>(from, doc.size())(rng);
            naive::Matches got;
            scanner.findAll(from, to, [&](uint64_t offset, uint32_t length, ByteWindow& window) {
                // The reporter reads the match's bytes through the window.
                const uint8_t* bytes = nullptr;
                EXPECT_EQ(window.view(offset, length, bytes), length);
                EXPECT_TRUE(std::equal(bytes, bytes + length, doc.begin() + offset));
                got.emplace_back(offset, length);
                return true;
            });
            ASSERT_EQ(got, naive::Greedy(lengths, from, to)) << "round " << round << " run " << run;

            naive::Matches all;
            for (uint64_t p = from; p < to; ++p) {
                if (lengths[p] > 0) all.emplace_back(p, lengths[p]);
            }
            uint64_t offset = 0;
            uint32_t length = 0;
            bool found = scanner.findFirst(from, to, nullptr, offset, length);
            ASSERT_EQ(found, !all.empty());
            if (found) {
                ASSERT_EQ(std::make_pair(offset, uint64_t(length)), all.front());
            }
            found = scanner.findLast(from, to, nullptr, offset, length);
            ASSERT_EQ(found, !all.empty());
            if (found) {
                ASSERT_EQ(std::make_pair(offset, uint64_t(length)), all.back());
            }
        }
    }
}

}  // namespace
