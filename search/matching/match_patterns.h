// Matching at one offset of a document, for callers outside the engine. The engine itself
// compiles a PatternMatcher once and runs it over its read buffers; these functions use the
// same matcher and read through File::readBytes.
#pragma once

#include <cstdint>
#include <vector>

#include "search/text/search_types.h"

namespace wqz_nimbrel {

class File;

// The length in bytes of the match at offset (characters read as UTF-8), 0 when there is
// none. end bounds every read.
uint32_t MatchPatternsAtOffset(File* file, uint64_t offset, uint64_t end, const PatternList& patterns,
                               bool caseInsensitive, const std::vector<uint8_t>& foldTable,
                               const CharPatternList& charPatterns, bool ignoreMarks, NormForm form);

// One UTF-8 character at offset: its code point, with length set to its byte count (0 and
// length 0 when there is no valid character before end).
uint32_t ReadUTF8CharFromFile(File* file, uint64_t offset, uint64_t end, uint32_t& length);

}  // namespace wqz_nimbrel
