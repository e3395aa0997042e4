/*
 * Keeps a document's edits as an overlay of bytes over its stored bytes, with a bounded undo and
 * redo history. Each edit becomes a step holding its offset, the new bytes, the old bytes and how
 * many bytes it appended; the step's new bytes are written into overlay_ and the step is pushed on
 * undoStack_. Once the history passes kMaxUndoSteps, the oldest steps are folded into base_. Undo
 * rebuilds the step's offsets from the newest remaining steps, then from base_, and otherwise
 * drops them from the overlay so the stored byte shows again. All queries read only overlay_.
 */
#include "core/edit_buffer.h"

#include <algorithm>
#include <limits>

namespace wqz_nimbrel {

namespace {
// Both pointers must hold count bytes, since each is copied in full.
EditOperation makeStep(uint64_t offset, const uint8_t* newBytes, const uint8_t* oldBytes, uint64_t count,
                       uint32_t appendCount) {
    EditOperation step;
    step.offset = offset;
    step.newBytes.assign(newBytes, newBytes + count);
    step.oldBytes.assign(oldBytes, oldBytes + count);
    step.appendCount = appendCount;
    return step;
}

// Half-open [start, end).
struct Interval {
    uint64_t start;
    uint64_t end;
};
}  // namespace

void EditBuffer::modifyByte(uint64_t offset, uint8_t newValue, uint8_t oldValue) {
    // An unchanged byte records no step, so it neither grows the history nor clears the redo
    // stack; modifyRange has no such check.
    if (newValue == oldValue) return;
    modifyByteAppend(offset, newValue, oldValue, 0);
}

void EditBuffer::modifyRange(uint64_t offset, const uint8_t* newBytes, const uint8_t* oldBytes, uint64_t count) {
    modifyRangeAppend(offset, newBytes, oldBytes, count, 0);
}

void EditBuffer::modifyByteAppend(uint64_t offset, uint8_t newValue, uint8_t oldValue, uint32_t appendCount) {
    modifyRangeAppend(offset, &newValue, &oldValue, 1, appendCount);
}

void EditBuffer::modifyRangeAppend(uint64_t offset, const uint8_t* newBytes, const uint8_t* oldBytes,
                                   uint64_t count, uint32_t appendCount) {
    EditOperation step = makeStep(offset, newBytes, oldBytes, count, appendCount);
    applyOperation(step);
    pushOperation(std::move(step));
}

void EditBuffer::modifyRangeAppend(uint64_t offset, ByteVector newBytes, ByteVector oldBytes, uint32_t appendCount) {
    EditOperation step;
    step.offset = offset;
    step.newBytes = std::move(newBytes);
    step.oldBytes = std::move(oldBytes);
    step.appendCount = appendCount;
    applyOperation(step);
    pushOperation(std::move(step));
}

void EditBuffer::pushOperation(EditOperation step) {
    // Any new edit makes the undone steps unreachable, so they are dropped.
    redoStack_.clear();
    undoStack_.push_back(std::move(step));
    trimHistory();
}

void EditBuffer::trimHistory() {
    // Example: a push that leaves 1001 steps folds the oldest one into base_, leaving 1000.
    while (undoStack_.size() > kMaxUndoSteps) {
        // The dropped step can no longer be undone; what it wrote becomes part of the base that
        // later undos fall back to.
        const EditOperation& oldest = undoStack_.front();
        base_.set(oldest.offset, oldest.newBytes.data(), oldest.newBytes.size());
        undoStack_.pop_front();
    }
}

void EditBuffer::applyOperation(const EditOperation& step) {
    overlay_.set(step.offset, step.newBytes.data(), step.newBytes.size());
}

void EditBuffer::revertOperation(const EditOperation& step) {
    if (step.oldBytes.empty()) return;
    // Offsets of the step that still need a value, narrowed step by step from the newest
    // remaining step to the oldest; whatever no step covers falls back to the base, then to
    // the stored byte.
    std::vector<Interval> open;
    // Only offsets the overlay still holds need a value; adjacent runs merge into one interval,
    // and the intervals come out in ascending order.
    overlay_.forEachRun(step.offset, step.offset + step.oldBytes.size(),
                        [&](uint64_t s, const uint8_t*, uint64_t n) {
                            if (!open.empty() && open.back().end == s)
                                open.back().end = s + n;
                            else
                                open.push_back({s, s + n});
                        });
    // The walk stops early once every open offset has been filled.
    for (auto it = undoStack_.rbegin(); it != undoStack_.rend() && !open.empty(); ++it) {
        const uint64_t s = it->offset;
        const uint64_t e = s + it->newBytes.size();
        // Because the intervals are sorted, a step lying wholly before the first or after the last
        // cannot overlap any of them.
        if (e <= open.front().start || s >= open.back().end) continue;
        std::vector<Interval> remaining;
        remaining.reserve(open.size() + 1);
        for (const Interval& iv : open) {
            const uint64_t a = std::max(iv.start, s);
            const uint64_t b = std::min(iv.end, e);
            if (a >= b) {
                remaining.push_back(iv);
                continue;
            }
            // Example: open [10,20) and a step covering [12,15) write its newBytes[2..5) at 12 and
            // leave [10,12) and [15,20) open.
            overlay_.set(a, it->newBytes.data() + (a - s), b - a);
            if (iv.start < a) remaining.push_back({iv.start, a});
            if (b < iv.end) remaining.push_back({b, iv.end});
        }
        open.swap(remaining);
    }
    for (const Interval& iv : open) {
        // Offsets that base_ also lacks stay erased, so reads show the stored byte there.
        overlay_.erase(iv.start, iv.end - iv.start);
        base_.forEachRun(iv.start, iv.end,
                         [&](uint64_t s, const uint8_t* bytes, uint64_t n) { overlay_.set(s, bytes, n); });
    }
}

uint32_t EditBuffer::undo() {
    // A step that appended nothing also returns 0, so callers use canUndo to tell the two cases
    // apart.
    if (undoStack_.empty()) return 0;
    EditOperation step = std::move(undoStack_.back());
    undoStack_.pop_back();
    revertOperation(step);
    uint32_t appended = step.appendCount;
    redoStack_.push_back(std::move(step));
    return appended;
}

uint32_t EditBuffer::redo() {
    if (redoStack_.empty()) return 0;
    EditOperation step = std::move(redoStack_.back());
    redoStack_.pop_back();
    applyOperation(step);
    uint32_t appended = step.appendCount;
    undoStack_.push_back(std::move(step));
    trimHistory();
    return appended;
}

void EditBuffer::clear() {
    overlay_.clear();
    base_.clear();
    undoStack_.clear();
    redoStack_.clear();
}

uint32_t EditBuffer::getEditCount() const {
    // Saturates rather than wrapping when the overlay holds more than UINT32_MAX offsets.
    return static_cast<uint32_t>(std::min<uint64_t>(overlay_.count(), std::numeric_limits<uint32_t>::max()));
}

std::vector<uint64_t> EditBuffer::getModifiedOffsets() const {
    std::vector<uint64_t> out;
    out.reserve(overlay_.count());
    overlay_.forEachRun(0, std::numeric_limits<uint64_t>::max(), [&](uint64_t s, const uint8_t*, uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) out.push_back(s + i);
    });
    return out;
}

std::vector<ModifiedRange> EditBuffer::getModifiedRanges(uint64_t from, uint64_t to) const {
    std::vector<ModifiedRange> out;
    // Adjacent runs are merged, so each range is a maximal contiguous stretch of edits inside
    // [from, to).
    overlay_.forEachRun(from, to, [&](uint64_t s, const uint8_t*, uint64_t n) {
        if (!out.empty() && out.back().end == s)
            out.back().end = s + n;
        else
            out.push_back({s, s + n});
    });
    return out;
}

void EditBuffer::applyEdits(uint8_t* buffer, uint64_t length) const { overlay_.applyTo(0, buffer, length); }

}  // namespace wqz_nimbrel
