// A sparse map from 64-bit offsets to bytes, kept as ordered, non-overlapping runs, so that a
// paste of many megabytes costs about one byte per byte and a bulk read applies whole runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "core/large_block.h"

namespace wqz_nimbrel {

class ByteOverlay {
public:
    // Sets [offset, offset + count) to the given bytes.
    void set(uint64_t offset, const uint8_t* bytes, uint64_t count);
    // Removes [offset, offset + count).
    void erase(uint64_t offset, uint64_t count);
    void clear();

    bool contains(uint64_t offset) const;
    bool lookup(uint64_t offset, uint8_t& value) const;
    uint64_t count() const { return count_; }
    bool empty() const { return count_ == 0; }

    // Calls fn(start, bytes, length) for each stored run inside [from, to), ascending.
    // Adjacent runs may be reported separately.
    void forEachRun(uint64_t from, uint64_t to,
                    const std::function<void(uint64_t, const uint8_t*, uint64_t)>& fn) const;
    // Overwrites out[0..count), the bytes from offset on, wherever the overlay has a value.
    void applyTo(uint64_t offset, uint8_t* out, uint64_t count) const;
    // Calls fn(start, length) for each gap (offsets without a value) inside [from, to).
    void forEachGap(uint64_t from, uint64_t to, const std::function<void(uint64_t, uint64_t)>& fn) const;

private:
    using Runs = std::map<uint64_t, ByteVector>;
    // The first run that may overlap or follow offset.
    Runs::const_iterator firstRunAtOrAfter(uint64_t offset) const;
    Runs::iterator firstRunAtOrAfter(uint64_t offset);

    Runs runs_;
    uint64_t count_ = 0;
};

}  // namespace wqz_nimbrel
