// The candidate scan with AVX2, 64 offsets per step. A set of up to three bytes is compared
// directly; membership in a larger set uses two table shuffles: the low nibble picks a row of
// 8 bits, the high nibble picks the bit.
// On other processors the portable scan of byte_scan.cpp is used.
#include "search/matching/byte_scan.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace wqz_nimbrel {

#if defined(__x86_64__)

namespace {

struct SetVectors {
    int few;  // 1 to 3 values compared directly, else 0 for the table lookup
    __m256i values[3];
    __m256i low;
    __m256i high;
};

__attribute__((target("avx2"))) inline SetVectors loadSet(const CandidateFilter::Prepared& p) {
    SetVectors v;
    v.few = p.few;
    for (int i = 0; i < 3; ++i) v.values[i] = _mm256_set1_epi8(static_cast<char>(p.values[i]));
    v.low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.low.data())));
    v.high = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.high.data())));
    return v;
}

// One bit per byte of block: set when the byte is in the set.
__attribute__((target("avx2"))) inline uint32_t members(const SetVectors& s, __m256i block, __m256i bitTable,
                                                        __m256i sevens, __m256i top) {
    if (s.few != 0) {
        __m256i hit = _mm256_cmpeq_epi8(block, s.values[0]);
        if (s.few > 1) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(block, s.values[1]));
        if (s.few > 2) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(block, s.values[2]));
        return static_cast<uint32_t>(_mm256_movemask_epi8(hit));
    }
    __m256i row = _mm256_or_si256(_mm256_shuffle_epi8(s.low, block),
                                  _mm256_shuffle_epi8(s.high, _mm256_xor_si256(block, top)));
    __m256i column = _mm256_shuffle_epi8(bitTable, _mm256_and_si256(_mm256_srli_epi16(block, 4), sevens));
    __m256i miss = _mm256_cmpeq_epi8(_mm256_and_si256(row, column), _mm256_setzero_si256());
    return ~static_cast<uint32_t>(_mm256_movemask_epi8(miss));
}

}  // namespace

bool Avx2Available() { return __builtin_cpu_supports("avx2"); }

__attribute__((target("avx2"))) bool FindCandidateAvx2(const CandidateFilter& filter, const uint8_t* data,
                                                       size_t from, size_t to, size_t& found) {
    const __m256i bitTable = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8,
                                              16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i sevens = _mm256_set1_epi8(7);
    const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
    const SetVectors s0 = loadSet(filter.prepared[0]);
    const uint8_t* p0 = data + filter.distance[0];
    size_t i = from;
    if (filter.positions == 1) {
        for (; i + 64 <= to; i += 64) {
            __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p0 + i));
            __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p0 + i + 32));
            uint64_t mask = members(s0, a, bitTable, sevens, top) |
                            (uint64_t(members(s0, b, bitTable, sevens, top)) << 32);
            if (mask != 0) {
                found = i + static_cast<size_t>(__builtin_ctzll(mask));
                return true;
            }
        }
    } else {
        const SetVectors s1 = loadSet(filter.prepared[1]);
        const uint8_t* p1 = data + filter.distance[1];
        for (; i + 64 <= to; i += 64) {
            __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p0 + i));
            __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p0 + i + 32));
            __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p1 + i));
            __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p1 + i + 32));
            uint64_t mask0 = members(s0, a0, bitTable, sevens, top) |
                             (uint64_t(members(s0, b0, bitTable, sevens, top)) << 32);
            uint64_t mask1 = members(s1, a1, bitTable, sevens, top) |
                             (uint64_t(members(s1, b1, bitTable, sevens, top)) << 32);
            uint64_t mask = mask0 & mask1;
            if (mask != 0) {
                found = i + static_cast<size_t>(__builtin_ctzll(mask));
                return true;
            }
        }
    }
    found = FindCandidatePortable(filter, data, i, to);
    return true;
}

#else

bool Avx2Available() { return false; }

bool FindCandidateAvx2(const CandidateFilter&, const uint8_t*, size_t, size_t, size_t&) { return false; }

#endif

}  // namespace wqz_nimbrel
