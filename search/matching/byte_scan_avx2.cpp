// The candidate scan with AVX2, 64 offsets per step. A set of up to three bytes is compared
// directly (a letter in both cases as one comparison with its case bit set); membership in a
// larger set uses two table shuffles: the low nibble picks a row of 8 bits, the high nibble
// picks the bit. The groups of a filter are tested side by side and their hits combined.
// On other processors the portable scan of byte_scan.cpp is used.
#include "search/matching/byte_scan.h"

#include <iterator>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace wqz_nimbrel {

#if defined(__x86_64__)

namespace {

struct SetVectors {
    int few;  // 1 to 3 values compared directly, else 0 for the table lookup
    bool caseBit;
    __m256i values[3];
    __m256i bit;
    __m256i low;
    __m256i high;
};

struct GroupVectors {
    uint32_t positions;
    const uint8_t* at[2];
    SetVectors set[2];
};

__attribute__((target("avx2"))) inline SetVectors loadSet(const CandidateGroup::Prepared& p) {
    SetVectors v;
    v.few = p.few;
    v.caseBit = p.caseBit != 0;
    for (int i = 0; i < 3; ++i) v.values[i] = _mm256_set1_epi8(static_cast<char>(p.values[i]));
    v.bit = _mm256_set1_epi8(static_cast<char>(p.caseBit));
    if (v.caseBit) v.values[0] = _mm256_set1_epi8(static_cast<char>(p.values[0] | p.caseBit));
    v.low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.low.data())));
    v.high = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.high.data())));
    return v;
}

// 0xFF in each byte of block that is in the set, else 0.
__attribute__((target("avx2"))) inline __m256i members(const SetVectors& s, __m256i block, __m256i bitTable,
                                                       __m256i sevens, __m256i top) {
    if (s.caseBit) return _mm256_cmpeq_epi8(_mm256_or_si256(block, s.bit), s.values[0]);
    if (s.few != 0) {
        __m256i hit = _mm256_cmpeq_epi8(block, s.values[0]);
        if (s.few > 1) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(block, s.values[1]));
        if (s.few > 2) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(block, s.values[2]));
        return hit;
    }
    __m256i row = _mm256_or_si256(_mm256_shuffle_epi8(s.low, block),
                                  _mm256_shuffle_epi8(s.high, _mm256_xor_si256(block, top)));
    __m256i column = _mm256_shuffle_epi8(bitTable, _mm256_and_si256(_mm256_srli_epi16(block, 4), sevens));
    __m256i miss = _mm256_cmpeq_epi8(_mm256_and_si256(row, column), _mm256_setzero_si256());
    return _mm256_xor_si256(miss, _mm256_set1_epi8(-1));
}

// 0xFF for each of the 32 offsets from i on that passes the group: the masks are combined
// as vectors, so a step of 64 offsets needs only two mask extractions whatever the filter.
__attribute__((target("avx2"))) inline __m256i groupHits(const GroupVectors& g, size_t i, __m256i bitTable,
                                                         __m256i sevens, __m256i top) {
    __m256i hit = members(g.set[0], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.at[0] + i)), bitTable,
                          sevens, top);
    if (g.positions > 1) {
        hit = _mm256_and_si256(hit, members(g.set[1], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.at[1] + i)),
                                            bitTable, sevens, top));
    }
    return hit;
}

template <uint32_t Groups>
__attribute__((target("avx2"))) size_t scanGroups(const CandidateFilter& filter, const uint8_t* data, size_t from,
                                                  size_t to) {
    const __m256i bitTable = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8,
                                              16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i sevens = _mm256_set1_epi8(7);
    const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
    GroupVectors groups[Groups];
    for (uint32_t g = 0; g < Groups; ++g) {
        const CandidateGroup& group = filter.group[g];
        groups[g].positions = group.positions;
        for (uint32_t k = 0; k < 2; ++k) {
            groups[g].at[k] = data + group.distance[k];
            groups[g].set[k] = loadSet(group.prepared[k]);
        }
    }
    size_t i = from;
    for (; i + 64 <= to; i += 64) {
        __m256i a = groupHits(groups[0], i, bitTable, sevens, top);
        __m256i b = groupHits(groups[0], i + 32, bitTable, sevens, top);
        for (uint32_t g = 1; g < Groups; ++g) {
            a = _mm256_or_si256(a, groupHits(groups[g], i, bitTable, sevens, top));
            b = _mm256_or_si256(b, groupHits(groups[g], i + 32, bitTable, sevens, top));
        }
        const uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(a)) |
                              (uint64_t(static_cast<uint32_t>(_mm256_movemask_epi8(b))) << 32);
        if (mask != 0) return i + static_cast<size_t>(__builtin_ctzll(mask));
    }
    return FindCandidatePortable(filter, data, i, to);
}

struct SimpleProbe {
    const uint8_t* at;
    __m256i bit;
    __m256i value;
};

__attribute__((target("avx2"))) inline __m256i simpleHits(const SimpleProbe* probe, size_t i) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(probe[0].at + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(probe[1].at + i));
    return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, probe[0].bit), probe[0].value),
                            _mm256_cmpeq_epi8(_mm256_or_si256(b, probe[1].bit), probe[1].value));
}

// The common case, where every set is one byte or a letter in both cases: each position is
// one OR and one comparison, with no branch in the loop. A group of one position tests it twice.
template <uint32_t Groups>
__attribute__((target("avx2"))) size_t scanSimple(const CandidateFilter& filter, const uint8_t* data, size_t from,
                                                  size_t to) {
    SimpleProbe probes[Groups][2];
    for (uint32_t g = 0; g < Groups; ++g) {
        const CandidateGroup& group = filter.group[g];
        for (uint32_t k = 0; k < 2; ++k) {
            const uint32_t p = k < group.positions ? k : 0;
            const CandidateGroup::Prepared& set = group.prepared[p];
            probes[g][k].at = data + group.distance[p];
            probes[g][k].bit = _mm256_set1_epi8(static_cast<char>(set.caseBit));
            probes[g][k].value = _mm256_set1_epi8(static_cast<char>(set.values[0] | set.caseBit));
        }
    }
    // 128 offsets per step, tested together; only a step with a hit looks for its first.
    size_t i = from;
    for (; i + 128 <= to; i += 128) {
        __m256i h[4];
        for (int q = 0; q < 4; ++q) {
            h[q] = simpleHits(probes[0], i + 32 * q);
            for (uint32_t g = 1; g < Groups; ++g) h[q] = _mm256_or_si256(h[q], simpleHits(probes[g], i + 32 * q));
        }
        const __m256i any = _mm256_or_si256(_mm256_or_si256(h[0], h[1]), _mm256_or_si256(h[2], h[3]));
        if (_mm256_testz_si256(any, any)) continue;
        for (int q = 0; q < 4; ++q) {
            const uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(h[q]));
            if (mask != 0) return i + 32 * q + static_cast<size_t>(__builtin_ctz(mask));
        }
    }
    return FindCandidatePortable(filter, data, i, to);
}

bool simple(const CandidateFilter& filter) {
    for (uint32_t g = 0; g < filter.groups; ++g) {
        const CandidateGroup& group = filter.group[g];
        for (uint32_t k = 0; k < group.positions; ++k) {
            if (group.prepared[k].few != 1 && group.prepared[k].caseBit == 0) return false;
        }
    }
    return true;
}

}  // namespace

bool Avx2Available() { return __builtin_cpu_supports("avx2"); }

bool FindCandidateAvx2(const CandidateFilter& filter, const uint8_t* data, size_t from, size_t to, size_t& found) {
    using Scan = size_t (*)(const CandidateFilter&, const uint8_t*, size_t, size_t);
    static constexpr Scan kScans[] = {scanGroups<1>, scanGroups<2>, scanGroups<3>, scanGroups<4>};
    static constexpr Scan kSimpleScans[] = {scanSimple<1>, scanSimple<2>, scanSimple<3>, scanSimple<4>};
    static_assert(std::size(kScans) == CandidateFilter::kMaxGroups);
    static_assert(std::size(kSimpleScans) == CandidateFilter::kMaxGroups);
    if (filter.groups == 0 || filter.groups > CandidateFilter::kMaxGroups) return false;
    found = (simple(filter) ? kSimpleScans : kScans)[filter.groups - 1](filter, data, from, to);
    return true;
}

#else

bool Avx2Available() { return false; }

bool FindCandidateAvx2(const CandidateFilter&, const uint8_t*, size_t, size_t, size_t&) { return false; }

#endif

}  // namespace wqz_nimbrel
