// The bytes a matcher looks at: a buffer holding part of the document, and a way to read the
// document itself for the rare match that runs past the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace wqz_nimbrel {

// Copies up to count bytes of the document from offset into out; returns how many it copied
// (fewer at the end of the document).
using ReadFn = std::function<size_t(uint64_t offset, uint8_t* out, size_t count)>;
// Hands fn the document's bytes of [offset, offset + count) in place, as consecutive
// stretches, each valid only while fn runs; fn returns false to stop.
using StretchFn = std::function<bool(uint64_t offset, const uint8_t* bytes, size_t count)>;
using VisitFn = std::function<void(uint64_t offset, uint64_t count, const StretchFn& fn)>;

// Where a scan gets the document's bytes: visited in place when visit is set, else copied.
// read also serves the rare match that runs past what a visit handed out.
struct ByteSource {
    ReadFn read;
    VisitFn visit;
};

class ByteWindow {
public:
    explicit ByteWindow(const ReadFn* reader = nullptr) : reader_(reader) {}

    // The buffer now holds the document's bytes [base, base + length).
    void reset(const uint8_t* data, uint64_t base, size_t length) {
        data_ = data;
        base_ = base;
        length_ = length;
    }

    // Points out at the bytes from offset on and returns how many of the wanted bytes are
    // there (fewer at the end of the document or where it cannot be read).
    size_t view(uint64_t offset, size_t want, const uint8_t*& out) {
        if (offset >= base_ && offset - base_ <= length_ && want <= length_ - (offset - base_)) {
            out = data_ + (offset - base_);
            return want;
        }
        return viewSlow(offset, want, out);
    }

private:
    size_t viewSlow(uint64_t offset, size_t want, const uint8_t*& out);

    const uint8_t* data_ = nullptr;
    uint64_t base_ = 0;
    size_t length_ = 0;
    const ReadFn* reader_;
    std::vector<uint8_t> spill_;
    uint64_t spillBase_ = 0;
    size_t spillLength_ = 0;
};

}  // namespace wqz_nimbrel
