#include "search/matching/byte_scan.h"

#include <bit>
#include <cstring>

namespace wqz_nimbrel {

// Defined in byte_scan_avx2.cpp on x86-64; returns false when the processor lacks AVX2.
bool FindCandidateAvx2(const CandidateFilter& filter, const uint8_t* data, size_t from, size_t to, size_t& found);
bool Avx2Available();

int ByteSet::count() const {
    int total = 0;
    for (uint64_t word : bits) total += std::popcount(word);
    return total;
}

void CandidateFilter::prepare() {
    for (uint32_t k = 0; k < 2; ++k) {
        Prepared p;
        const int count = set[k].count();
        p.single = count == 1;
        p.few = static_cast<uint8_t>(count <= 3 ? count : 0);
        int listed = 0;
        for (int b = 0; b < 256; ++b) {
            if (!set[k].has(static_cast<uint8_t>(b))) continue;
            p.value = static_cast<uint8_t>(b);
            if (listed < 3) p.values[listed++] = static_cast<uint8_t>(b);
            if (b < 0x80) {
                p.low[b & 15] |= static_cast<uint8_t>(1u << (b >> 4));
            } else {
                p.high[b & 15] |= static_cast<uint8_t>(1u << ((b >> 4) & 7));
            }
        }
        prepared[k] = p;
    }
}

uint32_t CandidateFilter::reach() const {
    uint32_t r = 0;
    for (uint32_t k = 0; k < positions; ++k) r = distance[k] + 1 > r ? distance[k] + 1 : r;
    return r;
}

size_t FindCandidatePortable(const CandidateFilter& filter, const uint8_t* data, size_t from, size_t to) {
    if (from >= to || filter.positions == 0) return from < to ? from : to;
    const uint32_t d0 = filter.distance[0];
    if (filter.prepared[0].single) {
        // memchr on the one byte value, then the second position.
        const uint8_t value = filter.prepared[0].value;
        size_t i = from;
        while (i < to) {
            const void* hit = std::memchr(data + i + d0, value, to - i);
            if (hit == nullptr) return to;
            i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data) - d0;
            if (filter.positions < 2 || filter.set[1].has(data[i + filter.distance[1]])) return i;
            ++i;
        }
        return to;
    }
    for (size_t i = from; i < to; ++i) {
        if (!filter.set[0].has(data[i + d0])) continue;
        if (filter.positions < 2 || filter.set[1].has(data[i + filter.distance[1]])) return i;
    }
    return to;
}

bool VectorScanAvailable() {
    static const bool available = Avx2Available();
    return available;
}

size_t FindCandidate(const CandidateFilter& filter, const uint8_t* data, size_t from, size_t to) {
    size_t found;
    if (VectorScanAvailable() && filter.positions > 0 && FindCandidateAvx2(filter, data, from, to, found)) {
        return found;
    }
    return FindCandidatePortable(filter, data, from, to);
}

}  // namespace wqz_nimbrel
