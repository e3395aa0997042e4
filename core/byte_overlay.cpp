/*
 * Keeps edited bytes as a std::map from a run's start offset to its bytes, with runs that never
 * overlap, and count_ holding the total number of stored bytes. Every operation starts at
 * firstRunAtOrAfter, which finds the run covering an offset or else the next run. set overwrites
 * in place when one run covers the whole range; otherwise it erases the range, then appends to a
 * run ending exactly at offset or inserts a new one, and may absorb a small following run. erase
 * trims, splits or drops runs and keeps count_ in step. forEachRun, applyTo and forEachGap walk
 * the runs in ascending order from that first run.
 */
#include "core/byte_overlay.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace wqz_nimbrel {

namespace {
// A following run is merged into a new one only when that is cheap: merging copies it.
constexpr uint64_t kMergeCopyLimit = 4096;

// One past the last offset the run covers.
uint64_t runEnd(uint64_t start, const ByteVector& bytes) { return start + bytes.size(); }
}  // namespace

// upper_bound gives the first run starting after offset; the run before it is returned instead if
// it still covers offset. With runs at 10 (5 bytes) and 20, offset 12 gives the run at 10 (end 15
// > 12), and offset 16 gives the run at 20.
ByteOverlay::Runs::const_iterator ByteOverlay::firstRunAtOrAfter(uint64_t offset) const {
    auto it = runs_.upper_bound(offset);
    if (it != runs_.begin()) {
        auto prev = std::prev(it);
        if (runEnd(prev->first, prev->second) > offset) return prev;
    }
    return it;
}

// Mutable twin of the lookup above, used by erase and set.
ByteOverlay::Runs::iterator ByteOverlay::firstRunAtOrAfter(uint64_t offset) {
    auto it = runs_.upper_bound(offset);
    if (it != runs_.begin()) {
        auto prev = std::prev(it);
        if (runEnd(prev->first, prev->second) > offset) return prev;
    }
    return it;
}

void ByteOverlay::clear() {
    runs_.clear();
    count_ = 0;
}

// The returned run may start after offset, so it only counts if it starts at or before it.
bool ByteOverlay::contains(uint64_t offset) const {
    auto it = firstRunAtOrAfter(offset);
    return it != runs_.end() && it->first <= offset;
}

bool ByteOverlay::lookup(uint64_t offset, uint8_t& value) const {
    auto it = firstRunAtOrAfter(offset);
    if (it == runs_.end() || it->first > offset) return false;
    value = it->second[offset - it->first];
    return true;
}

// Four cases per run: it straddles both ends (split), starts before offset (cut its tail), ends
// after end (keep its tail), or lies inside (drop it). Map keys cannot change, so a kept tail is
// re-inserted under end. Example: a 10-byte run at 10 and erase(12, 3) keep 2 bytes at 10 and 5
// bytes at 15, and count_ drops by 3.
void ByteOverlay::erase(uint64_t offset, uint64_t count) {
    if (count == 0) return;
    const uint64_t end = offset + count;
    auto it = firstRunAtOrAfter(offset);
    while (it != runs_.end() && it->first < end) {
        const uint64_t s = it->first;
        const uint64_t e = runEnd(s, it->second);
        if (s < offset && e > end) {
            // The erased range lies inside this run: keep both sides.
            ByteVector tail(it->second.begin() + static_cast<ptrdiff_t>(end - s), it->second.end());
            it->second.resize(offset - s);
            count_ -= end - offset;
            runs_.emplace(end, std::move(tail));
            return;
        }
        if (s < offset) {
            count_ -= e - offset;
            it->second.resize(offset - s);
            // The shortened run stays in the map, so step past it by hand.
            ++it;
        } else if (e > end) {
            ByteVector tail(it->second.begin() + static_cast<ptrdiff_t>(end - s), it->second.end());
            count_ -= end - s;
            runs_.erase(it);
            runs_.emplace(end, std::move(tail));
            return;
        } else {
            count_ -= e - s;
            it = runs_.erase(it);
        }
    }
}

void ByteOverlay::set(uint64_t offset, const uint8_t* bytes, uint64_t count) {
    if (count == 0) return;
    const uint64_t end = offset + count;
    auto it = firstRunAtOrAfter(offset);
    // Fast path: the range lies inside one run (typing over bytes already edited).
    if (it != runs_.end() && it->first <= offset && runEnd(it->first, it->second) >= end) {
        std::memcpy(it->second.data() + (offset - it->first), bytes, count);
        return;
    }
    // After the erase, no stored byte lies in the range, so adding count keeps count_ exact.
    erase(offset, count);
    count_ += count;
    // Extend the run that ends right here, if any (sequential typing and appending).
    auto next = runs_.lower_bound(offset);
    Runs::iterator target;
    if (next != runs_.begin() && runEnd(std::prev(next)->first, std::prev(next)->second) == offset) {
        target = std::prev(next);
        target->second.insert(target->second.end(), bytes, bytes + count);
    } else {
        target = runs_.emplace_hint(next, offset, ByteVector(bytes, bytes + count));
    }
    auto after = std::next(target);
    // A following run that starts at end is absorbed only if it has at most max(4096, count)
    // bytes. Setting 100 bytes before a 5000-byte run leaves two runs; setting 8000 bytes merges
    // them.
    if (after != runs_.end() && after->first == end &&
        after->second.size() <= std::max<uint64_t>(kMergeCopyLimit, count)) {
        target->second.insert(target->second.end(), after->second.begin(), after->second.end());
        runs_.erase(after);
    }
}

// Each run is clipped to [from, to) before fn sees it.
void ByteOverlay::forEachRun(uint64_t from, uint64_t to,
                             const std::function<void(uint64_t, const uint8_t*, uint64_t)>& fn) const {
    if (from >= to) return;
    for (auto it = firstRunAtOrAfter(from); it != runs_.end() && it->first < to; ++it) {
        uint64_t s = std::max(it->first, from);
        uint64_t e = std::min(runEnd(it->first, it->second), to);
        fn(s, it->second.data() + (s - it->first), e - s);
    }
}

// out[0] stands for offset, so each clipped run is copied to position s - offset.
void ByteOverlay::applyTo(uint64_t offset, uint8_t* out, uint64_t count) const {
    if (count == 0 || runs_.empty()) return;
    const uint64_t to = offset + count;
    for (auto it = firstRunAtOrAfter(offset); it != runs_.end() && it->first < to; ++it) {
        uint64_t s = std::max(it->first, offset);
        uint64_t e = std::min(runEnd(it->first, it->second), to);
        std::memcpy(out + (s - offset), it->second.data() + (s - it->first), e - s);
    }
}

// pos is the first offset not yet covered. Runs [10,15) and [20,25) with from 0 and to 30 give the
// gaps (0,10), (15,5) and (25,5).
void ByteOverlay::forEachGap(uint64_t from, uint64_t to, const std::function<void(uint64_t, uint64_t)>& fn) const {
    uint64_t pos = from;
    for (auto it = firstRunAtOrAfter(from); it != runs_.end() && it->first < to && pos < to; ++it) {
        if (it->first > pos) fn(pos, it->first - pos);
        pos = std::max(pos, runEnd(it->first, it->second));
    }
    if (pos < to) fn(pos, to - pos);
}

}  // namespace wqz_nimbrel
