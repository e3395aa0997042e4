#include "search/slice_scanner.h"

#include <algorithm>
#include <cstring>

namespace wqz_nimbrel {

namespace {
constexpr uint32_t kCancelCheckEvery = 256;  // candidates between two looks at the cancel flag
// Candidates tested in one visit: a visit holds the document's reader lock, and an edit on the
// UI thread waits for it, so a chunk dense with candidates is split over several visits.
constexpr uint32_t kCandidatesPerVisit = 1024;
// Offsets covered by one copy across a seam between stretches; the copy is this much plus
// the filter's reach.
constexpr size_t kSeamBytes = 4096;
}  // namespace

SliceScanner::SliceScanner(const PatternMatcher& matcher, const ByteSource& source, uint64_t size,
                           const std::atomic<bool>* cancel, std::atomic<uint64_t>* progress, size_t chunkSize)
    : matcher_(matcher),
      source_(source),
      size_(size),
      cancel_(cancel),
      progress_(progress),
      chunk_(std::max<size_t>(chunkSize, 1)),
      window_(&source_.read) {}

void SliceScanner::report(uint64_t offset) {
    if (progress_ == nullptr) return;
    // A plain compare and store: the value only shows progress.
    if (progress_->load(std::memory_order_relaxed) < offset) progress_->store(offset, std::memory_order_relaxed);
}

uint64_t SliceScanner::scan(const uint8_t* data, uint64_t start, size_t got, size_t limit, const TestFn& test) {
    const CandidateFilter& filter = matcher_.filter();
    window_.reset(data, start, got);
    uint64_t index = 0;
    uint32_t tested = 0;
    while (index < limit) {
        index = FindCandidate(filter, data, static_cast<size_t>(index), limit);
        if (index >= limit) break;
        const uint64_t resume = test(start + index);
        if (resume == kStop) {
            index = kStop;
            break;
        }
        index = resume - start;
        ++tested;
        if (tested % kCancelCheckEvery == 0 && cancelled()) {
            index = kStop;
            break;
        }
        if (tested == kCandidatesPerVisit) break;
    }
    // The bytes of a visit are gone once it ends.
    window_.reset(nullptr, 0, 0);
    return index;
}

uint64_t SliceScanner::step(uint64_t start, uint64_t chunkEnd, const TestFn& test) {
    const uint64_t readEnd = std::min<uint64_t>(size_, chunkEnd + matcher_.lookahead());
    const size_t want = static_cast<size_t>(readEnd > start ? readEnd - start : 0);
    const size_t span = static_cast<size_t>(chunkEnd - start);
    const size_t reach = matcher_.filter().reach();
    // Candidates whose filter bytes lie within the first n bytes.
    auto limitFor = [&](size_t n) { return n < reach ? size_t(0) : std::min(span, n - reach + 1); };
    uint64_t next = chunkEnd;
    // covered: the offsets from start that are done once the scan gets through limit.
    auto run = [&](const uint8_t* data, size_t got, size_t covered) {
        const size_t limit = limitFor(got);
        const uint64_t end = scan(data, start, got, limit, test);
        if (end == kStop) {
            next = kStop;
        } else if (end < limit) {
            next = start + end;
        } else {
            next = start + std::max<uint64_t>(end, covered);
        }
    };

    if (!source_.visit) {
        if (buffer_.size() < want) buffer_.resize(want);
        const size_t got = want > 0 ? source_.read(start, buffer_.data(), want) : 0;
        run(buffer_.data(), got, span);
        return next;
    }
    // In place when the first stretch holds the whole range, or enough of it to be worth a
    // visit; else a small copy across the seam, up to a little past it.
    const size_t seamTarget = std::min(want, reach + kSeamBytes);
    bool done = false;
    size_t filled = 0;
    source_.visit(start, want, [&](uint64_t, const uint8_t* bytes, size_t n) {
        if (filled == 0 && n >= seamTarget) {
            run(bytes, n, n >= want ? span : limitFor(n));
            done = true;
            return false;
        }
        const size_t take = std::min(n, seamTarget - filled);
        if (buffer_.size() < seamTarget) buffer_.resize(seamTarget);
        std::memcpy(buffer_.data() + filled, bytes, take);
        filled += take;
        if (filled < seamTarget) return true;
        run(buffer_.data(), filled, filled >= want ? span : limitFor(filled));
        done = true;
        return false;
    });
    // The document ended before the range did (it became shorter during the search).
    if (!done) run(buffer_.data(), filled, span);
    return next;
}

bool SliceScanner::walk(uint64_t from, uint64_t to, const TestFn& test) {
    uint64_t position = from;
    while (position < to) {
        if (cancelled()) return false;
        report(position);
        position = step(position, std::min<uint64_t>(to, position + chunk_), test);
        if (position == kStop) return false;
    }
    return true;
}

bool SliceScanner::findAll(uint64_t from, uint64_t to, const MatchFn& onMatch) {
    to = std::min(to, size_);
    if (!matcher_.canMatch()) return true;
    return walk(from, to, [&](uint64_t offset) -> uint64_t {
        const uint32_t length = matcher_.match(window_, offset, size_);
        if (length == 0) return offset + 1;
        if (!onMatch(offset, length, window_)) return kStop;
        return offset + length;
    });
}

bool SliceScanner::findFirst(uint64_t from, uint64_t to, const std::function<bool(uint64_t)>& giveUp,
                             uint64_t& offset, uint32_t& length) {
    to = std::min(to, size_);
    if (!matcher_.canMatch()) return false;
    for (uint64_t chunkStart = from; chunkStart < to; chunkStart = std::min<uint64_t>(to, chunkStart + chunk_)) {
        if (cancelled() || (giveUp && giveUp(chunkStart))) return false;
        bool found = false;
        walk(chunkStart, std::min<uint64_t>(to, chunkStart + chunk_), [&](uint64_t at) -> uint64_t {
            const uint32_t len = matcher_.match(window_, at, size_);
            if (len == 0) return at + 1;
            offset = at;
            length = len;
            found = true;
            return kStop;
        });
        if (found) return true;
    }
    return false;
}

bool SliceScanner::findLast(uint64_t from, uint64_t to, const std::function<bool(uint64_t)>& giveUp,
                            uint64_t& offset, uint32_t& length) {
    to = std::min(to, size_);
    if (!matcher_.canMatch()) return false;
    uint64_t chunkEnd = to;
    while (chunkEnd > from) {
        if (cancelled() || (giveUp && giveUp(chunkEnd))) return false;
        const uint64_t chunkStart = chunkEnd - std::min<uint64_t>(chunk_, chunkEnd - from);
        bool found = false;
        walk(chunkStart, chunkEnd, [&](uint64_t at) -> uint64_t {
            const uint32_t len = matcher_.match(window_, at, size_);
            if (len > 0) {
                offset = at;
                length = len;
                found = true;
            }
            return at + 1;
        });
        if (found) return true;
        chunkEnd = chunkStart;
    }
    return false;
}

}  // namespace wqz_nimbrel
