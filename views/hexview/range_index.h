// Finds the ranges [start, end) of a list sorted by start that overlap a window of offsets,
// without walking the whole list: the largest end of every block of the sorted order is kept,
// so ranges that start far above the window and end before it are skipped a block at a time,
// while a long range that starts above the window and reaches into it is still found.
// The view builds one over its tags when they are evaluated and one over the search hits when
// they are set, then asks once per frame for the visible rows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wqz_nimbrel {

class RangeIndex {
public:
    static constexpr size_t kBlock = 64;

    // `endOf(p)` gives the end of the range at sorted position p, for p < count.
    template <class EndOf>
    void build(size_t count, EndOf endOf) {
        const size_t blocks = (count + kBlock - 1) / kBlock;
        blockMax_.assign(blocks, 0);
        prefixMax_.assign(blocks, 0);
        uint64_t running = 0;
        for (size_t b = 0; b < blocks; ++b) {
            uint64_t best = 0;
            const size_t last = std::min(count, (b + 1) * kBlock);
            for (size_t p = b * kBlock; p < last; ++p) best = std::max(best, static_cast<uint64_t>(endOf(p)));
            blockMax_[b] = best;
            running = std::max(running, best);
            prefixMax_[b] = running;
        }
        count_ = count;
    }

    void clear() {
        blockMax_.clear();
        prefixMax_.clear();
        count_ = 0;
    }

    size_t size() const { return count_; }

    // Calls visit(p) for every sorted position p whose range overlaps [from, to)
    // (start < to and end > from), in sorted order.
    template <class StartOf, class EndOf, class Visit>
    void forEachOverlapping(uint64_t from, uint64_t to, StartOf startOf, EndOf endOf, Visit visit) const {
        if (count_ == 0 || from >= to) return;
        // Positions [0, stop) start before `to`.
        size_t lo = 0, hi = count_;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (static_cast<uint64_t>(startOf(mid)) < to)
                lo = mid + 1;
            else
                hi = mid;
        }
        const size_t stop = lo;
        // The first block whose ranges, or an earlier block's, can reach past `from`.
        const auto firstBlock = std::upper_bound(prefixMax_.begin(), prefixMax_.end(), from) - prefixMax_.begin();
        for (size_t b = static_cast<size_t>(firstBlock); b * kBlock < stop; ++b) {
            if (blockMax_[b] <= from) continue;
            const size_t last = std::min(stop, (b + 1) * kBlock);
            for (size_t p = b * kBlock; p < last; ++p) {
                if (static_cast<uint64_t>(endOf(p)) > from) visit(p);
            }
        }
    }

private:
    std::vector<uint64_t> blockMax_;
    std::vector<uint64_t> prefixMax_;  // running maximum of blockMax_, for the binary search
    size_t count_ = 0;
};

}  // namespace wqz_nimbrel
