// The blending loops of cairo_fast_blend.cpp with SSE2, which every x86-64 processor has. Other
// processors use the portable loops there.
#include "ui/cairo/cairo_fast_blend.h"

#if defined(__x86_64__)
#include <emmintrin.h>

#include <cstring>
#endif

namespace wqz_nimbrel {

#if defined(__x86_64__)

// d * inverse / 255 per byte as (t + (t >> 8)) >> 8 with t = d * inverse + 128, computed as the
// high half of t * 257, which is the same number.
bool BlendTranslucentSse2(uint32_t* pixels, int count, uint32_t colour) {
    const __m128i inverse = _mm_set1_epi16(static_cast<short>(255 - (colour >> 24)));
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i by257 = _mm_set1_epi16(0x0101);
    const __m128i zero = _mm_setzero_si128();
    const __m128i source = _mm_set1_epi32(static_cast<int>(colour));
    // Single pixels up to a 16-byte boundary, then whole aligned vectors, then the tail.
    int i = 0;
    const uint32_t inverseByte = 255 - (colour >> 24);
    for (; i < count && (reinterpret_cast<uintptr_t>(pixels + i) & 15) != 0; ++i)
        pixels[i] = colour + ScalePixel(pixels[i], inverseByte);
    for (; i + 4 <= count; i += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(pixels + i);
        const __m128i d = _mm_load_si128(at);
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), inverse), half);
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), inverse), half);
        lo = _mm_mulhi_epu16(lo, by257);
        hi = _mm_mulhi_epu16(hi, by257);
        _mm_store_si128(at, _mm_add_epi8(_mm_packus_epi16(lo, hi), source));
    }
    for (; i < count; ++i) pixels[i] = colour + ScalePixel(pixels[i], inverseByte);
    return true;
}

// Two pixels per vector, a 16-bit lane per channel: the colour scaled by each pixel's
// coverage, then over the pixel, rounded as ScalePixel and BlendPixel round.
bool BlendCoverageSse2(uint32_t* pixels, const uint8_t* coverage, int count, uint32_t colour) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i by257 = _mm_set1_epi16(0x0101);
    const __m128i full = _mm_set1_epi16(0xFF);
    const __m128i source = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        uint64_t two;
        std::memcpy(&two, pixels + i, 8);
        const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(two)), zero);
        // Each pixel's coverage in its four lanes.
        const __m128i m = _mm_set_epi16(coverage[i + 1], coverage[i + 1], coverage[i + 1], coverage[i + 1],
                                        coverage[i], coverage[i], coverage[i], coverage[i]);
        const __m128i s = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(source, m), half), by257);
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        const __m128i kept = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(full, alpha)), half), by257);
        const __m128i out = _mm_packus_epi16(_mm_add_epi16(s, kept), zero);
        two = static_cast<uint64_t>(_mm_cvtsi128_si64(out));
        std::memcpy(pixels + i, &two, 8);
    }
    if (i < count) BlendPixel(pixels + i, ScalePixel(colour, coverage[i]));
    return true;
}

#else

bool BlendTranslucentSse2(uint32_t*, int, uint32_t) { return false; }
bool BlendCoverageSse2(uint32_t*, const uint8_t*, int, uint32_t) { return false; }

#endif

}  // namespace wqz_nimbrel
