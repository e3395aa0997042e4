// Reading: walks a range of the document in chunks read with one bulk call each (overlapping
// by what a match needs past the chunk), lets the candidate filter skip the offsets that
// cannot start a match and asks the matcher about the others.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "search/matching/byte_window.h"
#include "search/matching/pattern_matcher.h"

namespace wqz_nimbrel {

class SliceScanner {
public:
    static constexpr size_t kDefaultChunk = 256 * 1024;

    // size is the document size that bounds every match; cancel (may be null) stops a scan
    // between chunks and candidates; progress (may be null) receives the highest offset reached.
    SliceScanner(const PatternMatcher& matcher, const ReadFn& read, uint64_t size,
                 const std::atomic<bool>* cancel, std::atomic<uint64_t>* progress,
                 size_t chunkSize = kDefaultChunk);

    // Called for each match with its offset and length and the window that holds its bytes;
    // returns false to stop the scan.
    using MatchFn = std::function<bool(uint64_t offset, uint32_t length, ByteWindow& window)>;

    // Every match starting in [from, to): after a match the scan goes on at its end, so the
    // matches of one scan never overlap. False when stopped by cancel or by onMatch.
    bool findAll(uint64_t from, uint64_t to, const MatchFn& onMatch);
    // The lowest offset in [from, to) at which a match starts (every offset tested on its
    // own). giveUp(offset) is asked before each chunk; true abandons the scan.
    bool findFirst(uint64_t from, uint64_t to, const std::function<bool(uint64_t)>& giveUp, uint64_t& offset,
                   uint32_t& length);
    // The highest such offset in [from, to), scanning chunks from the top down.
    bool findLast(uint64_t from, uint64_t to, const std::function<bool(uint64_t)>& giveUp, uint64_t& offset,
                  uint32_t& length);

private:
    bool cancelled() const { return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed); }
    // Reads the chunk starting at start for candidates below chunkEnd; returns the index up to
    // which the filter may look (candidates at or past it cannot match).
    size_t load(uint64_t start, uint64_t chunkEnd);
    void report(uint64_t offset);

    const PatternMatcher& matcher_;
    const ReadFn& read_;
    uint64_t size_;
    const std::atomic<bool>* cancel_;
    std::atomic<uint64_t>* progress_;
    size_t chunk_;
    std::vector<uint8_t> buffer_;
    ByteWindow window_;
};

}  // namespace wqz_nimbrel
