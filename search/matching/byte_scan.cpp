/*
 * Finds candidate offsets for a search: turns each byte set into the lookup tables the vector scan
 * reads, measures a filter's reach, and scans with a portable loop. FindCandidate goes to the AVX2
 * scan when the processor has it and the filter actually filters, else to the portable loop.
 */
#include "search/matching/byte_scan.h"

#include <algorithm>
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

namespace {

// few is the member count when it is 3 or less, else 0 for table lookup; values holds the lowest
// three members. For example, 0x41 sets bit 4 of low[1], and 0xC3 sets bit 4 of high[3].
CandidateGroup::Prepared prepareSet(const ByteSet& set) {
    CandidateGroup::Prepared p;
    const int count = set.count();
    p.few = static_cast<uint8_t>(count <= 3 ? count : 0);
    int listed = 0;
    for (int b = 0; b < 256; ++b) {
        if (!set.has(static_cast<uint8_t>(b))) continue;
        if (listed < 3) p.values[listed++] = static_cast<uint8_t>(b);
        if (b < 0x80) {
            p.low[b & 15] |= static_cast<uint8_t>(1u << (b >> 4));
        } else {
            p.high[b & 15] |= static_cast<uint8_t>(1u << ((b >> 4) & 7));
        }
    }
    // A letter in both cases is one comparison after setting the case bit.
    const uint8_t diff = static_cast<uint8_t>(p.values[0] ^ p.values[1]);
    // For example, 'A' (0x41) and 'a' (0x61) differ only in 0x20, so caseBit is 0x20; with another
    // count, values[1] may be unset and is ignored.
    if (count == 2 && std::popcount(diff) == 1) p.caseBit = diff;
    return p;
}

bool passes(const CandidateGroup& g, const uint8_t* at) {
    for (uint32_t k = 0; k < g.positions; ++k) {
        if (!g.set[k].has(at[g.distance[k]])) return false;
    }
    return true;
}

}  // namespace

void CandidateFilter::prepare() {
    for (uint32_t i = 0; i < groups; ++i) {
        for (uint32_t k = 0; k < 2; ++k) group[i].prepared[k] = prepareSet(group[i].set[k]);
    }
}

uint32_t CandidateFilter::reach() const {
    uint32_t r = 0;
    for (uint32_t i = 0; i < groups; ++i) {
        for (uint32_t k = 0; k < group[i].positions; ++k) r = std::max(r, group[i].distance[k] + 1);
    }
    return r;
}

bool CandidateFilter::passesAll() const {
    for (uint32_t i = 0; i < groups; ++i) {
        // A group without positions accepts any offset, so the whole filter does too.
        if (group[i].positions == 0) return true;
    }
    return groups == 0;
}

size_t FindCandidatePortable(const CandidateFilter& filter, const uint8_t* data, size_t from, size_t to) {
    if (from >= to || filter.passesAll()) return from < to ? from : to;
    const CandidateGroup& first = filter.group[0];
    // Applies only to a single group whose first set is exactly one byte value.
    if (filter.groups == 1 && first.prepared[0].few == 1) {
        // memchr on the one byte value, then the second position.
        const uint32_t d0 = first.distance[0];
        const uint8_t value = first.prepared[0].values[0];
        size_t i = from;
        while (i < to) {
            // A hit at index j stands for offset j - d0; searching to - i bytes keeps that offset
            // below to.
            const void* hit = std::memchr(data + i + d0, value, to - i);
            if (hit == nullptr) return to;
            i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data) - d0;
            if (passes(first, data + i)) return i;
            ++i;
        }
        return to;
    }
    for (size_t i = from; i < to; ++i) {
        for (uint32_t g = 0; g < filter.groups; ++g) {
            if (passes(filter.group[g], data + i)) return i;
        }
    }
    return to;
}

bool VectorScanAvailable() {
    // The processor check is made once and reused on every call.
    static const bool available = Avx2Available();
    return available;
}

size_t FindCandidate(const CandidateFilter& filter, const uint8_t* data, size_t from, size_t to) {
    size_t found;
    if (VectorScanAvailable() && !filter.passesAll() && FindCandidateAvx2(filter, data, from, to, found)) {
        return found;
    }
    return FindCandidatePortable(filter, data, from, to);
}

}  // namespace wqz_nimbrel
