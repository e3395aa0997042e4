#include "views/navigation/fuzzy_match.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cwchar>

namespace wqz_nimbrel {

namespace {

// Every folded character lies below this code, so one table answers all of them.
constexpr wchar_t kFoldTableSize = 0x460;

constexpr wchar_t FoldByRule(wchar_t c) {
    if ((c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE)) return c + 0x20;
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3A9)) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c == 0x401) return 0x451;
    if (c >= 0x402 && c <= 0x40F) return c + 0x50;
    if (c == 0x178) return 0xFF;
    bool even = (c % 2) == 0;
    if (even && ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)))
        return c + 1;
    if (!even && ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))) return c + 1;
    return c;
}

constexpr auto kFoldTable = [] {
    std::array<wchar_t, kFoldTableSize> table{};
    for (wchar_t c = 0; c < kFoldTableSize; ++c) table[static_cast<size_t>(c)] = FoldByRule(c);
    return table;
}();

inline wchar_t Fold(wchar_t c) { return c >= 0 && c < kFoldTableSize ? kFoldTable[static_cast<size_t>(c)] : c; }

bool IsLowerForCamel(wchar_t c) {
    if ((c >= 0x61 && c <= 0x7A) || (c >= 0xE0 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFE)) return true;
    if ((c >= 0x430 && c <= 0x44F) || (c >= 0x451 && c <= 0x45F)) return true;
    if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3C9)) return true;
    bool odd = (c % 2) == 1;
    if (odd && ((c >= 0x101 && c <= 0x12F) || (c >= 0x133 && c <= 0x137) || (c >= 0x14B && c <= 0x177)))
        return true;
    return !odd && ((c >= 0x13A && c <= 0x148) || (c >= 0x17A && c <= 0x17E));
}

bool IsUpperForCamel(wchar_t c) { return Fold(c) != c; }

// Positions are 16-bit, so only the first 65536 characters of a text take part in a match (and
// in its length); a longer text never yields a wrapped position.
constexpr ptrdiff_t kMaxTextIndex = 0xFFFF;

size_t MatchableLength(const wchar_t* text) { return wcsnlen(text, static_cast<size_t>(kMaxTextIndex) + 1); }

// The first character in [str, end) that is `a` or `b`, or `end`. Four characters are compared
// at a time; the compiler maps the vectors onto whatever the processor offers.
const wchar_t* FindEither(const wchar_t* str, const wchar_t* end, wchar_t a, wchar_t b) {
    using Lanes = int32_t __attribute__((vector_size(16)));
    static_assert(sizeof(wchar_t) == sizeof(int32_t));
    const Lanes va = {a, a, a, a};
    const Lanes vb = {b, b, b, b};
    for (; end - str >= 4; str += 4) {
        Lanes v;
        std::memcpy(&v, str, sizeof v);
        const Lanes hit = (v == va) | (v == vb);
        uint64_t halves[2];
        std::memcpy(halves, &hit, sizeof halves);
        if ((halves[0] | halves[1]) != 0) break;
    }
    while (str < end && *str != a && *str != b) ++str;
    return str;
}

// The one character besides `lower` itself that folds to `lower`, or `lower` when there is none.
// The folding table maps at most one other character onto each result.
constexpr auto kUnfoldTable = [] {
    std::array<wchar_t, kFoldTableSize> table{};
    for (wchar_t c = 0; c < kFoldTableSize; ++c) table[static_cast<size_t>(c)] = c;
    for (wchar_t c = 0; c < kFoldTableSize; ++c)
        if (kFoldTable[static_cast<size_t>(c)] != c) table[static_cast<size_t>(kFoldTable[static_cast<size_t>(c)])] = c;
    return table;
}();

}  // namespace

wchar_t towlower_unicode(wchar_t c) { return Fold(c); }

uint64_t FuzzyCharMask(const wchar_t* text) {
    uint64_t mask = 0;
    for (; *text != 0; ++text) {
        wchar_t f = Fold(*text);
        // Folded text has no capitals, so lower-case letters take their slots and every
        // printable ASCII character that can be typed gets a bit of its own.
        if (f >= 0x60 && f < 0x80) f -= 0x20;
        mask |= uint64_t{1} << (static_cast<uint32_t>(f) & 63);
    }
    return mask;
}

FuzzyPattern::FuzzyPattern(const wchar_t* pattern) : mask(FuzzyCharMask(pattern)) {
    for (; *pattern != 0; ++pattern) {
        wchar_t f = Fold(*pattern);
        lower.push_back(f);
        upper.push_back(f < kFoldTableSize ? kUnfoldTable[static_cast<size_t>(f)] : f);
    }
}

namespace {

// What stays the same through one search: the pattern, the text and the limits.
struct MatchContext {
    const FuzzyPattern::Chars& lower;
    const FuzzyPattern::Chars& upper;
    int matchBase;          // nextMatch at the pattern's first character
    const wchar_t* strBegin;
    const wchar_t* strEnd;  // the end of the matchable part
    int textLength;         // L of the unmatched-letter penalty
    int recursionLimit;
};

int ScorePath(const MatchContext& ctx, const uint16_t* matches, int n) {
    int score = 100;
    score += std::max(-5 * static_cast<int>(matches[0]), -15);
    score -= ctx.textLength - n;
    for (int k = 0; k < n; ++k) {
        uint16_t m = matches[k];
        if (k > 0 && m == matches[k - 1] + 1) {
            score += 15;
        } else if (m == 0) {
            score += 15;
            continue;
        }
        if (m > 0) {
            wchar_t before = ctx.strBegin[m - 1];
            if (before == L'_' || before == L' ') score += 30;
            if (IsLowerForCamel(before) && IsUpperForCamel(ctx.strBegin[m])) score += 30;
        }
    }
    return score;
}

// The pattern character to match next is the one at nextMatch - matchBase. A text character
// matches when it equals the folded pattern character or the one other character that folds to
// it, which saves folding the text.
bool MatchFrom(const MatchContext& ctx, const wchar_t* str, int& outScore, const uint16_t* srcMatches,
               uint16_t* matches, int maxMatches, int nextMatch, int& recursionCount) {
    ++recursionCount;
    if (recursionCount >= ctx.recursionLimit) return false;
    const int patternEnd = ctx.matchBase + static_cast<int>(ctx.lower.size());
    if (nextMatch >= patternEnd || str >= ctx.strEnd) return false;

    // Entries past the pattern's end are never read, so only those before it are copied.
    const size_t used = static_cast<size_t>(std::min(patternEnd, kFuzzyMaxMatches));
    bool recursiveMatch = false;
    int bestRecursiveScore = 0;
    uint16_t bestRecursiveMatches[kFuzzyMaxMatches];
    bool firstMatch = true;
    wchar_t lower = ctx.lower[static_cast<size_t>(nextMatch - ctx.matchBase)];
    wchar_t upper = ctx.upper[static_cast<size_t>(nextMatch - ctx.matchBase)];

    for (; nextMatch < patternEnd; ++str) {
        str = FindEither(str, ctx.strEnd, lower, upper);
        if (str >= ctx.strEnd) break;
        if (nextMatch >= maxMatches) return false;
        if (firstMatch && srcMatches) {
            std::memcpy(matches, srcMatches, static_cast<size_t>(nextMatch) * sizeof(uint16_t));
            firstMatch = false;
        }
        // Could the same pattern character match later with a better score?
        uint16_t recursiveMatches[kFuzzyMaxMatches];
        int recursiveScore = 0;
        if (MatchFrom(ctx, str + 1, recursiveScore, matches, recursiveMatches, kFuzzyMaxMatches, nextMatch,
                      recursionCount)) {
            if (!recursiveMatch || recursiveScore > bestRecursiveScore) {
                std::memcpy(bestRecursiveMatches, recursiveMatches, used * sizeof(uint16_t));
                bestRecursiveScore = recursiveScore;
            }
            recursiveMatch = true;
        }
        matches[nextMatch++] = static_cast<uint16_t>(str - ctx.strBegin);
        if (nextMatch < patternEnd) {
            lower = ctx.lower[static_cast<size_t>(nextMatch - ctx.matchBase)];
            upper = ctx.upper[static_cast<size_t>(nextMatch - ctx.matchBase)];
        }
    }

    const bool matched = nextMatch == patternEnd;
    if (matched) outScore = ScorePath(ctx, matches, nextMatch);
    if (recursiveMatch && (!matched || bestRecursiveScore > outScore)) {
        std::memcpy(matches, bestRecursiveMatches, used * sizeof(uint16_t));
        outScore = bestRecursiveScore;
        return true;
    }
    return matched;
}

bool Search(const FuzzyPattern::Chars& lower, const FuzzyPattern::Chars& upper, const wchar_t* str, int& outScore,
            const wchar_t* strBegin, size_t length, const uint16_t* srcMatches, uint16_t* matches, int maxMatches,
            int nextMatch, int& recursionCount, int recursionLimit) {
    const MatchContext ctx{lower,           upper, nextMatch, strBegin, strBegin + length, static_cast<int>(length),
                           recursionLimit};
    return MatchFrom(ctx, str, outScore, srcMatches, matches, maxMatches, nextMatch, recursionCount);
}

// One cheap pass: a text that does not hold the pattern as a subsequence cannot match, and most
// rows that pass the character summary but still miss are rejected here before any recursion.
bool IsSubsequence(const FuzzyPattern::Chars& lower, const FuzzyPattern::Chars& upper, const wchar_t* text,
                   const wchar_t* end) {
    for (size_t p = 0; p < lower.size(); ++p, ++text) {
        text = FindEither(text, end, lower[p], upper[p]);
        if (text >= end) return false;
    }
    return true;
}

}  // namespace

bool FuzzyPattern::Match(const wchar_t* text, int& score, uint16_t* matches) const {
    if (lower.empty() || lower.size() > static_cast<size_t>(kFuzzyMaxMatches)) return false;
    const size_t length = MatchableLength(text);
    if (!IsSubsequence(lower, upper, text, text + length)) return false;
    int recursionCount = 0;
    return Search(lower, upper, text, score, text, length, nullptr, matches, kFuzzyMaxMatches, 0, recursionCount,
                  kFuzzyRecursionLimit);
}

namespace fuzzy_internal {

bool fuzzy_match_recursive(const wchar_t* pattern, const wchar_t* str, int& outScore, const wchar_t* strBegin,
                           const uint16_t* srcMatches, uint16_t* matches, int maxMatches, int nextMatch,
                           int& recursionCount, int recursionLimit) {
    const FuzzyPattern prepared(pattern);
    return Search(prepared.Lower(), prepared.Upper(), str, outScore, strBegin, MatchableLength(strBegin), srcMatches,
                  matches, maxMatches, nextMatch, recursionCount, recursionLimit);
}

}  // namespace fuzzy_internal

bool FuzzyMatch(const wchar_t* pattern, const wchar_t* text, int& score, uint16_t* matches) {
    return FuzzyPattern(pattern).Match(text, score, matches);
}

}  // namespace wqz_nimbrel
