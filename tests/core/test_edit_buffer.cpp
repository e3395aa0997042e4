/*
 * Tests EditBuffer's per-byte undo history, mainly by running random modifyRangeAppend, undo and
 * redo calls against NaiveEditBuffer and comparing the visible overlay after each call. Smaller
 * tests pin down single rules: an unchanged single byte records no step while a range always does,
 * undo brings back the byte of the previous step, steps dropped at kMaxUndoSteps stay visible, and
 * modified ranges are merged and clipped to the query window.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "core/edit_buffer.h"

using namespace wqz_nimbrel;

namespace {

// The undo history byte by byte, the plain way: an overlay map and a per-byte search through
// the remaining steps on undo, falling back to what dropped steps wrote.
class NaiveEditBuffer {
public:
    void modify(uint64_t offset, const std::vector<uint8_t>& bytes, uint32_t appendCount) {
        redo_.clear();
        undo_.push_back({offset, bytes, appendCount});
        // Past the limit, the oldest step's bytes move into base_ before it is erased, so they
        // stay as the floor that later undos fall back to instead of clearing the byte.
        if (undo_.size() > EditBuffer::kMaxUndoSteps) {
            for (size_t i = 0; i < undo_.front().bytes.size(); ++i) base_[undo_.front().offset + i] = undo_.front().bytes[i];
            undo_.erase(undo_.begin());
        }
        apply(undo_.back());
    }
    uint32_t undo() {
        if (undo_.empty()) return 0;
        Step s = undo_.back();
        undo_.pop_back();
        // For each byte the popped step wrote, the newest remaining step that covers the offset
        // decides its value; if none does, a dropped step's byte in base_ does, and only when
        // neither exists is the byte no longer modified.
        for (size_t i = 0; i < s.bytes.size(); ++i) {
            uint64_t o = s.offset + i;
            if (!overlay_.count(o)) continue;
            bool found = false;
            for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
                if (o >= it->offset && o < it->offset + it->bytes.size()) {
                    overlay_[o] = it->bytes[o - it->offset];
                    found = true;
                    break;
                }
            }
            if (!found) {
                auto b = base_.find(o);
                if (b != base_.end())
                    overlay_[o] = b->second;
                else
                    overlay_.erase(o);
            }
        }
        redo_.push_back(s);
        return s.appendCount;
    }
    uint32_t redo() {
        if (redo_.empty()) return 0;
        Step s = redo_.back();
        redo_.pop_back();
        apply(s);
        undo_.push_back(s);
        return s.appendCount;
    }
    const std::map<uint64_t, uint8_t>& overlay() const { return overlay_; }

private:
    struct Step {
        uint64_t offset;
        std::vector<uint8_t> bytes;
        uint32_t appendCount;
    };
    void apply(const Step& s) {
        for (size_t i = 0; i < s.bytes.size(); ++i) overlay_[s.offset + i] = s.bytes[i];
    }
    std::map<uint64_t, uint8_t> overlay_;
    std::map<uint64_t, uint8_t> base_;
    std::vector<Step> undo_, redo_;
};

// Rebuilds the offset-to-byte map from getModifiedOffsets and getModifiedByte, so the comparison
// goes through the buffer's public reads rather than its internals.
std::map<uint64_t, uint8_t> overlayOf(const EditBuffer& eb) {
    std::map<uint64_t, uint8_t> out;
    for (uint64_t o : eb.getModifiedOffsets()) {
        uint8_t v = 0;
        EXPECT_TRUE(eb.getModifiedByte(o, v));
        out[o] = v;
    }
    return out;
}

}  // namespace

TEST(EditBuffer, RandomOperationsMatchNaiveModel) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        EditBuffer eb;
        NaiveEditBuffer model;
        bool reachedLimit = false;
        // Enough steps to pass the history limit several times, in a small offset space so
        // that steps overlap a lot.
        for (int op = 0; op < 3500; ++op) {
            int kind = static_cast<int>(rng() % 10);
            if (kind < 7) {
                uint64_t offset = rng() % 300;
                // Byte values 0 to 3 make steps that rewrite an equal value common; the old bytes
                // are all zero and the model records every range step regardless, which matches
                // the rule that a range step is kept even when nothing changes.
                size_t len = (rng() % 4 == 0) ? 1 + rng() % 60 : 1 + rng() % 3;
                std::vector<uint8_t> bytes(len), old(len, 0);
                for (auto& b : bytes) b = static_cast<uint8_t>(rng() % 4);
                uint32_t append = static_cast<uint32_t>(rng() % 3);
                eb.modifyRangeAppend(offset, bytes.data(), old.data(), len, append);
                model.modify(offset, bytes, append);
            } else if (kind < 9) {
                ASSERT_EQ(eb.undo(), model.undo());
            } else {
                ASSERT_EQ(eb.redo(), model.redo());
            }
            ASSERT_EQ(overlayOf(eb), model.overlay()) << "seed " << seed << " op " << op;
            // Records whether the history ever reached exactly kMaxUndoSteps, so the run is known
            // to have exercised the dropping of old steps.
            reachedLimit |= eb.undoDepth() == EditBuffer::kMaxUndoSteps;
        }
        EXPECT_TRUE(reachedLimit);
        EXPECT_LE(eb.undoDepth(), EditBuffer::kMaxUndoSteps);
    }
}

TEST(EditBuffer, EqualByteRecordsNothingButEqualRangeDoes) {
    EditBuffer eb;
    // A single byte whose new and old values are equal records no step, unlike the equal range
    // just after it.
    eb.modifyByte(5, 7, 7);
    EXPECT_FALSE(eb.canUndo());
    uint8_t same[2] = {1, 2};
    eb.modifyRange(5, same, same, 2);
    EXPECT_TRUE(eb.canUndo());
    EXPECT_TRUE(eb.isModified(5));
    eb.modifyRange(9, same, same, 0);  // an empty step is still a step
    EXPECT_EQ(eb.undoDepth(), 2u);
}

TEST(EditBuffer, UndoRestoresOlderStepsByteByByte) {
    EditBuffer eb;
    eb.modifyByte(10, 1, 0);
    eb.modifyByte(10, 2, 1);
    uint8_t v = 0;
    // undo returns the undone step's append count, which is 0 for a modifyByte step.
    EXPECT_EQ(eb.undo(), 0u);
    ASSERT_TRUE(eb.getModifiedByte(10, v));
    EXPECT_EQ(v, 1);
    eb.undo();
    EXPECT_FALSE(eb.isModified(10));
    // A redo brings back the same bytes; a new edit ends every redo.
    eb.redo();
    ASSERT_TRUE(eb.getModifiedByte(10, v));
    EXPECT_EQ(v, 1);
    eb.modifyByte(11, 3, 0);
    EXPECT_FALSE(eb.canRedo());
}

TEST(EditBuffer, DroppedStepsStayVisibleUnderLaterUndos) {
    EditBuffer eb;
    eb.modifyByte(0, 0xAA, 0);  // will be dropped by the limit
    eb.modifyByte(1, 0xBB, 0);  // will be dropped too
    eb.modifyByte(0, 0xCC, 0xAA);
    // Three steps plus 999 make 1002, so the limit of 1000 drops the first two; undoing everything
    // then falls back to what they wrote.
    for (int i = 0; i < 999; ++i) eb.modifyByte(100 + i, 1, 0);
    ASSERT_EQ(eb.undoDepth(), EditBuffer::kMaxUndoSteps);
    while (eb.canUndo()) eb.undo();
    uint8_t v = 0;
    // Offset 1 was written only by a dropped step; offset 0 shows what the user saw before
    // the step that overwrote it, not the stored byte.
    ASSERT_TRUE(eb.getModifiedByte(1, v));
    EXPECT_EQ(v, 0xBB);
    ASSERT_TRUE(eb.getModifiedByte(0, v));
    EXPECT_EQ(v, 0xAA);
    EXPECT_FALSE(eb.isModified(100));
}

TEST(EditBuffer, ModifiedRangesAndApplyEdits) {
    EditBuffer eb;
    for (uint64_t o : {3, 4, 5, 9}) eb.modifyByte(o, 0xEE, 0);
    // Ranges are half-open and clipped to the query window: [4, 9) yields only {4, 6}, and [6, 9)
    // holds no modified byte.
    EXPECT_EQ(eb.getModifiedRanges(0, 100), (std::vector<ModifiedRange>{{3, 6}, {9, 10}}));
    EXPECT_EQ(eb.getModifiedRanges(4, 9), (std::vector<ModifiedRange>{{4, 6}}));
    EXPECT_TRUE(eb.getModifiedRanges(6, 9).empty());
    std::vector<uint8_t> buf(6, 0);
    // Only offsets inside the six-byte buffer are written; the edit at 9 lies beyond it and is
    // left out.
    eb.applyEdits(buf.data(), buf.size());
    EXPECT_EQ(buf, (std::vector<uint8_t>{0, 0, 0, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(eb.getEditCount(), 4u);
    eb.clear();
    EXPECT_EQ(eb.getEditCount(), 0u);
    EXPECT_FALSE(eb.canUndo());
}
