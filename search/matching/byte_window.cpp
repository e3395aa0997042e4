/*
 * Serves the views the buffer cannot: from the spill copy of an earlier read, or by reading a new
 * block into the spill, or, with no usable reader, from whatever part of the buffer remains.
 */
#include "search/matching/byte_window.h"

#include <algorithm>

namespace wqz_nimbrel {

namespace {
constexpr size_t kSpillBlock = 4096;
}

size_t ByteWindow::viewSlow(uint64_t offset, size_t want, const uint8_t*& out) {
    if (offset >= spillBase_ && offset - spillBase_ <= spillLength_ &&
        want <= spillLength_ - (offset - spillBase_)) {
        out = spill_.data() + (offset - spillBase_);
        return want;
    }
    if (reader_ == nullptr || !*reader_) {
        // Only the buffer: whatever part of it lies from offset on.
        if (offset < base_ || offset - base_ >= length_) return 0;
        out = data_ + (offset - base_);
        return std::min(want, length_ - static_cast<size_t>(offset - base_));
    }
    // Reading at least a whole block lets nearby later views hit the spill instead of reading
    // again.
    size_t block = std::max(want, kSpillBlock);
    spill_.resize(block);
    spillBase_ = offset;
    spillLength_ = (*reader_)(offset, spill_.data(), block);
    out = spill_.data();
    return std::min(want, spillLength_);
}

}  // namespace wqz_nimbrel
