/*
 * Both functions read the file directly. The matcher's window is never given a buffer, so every
 * view goes through File::readBytes. The character decoder reads at most four bytes.
 */
#include "search/matching/match_patterns.h"

#include <algorithm>

#include "core/file.h"
#include "search/matching/byte_window.h"
#include "search/text/char_decoder.h"
#include "search/matching/pattern_matcher.h"

namespace wqz_nimbrel {

uint32_t MatchPatternsAtOffset(File* file, uint64_t offset, uint64_t end, const PatternList& patterns,
                               bool caseInsensitive, const std::vector<uint8_t>& foldTable,
                               const CharPatternList& charPatterns, bool ignoreMarks, NormForm form) {
    if (file == nullptr) return 0;
    // No candidate filter is built, since only this one offset is tested.
    PatternMatcher matcher(MatchSpec{patterns, caseInsensitive, foldTable, charPatterns, ignoreMarks, form, ""}, false);
    ReadFn read = [file](uint64_t at, uint8_t* out, size_t count) { return file->readBytes(at, out, count); };
    // Without reset the buffer is empty (base 0, length 0), so every view with want above zero
    // falls through to the reader.
    ByteWindow window(&read);
    return matcher.match(window, offset, end);
}

uint32_t ReadUTF8CharFromFile(File* file, uint64_t offset, uint64_t end, uint32_t& length) {
    length = 0;
    if (file == nullptr || offset >= end) return 0;
    uint8_t bytes[4];
    // Four bytes is the longest UTF-8 character; the read is clipped at end, e.g. offset 10 and
    // end 12 read only 2 bytes.
    size_t want = static_cast<size_t>(std::min<uint64_t>(4, end - offset));
    size_t got = file->readBytes(offset, bytes, want);
    uint32_t cp = 0;
    length = CharDecoder::decodeUtf8(bytes, got, cp);
    return length > 0 ? cp : 0;
}

}  // namespace wqz_nimbrel
