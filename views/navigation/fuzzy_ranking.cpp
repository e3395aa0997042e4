/*
 * Packs a source list into one buffer with a character mask per text, then ranks it against a
 * filter. Rank rejects texts by mask, matches the rest, stores each match's positions in one pool
 * and sorts the rows best first. The indices that matched are kept, so a filter that extends the
 * previous one scans only those.
 */
#include "views/navigation/fuzzy_ranking.h"

#include <algorithm>

#include "views/navigation/fuzzy_match.h"

namespace wqz_nimbrel {

// The callback is called twice for each index, once to size the buffer and once to copy, and must
// return the same text both times; each text gets a trailing 0 so TextAt yields a terminated
// string.
void FuzzyRanking::SetTexts(size_t count, const std::function<const std::wstring&(size_t index)>& text) {
    Clear();
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) total += text(i).size() + 1;
    chars.reserve(total);
    starts.reserve(count);
    masks.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::wstring& t = text(i);
        starts.push_back(static_cast<uint32_t>(chars.size()));
        masks.push_back(FuzzyCharMask(t.c_str()));
        chars.insert(chars.end(), t.begin(), t.end());
        chars.push_back(0);
    }
}

void FuzzyRanking::Clear() {
    chars.clear();
    starts.clear();
    masks.clear();
    pattern.clear();
    rows.clear();
    pool.clear();
    candidates.clear();
}

size_t FuzzyRanking::Rank(const std::wstring& newPattern) {
    // Only a longer filter that keeps the old one as its start can skip rows that failed before.
    const bool narrowing =
        !pattern.empty() && newPattern.size() > pattern.size() && newPattern.starts_with(pattern);
    rows.clear();
    pool.clear();
    pattern = newPattern;
    if (pattern.empty()) {
        candidates.clear();
        return 0;
    }

    uint16_t matches[kFuzzyMaxMatches];
    const FuzzyPattern prepared(pattern);
    const uint64_t need = prepared.Mask();
    auto test = [&](size_t i) {
        int score = 0;
        if ((masks[i] & need) != need) return;
        if (!prepared.Match(TextAt(i), score, matches)) return;
        rows.push_back({i, score, static_cast<uint32_t>(pool.size())});
        pool.insert(pool.end(), matches, matches + pattern.size());
    };
    if (narrowing) {
        for (size_t i : candidates) test(i);
    } else {
        for (size_t i = 0; i < starts.size(); ++i) test(i);
    }

    // Taken before SortByScore, while rows are still in source order, so candidates stays
    // ascending for the next narrowing scan.
    candidates.clear();
    candidates.reserve(rows.size());
    for (const ScoredMatch& m : rows) candidates.push_back(m.index);

    SortByScore();
    return rows.size();
}

void FuzzyRanking::SortByScore() {
    if (rows.size() < 2) return;
    const auto [lo, hi] = std::minmax_element(rows.begin(), rows.end(),
                                              [](const ScoredMatch& a, const ScoredMatch& b) { return a.score < b.score; });
    const int64_t low = lo->score;
    const int64_t range = int64_t{hi->score} - low + 1;
    // Counting needs one bucket per score in the range, so it is used only while the range stays
    // within four buckets per row plus 1024; a wider spread falls back to a comparison sort with
    // index as tie-break.
    if (range > static_cast<int64_t>(rows.size()) * 4 + 1024) {
        std::sort(rows.begin(), rows.end(), [](const ScoredMatch& a, const ScoredMatch& b) {
            return a.score != b.score ? a.score > b.score : a.index < b.index;
        });
        return;
    }
    // Scores span a narrow range: counting places every row in one pass. The rows arrive in
    // source order, so equal scores keep it, as the comparison above would.
    std::vector<uint32_t> start(static_cast<size_t>(range) + 1, 0);
    // Bucket k holds score top - k and is counted at k + 1, so the prefix sums give each bucket's
    // first slot: scores 120, 100, 120 for rows 3, 5, 7 put rows 3 and 7 at slots 0 and 1, and row
    // 5 at slot 2.
    for (const ScoredMatch& m : rows) ++start[static_cast<size_t>(hi->score - m.score) + 1];
    for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    sorted.resize(rows.size());
    const int top = hi->score;
    for (const ScoredMatch& m : rows) sorted[start[static_cast<size_t>(top - m.score)]++] = m;
    rows.swap(sorted);
}

std::set<uint16_t> FuzzyRanking::PositionsOf(size_t row) const {
    if (row >= rows.size()) return {};
    const uint16_t* first = pool.data() + rows[row].positionsAt;
    return std::set<uint16_t>(first, first + pattern.size());
}

}  // namespace wqz_nimbrel
