// Fuzzy matching for the command palette and the switcher: does every character of a filter
// occur in a text in order (case-insensitively), how good is the match, and where are the
// matched characters. Pure functions, no state between calls.
//
// The score favours matches at the start of the text, after '_' or ' ', at a capital that
// follows a lower-case letter, and in runs; unmatched characters cost one point each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wqz_nimbrel {

// Lower-case form of one character for ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic;
// every other character is returned unchanged.
wchar_t towlower_unicode(wchar_t c);

namespace fuzzy_internal {

// Matches `pattern` against `str` (a suffix of the text that starts at `strBegin`). On true,
// outScore holds the score and matches[0 .. pattern length) the matched indices, ascending.
// recursionCount is shared by every call of one search; past recursionLimit - 1 calls, later
// alternatives are not explored.
bool fuzzy_match_recursive(const wchar_t* pattern, const wchar_t* str, int& outScore, const wchar_t* strBegin,
                           const uint16_t* srcMatches, uint16_t* matches, int maxMatches, int nextMatch,
                           int& recursionCount, int recursionLimit);

}  // namespace fuzzy_internal

// A 64-bit summary of which folded characters a text holds. A text can match a pattern only when
// its summary holds every bit of the pattern's; the converse is not true.
uint64_t FuzzyCharMask(const wchar_t* text);

constexpr int kFuzzyMaxMatches = 256;
constexpr int kFuzzyRecursionLimit = 10;

// A filter prepared once for matching many texts: its folded characters and, for each, the one
// other character that folds to it.
class FuzzyPattern {
public:
    using Chars = std::vector<wchar_t>;

    explicit FuzzyPattern(const wchar_t* pattern);
    explicit FuzzyPattern(const std::wstring& pattern) : FuzzyPattern(pattern.c_str()) {}

    // The overlays' match: a fresh counter, 256 match slots, recursion limit 10. On true, score
    // holds the score and matches[0 .. Length()) the matched indices of the text, ascending;
    // `matches` must hold kFuzzyMaxMatches entries.
    bool Match(const wchar_t* text, int& score, uint16_t* matches) const;

    size_t Length() const { return lower.size(); }
    uint64_t Mask() const { return mask; }
    const Chars& Lower() const { return lower; }
    const Chars& Upper() const { return upper; }

private:
    Chars lower;
    Chars upper;
    uint64_t mask = 0;
};

// FuzzyPattern(pattern).Match(text, ...), for a single text.
bool FuzzyMatch(const wchar_t* pattern, const wchar_t* text, int& score, uint16_t* matches);
inline bool FuzzyMatch(const std::wstring& pattern, const std::wstring& text, int& score, uint16_t* matches) {
    return FuzzyMatch(pattern.c_str(), text.c_str(), score, matches);
}

}  // namespace wqz_nimbrel
