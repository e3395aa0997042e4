// The ranked rows of an overlay's list: which texts of a source list match a filter, best score
// first, and the matched character positions of each listed row for highlighting.
//
// The texts are copied into one buffer when the source list is set, each with a summary of its
// characters that rejects most texts without reading them, and every listed row's positions live
// in one pool: a keystroke over 100,000 rows reads memory in order and allocates a few vectors
// instead of a set per row. While the filter only grows (typing at its end), the
// next ranking tests only the rows that matched before: a text that does not hold a filter as a
// subsequence cannot hold a longer one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace wqz_nimbrel {

// One listed row: its index in the source list, its score and where its positions start in the
// ranking's pool (the filter's length of entries, ascending).
struct ScoredMatch {
    size_t index = 0;
    int score = 0;
    uint32_t positionsAt = 0;
};

class FuzzyRanking {
public:
    // Replaces the source list with texts [0, count) (copied) and lists nothing.
    void SetTexts(size_t count, const std::function<const std::wstring&(size_t index)>& text);
    // No texts, no rows.
    void Clear();
    size_t TextCount() const { return starts.size(); }

    // Ranks the texts against `pattern`; an empty pattern lists nothing. Rows with equal scores
    // keep the source order. Returns the number of rows listed.
    size_t Rank(const std::wstring& pattern);

    size_t Size() const { return rows.size(); }
    bool Empty() const { return rows.empty(); }
    const ScoredMatch& operator[](size_t row) const { return rows[row]; }
    const std::vector<ScoredMatch>& Rows() const { return rows; }
    // Matched positions of a listed row; empty for a row out of range.
    std::set<uint16_t> PositionsOf(size_t row) const;

private:
    const wchar_t* TextAt(size_t index) const { return chars.data() + starts[index]; }
    // Best score first; equal scores in source order.
    void SortByScore();

    std::vector<wchar_t> chars;    // every text followed by a 0
    std::vector<uint32_t> starts;  // where each text begins in `chars`
    std::vector<uint64_t> masks;   // FuzzyCharMask of each text: most misses end there
    std::wstring pattern;
    std::vector<ScoredMatch> rows;
    std::vector<ScoredMatch> sorted;  // scratch of SortByScore
    std::vector<uint16_t> pool;
    // The source indices that matched `pattern`, ascending.
    std::vector<size_t> candidates;
};

}  // namespace wqz_nimbrel
