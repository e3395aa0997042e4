// Matching: does the query match the document at one offset, and how many bytes long is the
// match? A PatternMatcher is compiled once per search from the request (folded patterns,
// decoded characters, the candidate filter) and then only reads; the search threads share it.
//
// Byte patterns are tried in list order and the first that matches decides the length. When
// character patterns are present they alone decide: the document's characters are read in
// the search's encoding, reduced (marks skipped, base character, simple fold) and compared
// with the pattern units. Multi-byte encodings other than UTF-8/16/32 are matched through
// their byte patterns instead, folding the bytes that are ASCII letters of the query.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/matching/byte_scan.h"
#include "search/matching/byte_window.h"
#include "search/matching/search_request.h"
#include "search/text/char_decoder.h"
#include "search/text/search_types.h"

namespace wqz_nimbrel {

class CharKeys;

class PatternMatcher {
public:
    // withFilter builds the candidate filter (a search does; a single test at one offset
    // does not need it).
    PatternMatcher(const MatchSpec& spec, bool withFilter);

    // The length of the match at offset, 0 when there is none. end bounds every read.
    uint32_t match(ByteWindow& window, uint64_t offset, uint64_t end) const;

    // False when no offset can ever match (no usable pattern).
    bool canMatch() const { return canMatch_; }
    // Bytes after an offset that a match (and the filter) usually needs in the buffer; a
    // longer match is read through the window's reader.
    uint32_t lookahead() const { return lookahead_; }
    const CandidateFilter& filter() const { return filter_; }

private:
    uint32_t matchBytes(ByteWindow& window, uint64_t offset, uint64_t end) const;
    uint32_t matchChars(ByteWindow& window, uint64_t offset, uint64_t end) const;
    bool isInForm(ByteWindow& window, uint64_t from, uint64_t to) const;
    void buildByteFilter();
    void buildCharFilter();

    bool useChars_ = false;
    bool canMatch_ = true;
    uint32_t lookahead_ = 0;
    CandidateFilter filter_;

    // Byte patterns and the folding of their comparison.
    PatternList patterns_;
    bool identity_ = true;
    uint8_t fold_[256];
    PatternList folded_;
    PatternList letters_;  // per pattern: 1 where a byte folds; empty when every byte does

    // Character patterns.
    std::vector<std::u32string> charPatterns_;
    CharDecoder decoder_;
    bool caseInsensitive_ = false;
    bool ignoreMarks_ = false;
    NormForm form_ = NormForm::Exact;
    const CharKeys* keys_ = nullptr;
};

}  // namespace wqz_nimbrel
