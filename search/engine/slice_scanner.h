// Reading: walks a range of the document, filtering candidates straight in the stored bytes
// where the source hands them out in place (a small copy only across the seams between its
// stretches) and in copied chunks otherwise, and asks the matcher about the candidates.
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
    // Bytes per read or visit. A visit holds the document's reader lock, so an edit on the UI
    // thread waits for the longest visit in flight: 64 KiB halved the median wait of 256 KiB.
    static constexpr size_t kDefaultChunk = 64 * 1024;

    // size is the document size that bounds every match; cancel (may be null) stops a scan
    // between chunks and candidates; progress (may be null) receives the highest offset reached.
    SliceScanner(const PatternMatcher& matcher, const ByteSource& source, uint64_t size,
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
    // Whether to filter a mapped chunk in place or copy it out first. Where the page cache
    // holds the file in large pages the mapping is cheaper; in small pages, faulting them in
    // can cost more than a read copying them out. Which holds cannot be seen, so a scan times
    // both on its first chunks, alternating, and keeps the one of the lower best time.
    class ReadPathChoice {
    public:
        bool inPlace() const { return decided_ >= 0 ? decided_ == 1 : turn_ % 2 == 0; }
        void record(bool inPlace, uint64_t bytes, uint64_t nanoseconds);

    private:
        static constexpr int kSamples = 8;
        uint32_t turn_ = 0;
        int taken_[2] = {0, 0};
        double best_[2] = {0, 0};  // nanoseconds per byte
        int decided_ = -1;
    };

    static constexpr uint64_t kStop = UINT64_MAX;
    // Tells what to do after a candidate at offset: the offset to go on at (above it), or kStop.
    using TestFn = std::function<uint64_t(uint64_t offset)>;

    bool cancelled() const { return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed); }
    void report(uint64_t offset);
    // Runs test on every candidate in [from, to), ascending. False when test or cancel stopped it.
    bool walk(uint64_t from, uint64_t to, const TestFn& test);
    // One read or visit from start, for candidates below chunkEnd; returns where the walk goes on.
    uint64_t step(uint64_t start, uint64_t chunkEnd, const TestFn& test);
    uint64_t copied(uint64_t start, uint64_t chunkEnd, const TestFn& test);
    uint64_t visited(uint64_t start, uint64_t chunkEnd, const TestFn& test);
    // The bytes a step reads: its candidates and what the matcher and filter need past them.
    uint64_t wanted(uint64_t start, uint64_t chunkEnd) const;
    // Candidates whose filter bytes lie within the first got bytes.
    size_t limitFor(uint64_t start, uint64_t chunkEnd, size_t got) const;
    // Scans got bytes at data from start; covered: the offsets done once the scan gets
    // through all its candidates. Returns where the walk goes on, or kStop.
    uint64_t run(const uint8_t* data, uint64_t start, size_t got, uint64_t covered, uint64_t chunkEnd,
                 const TestFn& test);
    // The candidate loop over data, the bytes [start, start + got); candidates below limit.
    // Returns the index it stopped at (below limit when its budget ran out), or kStop.
    uint64_t scan(const uint8_t* data, uint64_t start, size_t got, size_t limit, const TestFn& test);

    const PatternMatcher& matcher_;
    const ByteSource& source_;
    uint64_t size_;
    const std::atomic<bool>* cancel_;
    std::atomic<uint64_t>* progress_;
    size_t chunk_;
    std::vector<uint8_t> buffer_;
    ByteWindow window_;
    ReadPathChoice choice_;
};

}  // namespace wqz_nimbrel
