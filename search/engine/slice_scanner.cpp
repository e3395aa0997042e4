#include "search/engine/slice_scanner.h"

#include <algorithm>
#include <chrono>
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

uint64_t SliceScanner::wanted(uint64_t start, uint64_t chunkEnd) const {
    const uint64_t readEnd = std::min<uint64_t>(size_, chunkEnd + matcher_.lookahead());
    return readEnd > start ? readEnd - start : 0;
}

size_t SliceScanner::limitFor(uint64_t start, uint64_t chunkEnd, size_t got) const {
    const size_t reach = matcher_.filter().reach();
    return got < reach ? 0 : static_cast<size_t>(std::min<uint64_t>(chunkEnd - start, got - reach + 1));
}

uint64_t SliceScanner::run(const uint8_t* data, uint64_t start, size_t got, uint64_t covered, uint64_t chunkEnd,
                           const TestFn& test) {
    const size_t limit = limitFor(start, chunkEnd, got);
    const uint64_t end = scan(data, start, got, limit, test);
    if (end == kStop) return kStop;
    if (end < limit) return start + end;  // its budget ran out: go on from there
    return start + std::max(end, covered);
}

uint64_t SliceScanner::copied(uint64_t start, uint64_t chunkEnd, const TestFn& test) {
    const size_t want = static_cast<size_t>(wanted(start, chunkEnd));
    if (buffer_.size() < want) buffer_.resize(want);
    const size_t got = want > 0 ? source_.read(start, buffer_.data(), want) : 0;
    return run(buffer_.data(), start, got, chunkEnd - start, chunkEnd, test);
}

uint64_t SliceScanner::visited(uint64_t start, uint64_t chunkEnd, const TestFn& test) {
    const size_t want = static_cast<size_t>(wanted(start, chunkEnd));
    const uint64_t span = chunkEnd - start;
    // In place when the first stretch holds the whole range, or enough of it to be worth a
    // visit; else a small copy across the seam, up to a little past it.
    const size_t seamTarget = std::min<size_t>(want, matcher_.filter().reach() + kSeamBytes);
    uint64_t next = chunkEnd;
    bool done = false;
    size_t filled = 0;
    source_.visit(start, want, [&](uint64_t, const uint8_t* bytes, size_t n) {
        if (filled == 0 && n >= seamTarget) {
            next = run(bytes, start, n, n >= want ? span : limitFor(start, chunkEnd, n), chunkEnd, test);
            done = true;
            return false;
        }
        const size_t take = std::min(n, seamTarget - filled);
        if (buffer_.size() < seamTarget) buffer_.resize(seamTarget);
        std::memcpy(buffer_.data() + filled, bytes, take);
        filled += take;
        if (filled < seamTarget) return true;
        next = run(buffer_.data(), start, filled, filled >= want ? span : limitFor(start, chunkEnd, filled), chunkEnd,
                   test);
        done = true;
        return false;
    });
    // The document ended before the range did (it became shorter during the search).
    if (!done) next = run(buffer_.data(), start, filled, span, chunkEnd, test);
    return next;
}

void SliceScanner::ReadPathChoice::record(bool inPlace, uint64_t bytes, uint64_t nanoseconds) {
    if (decided_ >= 0) return;
    ++turn_;
    // Seams and the ends of slices give short steps, which say little.
    if (bytes < kDefaultChunk / 2) return;
    const int path = inPlace ? 1 : 0;
    const double cost = static_cast<double>(nanoseconds) / static_cast<double>(bytes);
    // The lowest time is the one least disturbed by other work on the machine.
    if (taken_[path] == 0 || cost < best_[path]) best_[path] = cost;
    ++taken_[path];
    if (taken_[0] >= kSamples && taken_[1] >= kSamples) decided_ = best_[1] <= best_[0] ? 1 : 0;
}

uint64_t SliceScanner::step(uint64_t start, uint64_t chunkEnd, const TestFn& test) {
    if (!source_.visit) return copied(start, chunkEnd, test);
    const bool inPlace = choice_.inPlace();
    const auto began = std::chrono::steady_clock::now();
    const uint64_t next = inPlace ? visited(start, chunkEnd, test) : copied(start, chunkEnd, test);
    if (next != kStop && next > start) {
        const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began);
        choice_.record(inPlace, next - start, static_cast<uint64_t>(took.count()));
    }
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
