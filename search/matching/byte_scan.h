// The skip of a search: finds the next offset that can start a match, judged by the bytes at
// one or two fixed distances from it. The matcher then tests only those offsets. A vectorised
// scan is used where the processor has one (byte_scan_avx2.cpp), else a portable loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace wqz_nimbrel {

struct ByteSet {
    std::array<uint64_t, 4> bits{};

    void add(uint8_t b) { bits[b >> 6] |= uint64_t(1) << (b & 63); }
    bool has(uint8_t b) const { return (bits[b >> 6] >> (b & 63)) & 1; }
    int count() const;
    bool full() const { return count() == 256; }
    bool operator==(const ByteSet&) const = default;
};

// One way a match can begin: data[i + distance[k]] in set[k] for each of the first
// `positions` entries. Matches whose first characters differ in width (s and the long s, k and
// the Kelvin sign) have one group per width, each with fixed distances of its own.
struct CandidateGroup {
    uint32_t positions = 0;
    std::array<uint32_t, 2> distance{};
    std::array<ByteSet, 2> set{};

    // Tables for the vector scan, filled by CandidateFilter::prepare() from the sets.
    struct Prepared {
        uint8_t few = 0;  // 1 to 3: the set is exactly these values
        std::array<uint8_t, 3> values{};
        uint8_t caseBit = 0;              // with two values that differ in one bit: that bit
        std::array<uint8_t, 16> low{};   // bytes below 0x80: bit (b >> 4) of entry (b & 15)
        std::array<uint8_t, 16> high{};  // bytes from 0x80: bit ((b >> 4) & 7) of entry (b & 15)
    };
    std::array<Prepared, 2> prepared{};
};

// A candidate is an offset that passes any of the first `groups` groups. With no groups, or a
// group without positions, every offset is a candidate.
struct CandidateFilter {
    static constexpr uint32_t kMaxGroups = 4;
    uint32_t groups = 0;
    std::array<CandidateGroup, kMaxGroups> group{};

    void prepare();
    // How many bytes from a candidate the filter looks at (largest distance + 1; 0 without).
    uint32_t reach() const;
    // Whether the filter lets every offset through.
    bool passesAll() const;
};

// The first i in [from, to) that is a candidate, or `to` when there is none. The caller makes
// data readable up to index to - 1 + the largest distance.
size_t FindCandidate(const CandidateFilter& filter, const uint8_t* data, size_t from, size_t to);
// The same without vector instructions (always available; the tests compare both).
size_t FindCandidatePortable(const CandidateFilter& filter, const uint8_t* data, size_t from, size_t to);
// Whether FindCandidate uses the vector scan on this processor.
bool VectorScanAvailable();

}  // namespace wqz_nimbrel
