#include "search/engine/slice_scanner.h"

#include <algorithm>

namespace wqz_nimbrel {

namespace {
constexpr uint32_t kCancelCheckEvery = 256;  // candidates between two looks at the cancel flag
}

SliceScanner::SliceScanner(const PatternMatcher& matcher, const ReadFn& read, uint64_t size,
                           const std::atomic<bool>* cancel, std::atomic<uint64_t>* progress, size_t chunkSize)
    : matcher_(matcher),
      read_(read),
      size_(size),
      cancel_(cancel),
      progress_(progress),
      chunk_(std::max<size_t>(chunkSize, 1)),
      window_(&read_) {}

void SliceScanner::report(uint64_t offset) {
    if (progress_ == nullptr) return;
    // A plain compare and store: the value only shows progress.
    if (progress_->load(std::memory_order_relaxed) < offset) progress_->store(offset, std::memory_order_relaxed);
}

size_t SliceScanner::load(uint64_t start, uint64_t chunkEnd) {
    uint64_t readEnd = std::min<uint64_t>(size_, chunkEnd + matcher_.lookahead());
    size_t want = static_cast<size_t>(readEnd > start ? readEnd - start : 0);
    if (buffer_.size() < want) buffer_.resize(want);
    size_t got = want > 0 ? read_(start, buffer_.data(), want) : 0;
    window_.reset(buffer_.data(), start, got);
    size_t reach = matcher_.filter().reach();
    size_t limit = static_cast<size_t>(chunkEnd - start);
    // A candidate needs the bytes the filter looks at; past the data none can match.
    if (got < reach) return 0;
    return std::min(limit, got - reach + 1);
}

bool SliceScanner::findAll(uint64_t from, uint64_t to, const MatchFn& onMatch) {
    to = std::min(to, size_);
    if (!matcher_.canMatch()) return true;
    const CandidateFilter& filter = matcher_.filter();
    uint64_t position = from;
    uint32_t sinceCheck = 0;
    while (position < to) {
        if (cancelled()) return false;
        report(position);
        const uint64_t chunkStart = position;
        const uint64_t chunkEnd = std::min<uint64_t>(to, chunkStart + chunk_);
        const size_t limit = load(chunkStart, chunkEnd);
        size_t index = 0;
        uint64_t next = chunkEnd;
        while (index < limit) {
            index = FindCandidate(filter, buffer_.data(), index, limit);
            if (index >= limit) break;
            const uint64_t offset = chunkStart + index;
            uint32_t length = matcher_.match(window_, offset, size_);
            if (length > 0) {
                if (!onMatch(offset, length, window_)) return false;
                if (offset + length > chunkEnd) {
                    next = offset + length;
                    break;
                }
                index += length;
            } else {
                ++index;
            }
            if (++sinceCheck >= kCancelCheckEvery) {
                sinceCheck = 0;
                if (cancelled()) return false;
            }
        }
        position = next;
    }
    return true;
}

bool SliceScanner::findFirst(uint64_t from, uint64_t to, const std::function<bool(uint64_t)>& giveUp,
                             uint64_t& offset, uint32_t& length) {
    to = std::min(to, size_);
    if (!matcher_.canMatch()) return false;
    const CandidateFilter& filter = matcher_.filter();
    uint32_t sinceCheck = 0;
    for (uint64_t chunkStart = from; chunkStart < to; chunkStart = std::min<uint64_t>(to, chunkStart + chunk_)) {
        if (cancelled() || (giveUp && giveUp(chunkStart))) return false;
        report(chunkStart);
        const uint64_t chunkEnd = std::min<uint64_t>(to, chunkStart + chunk_);
        const size_t limit = load(chunkStart, chunkEnd);
        for (size_t index = 0; index < limit; ++index) {
            index = FindCandidate(filter, buffer_.data(), index, limit);
            if (index >= limit) break;
            uint32_t found = matcher_.match(window_, chunkStart + index, size_);
            if (found > 0) {
                offset = chunkStart + index;
                length = found;
                return true;
            }
            if (++sinceCheck >= kCancelCheckEvery) {
                sinceCheck = 0;
                if (cancelled()) return false;
            }
        }
    }
    return false;
}

bool SliceScanner::findLast(uint64_t from, uint64_t to, const std::function<bool(uint64_t)>& giveUp,
                            uint64_t& offset, uint32_t& length) {
    to = std::min(to, size_);
    if (!matcher_.canMatch()) return false;
    const CandidateFilter& filter = matcher_.filter();
    uint32_t sinceCheck = 0;
    uint64_t chunkEnd = to;
    while (chunkEnd > from) {
        if (cancelled() || (giveUp && giveUp(chunkEnd))) return false;
        const uint64_t chunkStart = chunkEnd - std::min<uint64_t>(chunk_, chunkEnd - from);
        report(chunkStart);
        const size_t limit = load(chunkStart, chunkEnd);
        bool found = false;
        for (size_t index = 0; index < limit; ++index) {
            index = FindCandidate(filter, buffer_.data(), index, limit);
            if (index >= limit) break;
            uint32_t len = matcher_.match(window_, chunkStart + index, size_);
            if (len > 0) {
                offset = chunkStart + index;
                length = len;
                found = true;
            }
            if (++sinceCheck >= kCancelCheckEvery) {
                sinceCheck = 0;
                if (cancelled()) return false;
            }
        }
        if (found) return true;
        chunkEnd = chunkStart;
    }
    return false;
}

}  // namespace wqz_nimbrel
