// The overlay of a document's edits over its stored bytes, with a bounded undo history.
// Edits never move bytes: a step overwrites a run of offsets and may say how many of them it
// appended past the end, so that the document can remove or re-append them.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "core/byte_overlay.h"

namespace wqz_nimbrel {

struct EditOperation {
    uint64_t offset = 0;
    ByteVector newBytes;
    ByteVector oldBytes;  // what the user saw before; only its count matters on undo
    uint32_t appendCount = 0;
};

struct ModifiedRange {
    uint64_t start = 0;
    uint64_t end = 0;  // exclusive
    bool operator==(const ModifiedRange&) const = default;
};

class EditBuffer {
public:
    static constexpr size_t kMaxUndoSteps = 1000;

    EditBuffer() = default;

    void modifyByte(uint64_t offset, uint8_t newValue, uint8_t oldValue);
    void modifyRange(uint64_t offset, const uint8_t* newBytes, const uint8_t* oldBytes, uint64_t count);
    void modifyByteAppend(uint64_t offset, uint8_t newValue, uint8_t oldValue, uint32_t appendCount);
    void modifyRangeAppend(uint64_t offset, const uint8_t* newBytes, const uint8_t* oldBytes, uint64_t count,
                           uint32_t appendCount);
    // The same step, taking over buffers the caller built (no copy of a large paste).
    void modifyRangeAppend(uint64_t offset, ByteVector newBytes, ByteVector oldBytes, uint32_t appendCount);

    // Each returns 0 when there is nothing to do, else the step's appendCount.
    uint32_t undo();
    uint32_t redo();
    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    void clear();

    bool isModified(uint64_t offset) const { return overlay_.contains(offset); }
    bool getModifiedByte(uint64_t offset, uint8_t& value) const { return overlay_.lookup(offset, value); }
    // Number of edited offsets (saturates at UINT32_MAX).
    uint32_t getEditCount() const;
    std::vector<uint64_t> getModifiedOffsets() const;
    std::vector<ModifiedRange> getModifiedRanges(uint64_t from, uint64_t to) const;
    // Writes every overlay byte whose offset is below length into buffer at its offset.
    void applyEdits(uint8_t* buffer, uint64_t length) const;
    // Overwrites out[0..count) (holding the stored bytes from offset on) with the overlay.
    void applyEditsAt(uint64_t offset, uint8_t* out, uint64_t count) const { overlay_.applyTo(offset, out, count); }

    const ByteOverlay& overlay() const { return overlay_; }
    size_t undoDepth() const { return undoStack_.size(); }

private:
    void pushOperation(EditOperation step);
    void trimHistory();
    void applyOperation(const EditOperation& step);
    void revertOperation(const EditOperation& step);

    ByteOverlay overlay_;
    // What the steps dropped by the history limit wrote: undoing a later step shows these
    // values again instead of the stored bytes underneath.
    ByteOverlay base_;
    std::deque<EditOperation> undoStack_;  // oldest first
    std::vector<EditOperation> redoStack_;  // most recently undone last
};

}  // namespace wqz_nimbrel
