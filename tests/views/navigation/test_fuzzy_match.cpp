// The fuzzy matcher: scores, positions, case folding, the recursion limit and the ranking.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "views/navigation/fuzzy_match.h"
#include "views/navigation/fuzzy_ranking.h"

using namespace wqz_nimbrel;

namespace {

struct MatchResult {
    bool matched = false;
    int score = 0;
    std::vector<uint16_t> positions;
};

MatchResult Match(const std::wstring& pattern, const std::wstring& text) {
    MatchResult r;
    uint16_t matches[kFuzzyMaxMatches];
    r.matched = FuzzyMatch(pattern, text, r.score, matches);
    if (r.matched) r.positions.assign(matches, matches + pattern.size());
    return r;
}

}  // namespace

TEST(FuzzyMatch, ScoresAndPositions) {
    struct Case {
        const wchar_t* pattern;
        const wchar_t* text;
        int score;
        std::vector<uint16_t> positions;
    } cases[] = {
        // Runs beat gaps: 0,1 (129) wins over 0,2 (114).
        {L"fo", L"Foo", 129, {0, 1}},
        {L"foo", L"foo", 145, {0, 1, 2}},
        // Leading penalty 5 per skipped character, at most 15.
        {L"c", L"abc", 88, {2}},
        {L"d", L"abcd", 82, {3}},
        {L"e", L"abcde", 81, {4}},
        // Separator and camel-case bonuses; a capital after a capital gets neither.
        {L"b", L"a_b", 118, {2}},
        {L"b", L"a b", 118, {2}},
        {L"b", L"axb", 88, {2}},
        {L"b", L"aB", 124, {1}},
        {L"b", L"AB", 94, {1}},
        {L"\u0431", L"\u0434\u0411", 124, {1}},  // Cyrillic lower then upper
        // A word start later in the text beats the earlier run.
        {L"sa", L"Save As...", 137, {0, 5}},
        // Equal scores: the first path found (the earliest matches) wins.
        {L"ab", L"ab_ab", 127, {0, 1}},
        // Gaps: every matched character in order, however far apart.
        {L"ace", L"abcde", 113, {0, 2, 4}},
    };
    for (const Case& c : cases) {
        MatchResult r = Match(c.pattern, c.text);
        ASSERT_TRUE(r.matched) << c.pattern << " / " << c.text;
        EXPECT_EQ(r.score, c.score) << c.pattern << " / " << c.text;
        EXPECT_EQ(r.positions, c.positions) << c.pattern << " / " << c.text;
    }
}

TEST(FuzzyMatch, Failures) {
    struct Case {
        std::wstring pattern;
        std::wstring text;
    } cases[] = {
        {L"", L"abc"},             // an empty filter matches nothing
        {L"a", L""},
        {L"ba", L"ab"},            // order matters
        {L"abcd", L"abc"},         // pattern longer than the text
        {L"ss", L"\u00DF"},        // sharp s folds to nothing else
        {L"\u00DF", L"ss"},
        {std::wstring(257, L'a'), std::wstring(300, L'a')},  // more than 256 matched characters
    };
    for (const Case& c : cases) EXPECT_FALSE(Match(c.pattern, c.text).matched) << c.pattern << " / " << c.text;
    EXPECT_TRUE(Match(std::wstring(256, L'a'), std::wstring(256, L'a')).matched);
}

TEST(FuzzyMatch, CaseFolding) {
    struct Case {
        wchar_t in;
        wchar_t out;
    } cases[] = {
        {L'A', L'a'}, {L'Z', L'z'}, {L'a', L'a'}, {0xC0, 0xE0}, {0xD6, 0xF6}, {0xD7, 0xD7}, {0xD8, 0xF8},
        {0xDE, 0xFE}, {0xDF, 0xDF}, {0x391, 0x3B1}, {0x3A2, 0x3A2}, {0x3A9, 0x3C9}, {0x410, 0x430},
        {0x42F, 0x44F}, {0x401, 0x451}, {0x402, 0x452}, {0x40F, 0x45F}, {0x178, 0xFF}, {0x100, 0x101},
        {0x101, 0x101}, {0x130, 0x130}, {0x132, 0x133}, {0x139, 0x13A}, {0x147, 0x148}, {0x148, 0x148}, {0x14A, 0x14B},
        {0x176, 0x177}, {0x179, 0x17A}, {0x17D, 0x17E}, {0x17F, 0x17F}, {0x1F600, 0x1F600}, {0x4E00, 0x4E00},
    };
    for (const Case& c : cases) EXPECT_EQ(towlower_unicode(c.in), c.out) << std::hex << static_cast<int>(c.in);
    EXPECT_TRUE(Match(L"\u0401\u0416", L"\u0451\u0436").matched);  // ЁЖ matches ёж
    EXPECT_TRUE(Match(L"\u00C9T\u00C9", L"\u00E9t\u00E9").matched);
    EXPECT_TRUE(Match(L"\u0394", L"\u03B4").matched);
}

TEST(FuzzyMatch, RecursionLimitKeepsExploredPaths) {
    // The best path puts 'a' after the underscore (118), but reaching it takes more than nine
    // calls; the paths already explored still give the first 'a' (103).
    const std::wstring text = L"aaaaaaaaaaa_ab";
    MatchResult r = Match(L"ab", text);
    ASSERT_TRUE(r.matched);
    EXPECT_EQ(r.score, 103);
    EXPECT_EQ(r.positions, (std::vector<uint16_t>{0, 13}));

    uint16_t matches[kFuzzyMaxMatches];
    int score = 0;
    int counter = 0;
    ASSERT_TRUE(fuzzy_internal::fuzzy_match_recursive(L"ab", text.c_str(), score, text.c_str(), nullptr, matches,
                                                      kFuzzyMaxMatches, 0, counter, 1000));
    EXPECT_EQ(score, 118);
    EXPECT_EQ(matches[0], 12);
    EXPECT_EQ(matches[1], 13);
}

TEST(FuzzyMatch, LongTexts) {
    // Positions are 16-bit: a match within the first 65536 characters is exact, one beyond them
    // is not made (rather than reported at a wrapped position).
    std::wstring text(70000, L'x');
    text[65535] = L'q';
    MatchResult r = Match(L"q", text);
    ASSERT_TRUE(r.matched);
    EXPECT_EQ(r.positions, (std::vector<uint16_t>{65535}));
    EXPECT_EQ(r.score, 100 - 15 - 65535);

    std::wstring beyond(70000, L'x');
    beyond[65536] = L'q';
    EXPECT_FALSE(Match(L"q", beyond).matched);

    std::wstring start(100000, L'y');
    start[0] = L'q';
    r = Match(L"q", start);
    ASSERT_TRUE(r.matched);
    EXPECT_EQ(r.positions, (std::vector<uint16_t>{0}));
}

TEST(FuzzyRank, OrdersByScoreAndDropsMisses) {
    const std::vector<std::wstring> titles = {L"Save", L"Save As...", L"Close Tab", L"Paste", L"Toggle Status Bar",
                                              L"save"};
    FuzzyRanking ranking;
    ranking.SetTexts(titles.size(), [&](size_t i) -> const std::wstring& { return titles[i]; });
    ASSERT_EQ(ranking.Rank(L"sa"), 5u);
    std::vector<size_t> order;
    std::vector<int> scores;
    for (const ScoredMatch& m : ranking.Rows()) {
        order.push_back(m.index);
        scores.push_back(m.score);
    }
    // Equal scores keep the source order (Save before save).
    EXPECT_EQ(order, (std::vector<size_t>{1, 0, 5, 4, 2}));
    EXPECT_EQ(scores, (std::vector<int>{137, 128, 128, 100, 78}));
    EXPECT_EQ(ranking.PositionsOf(0), (std::set<uint16_t>{0, 5}));
    EXPECT_EQ(ranking.PositionsOf(4), (std::set<uint16_t>{3, 7}));
    EXPECT_TRUE(ranking.PositionsOf(5).empty());

    EXPECT_EQ(ranking.Rank(L""), 0u);
    EXPECT_TRUE(ranking.Empty());
}

TEST(FuzzyRank, ScoresFarApartStillRankInOrder) {
    // A very long text scores tens of thousands below a short one: the widest spread of scores.
    const std::vector<std::wstring> texts = {L"xa" + std::wstring(70000, L'y'), L"a", L"ba", L"xa"};
    FuzzyRanking ranking;
    ranking.SetTexts(texts.size(), [&](size_t i) -> const std::wstring& { return texts[i]; });
    ASSERT_EQ(ranking.Rank(L"a"), 4u);
    std::vector<size_t> order;
    for (const ScoredMatch& m : ranking.Rows()) order.push_back(m.index);
    EXPECT_EQ(order, (std::vector<size_t>{1, 2, 3, 0}));
    EXPECT_EQ(ranking[2].score, ranking[1].score);  // "ba" and "xa" tie: source order
}

TEST(FuzzyRank, TypingGivesTheSameRowsAsRankingAfresh) {
    // Typing narrows from the previous rows; every step must equal a ranking from scratch.
    std::vector<std::wstring> texts;
    const wchar_t* parts[] = {L"Open", L"file", L"_Save", L"Tab", L"schema", L"Offset", L" go", L"Fo"};
    for (size_t i = 0; i < 400; ++i)
        texts.push_back(std::wstring(parts[i % 8]) + parts[(i / 8) % 8] + parts[(i / 64) % 8] + std::to_wstring(i));
    auto text = [&](size_t i) -> const std::wstring& { return texts[i]; };
    FuzzyRanking typing;
    typing.SetTexts(texts.size(), text);
    for (const std::wstring& word : {std::wstring(L"openfile"), std::wstring(L"sgo"), std::wstring(L"FOO")}) {
        for (size_t n = 1; n <= word.size(); ++n) {
            FuzzyRanking fresh;
            fresh.SetTexts(texts.size(), text);
            fresh.Rank(word.substr(0, n));
            typing.Rank(word.substr(0, n));
            ASSERT_EQ(typing.Size(), fresh.Size()) << word.substr(0, n);
            for (size_t r = 0; r < fresh.Size(); ++r) {
                EXPECT_EQ(typing[r].index, fresh[r].index);
                EXPECT_EQ(typing[r].score, fresh[r].score);
                EXPECT_EQ(typing.PositionsOf(r), fresh.PositionsOf(r));
            }
        }
    }

    // New texts are ranked whole, whatever was typed before.
    typing.Rank(L"z");
    texts[1] = L"zzzq";
    typing.SetTexts(texts.size(), text);
    typing.Rank(L"z");
    ASSERT_EQ(typing.Rank(L"zq"), 1u);
    EXPECT_EQ(typing[0].index, 1u);
}
