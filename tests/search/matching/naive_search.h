// A plain model of the search, written straight from the rules: one offset at a time, one
// byte or character at a time, calling UnicodeSearch for every reduction. The engine's
// results must equal it exactly.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "search/text/search_types.h"

namespace naive {

struct Spec {
    wqz_nimbrel::PatternList patterns;
    bool caseInsensitive = false;
    std::vector<uint8_t> foldTable;
    wqz_nimbrel::CharPatternList charPatterns;
    bool ignoreMarks = false;
    wqz_nimbrel::NormForm form = wqz_nimbrel::NormForm::Exact;
    std::string encodingId;
};

// The UTF-8 reading rule: code point, with length 0 when there is no valid character.
uint32_t ReadUtf8(const std::vector<uint8_t>& doc, uint64_t offset, uint64_t end, uint32_t& length);

// The match length at offset (0 for none), reading no further than end.
uint32_t MatchAt(const std::vector<uint8_t>& doc, uint64_t offset, uint64_t end, const Spec& spec);

// MatchAt for every offset of the document.
std::vector<uint32_t> LengthsAt(const std::vector<uint8_t>& doc, const Spec& spec);

using Matches = std::vector<std::pair<uint64_t, uint64_t>>;  // (offset, length)

// The find-all loop with `threads` workers (before the overlap rule lowers it): slices,
// overlap, matches owned by the slice they start in, the scan going on at a match's end.
Matches FindAll(const std::vector<uint8_t>& doc, const Spec& spec, uint32_t threads,
                const std::vector<uint32_t>& lengths);

// One greedy scan of [from, to) with the given lengths.
Matches Greedy(const std::vector<uint32_t>& lengths, uint64_t from, uint64_t to);

}  // namespace naive
