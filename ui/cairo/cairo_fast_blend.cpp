#include "ui/cairo/cairo_fast_blend.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace wqz_nimbrel {

namespace {

void blendScalar(uint32_t* pixels, int count, uint32_t colour) {
    const uint32_t inverse = 255 - (colour >> 24);
    for (int i = 0; i < count; ++i) pixels[i] = colour + ScalePixel(pixels[i], inverse);
}

#if defined(__x86_64__)

// d * inverse / 255 per byte as (t + (t >> 8)) >> 8 with t = d * inverse + 128, computed as the
// high half of t * 257, which is the same number.
void blendSse2(uint32_t* pixels, int count, uint32_t colour) {
    const __m128i inverse = _mm_set1_epi16(static_cast<short>(255 - (colour >> 24)));
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i by257 = _mm_set1_epi16(0x0101);
    const __m128i zero = _mm_setzero_si128();
    const __m128i source = _mm_set1_epi32(static_cast<int>(colour));
    // Single pixels up to a 16-byte boundary, then whole aligned vectors.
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
    blendScalar(pixels + i, count - i, colour);
}

__attribute__((target("avx2"))) void blendAvx2(uint32_t* pixels, int count, uint32_t colour) {
    const __m256i inverse = _mm256_set1_epi16(static_cast<short>(255 - (colour >> 24)));
    const __m256i half = _mm256_set1_epi16(0x80);
    const __m256i by257 = _mm256_set1_epi16(0x0101);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i source = _mm256_set1_epi32(static_cast<int>(colour));
    // Single pixels up to a 32-byte boundary, so that no vector straddles two cache lines.
    int i = 0;
    const uint32_t inverseByte = 255 - (colour >> 24);
    for (; i < count && (reinterpret_cast<uintptr_t>(pixels + i) & 31) != 0; ++i)
        pixels[i] = colour + ScalePixel(pixels[i], inverseByte);
    for (; i + 8 <= count; i += 8) {
        __m256i* at = reinterpret_cast<__m256i*>(pixels + i);
        const __m256i d = _mm256_load_si256(at);
        __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), inverse), half);
        __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), inverse), half);
        lo = _mm256_mulhi_epu16(lo, by257);
        hi = _mm256_mulhi_epu16(hi, by257);
        _mm256_store_si256(at, _mm256_add_epi8(_mm256_packus_epi16(lo, hi), source));
    }
    // Leave no upper register halves dirty: the SSE code that runs next, here and in the
    // libraries (glyph compositing), would otherwise pay for every switch.
    _mm256_zeroupper();
    blendSse2(pixels + i, count - i, colour);
}

using BlendFunction = void (*)(uint32_t*, int, uint32_t);

BlendFunction pickBlend() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? blendAvx2 : blendSse2;
}

// Chosen at the first call, whenever that is; threads that race there store the same choice.
void blendFirst(uint32_t* pixels, int count, uint32_t colour);
std::atomic<BlendFunction> chosen{blendFirst};

void blendFirst(uint32_t* pixels, int count, uint32_t colour) {
    const BlendFunction blend = pickBlend();
    chosen.store(blend, std::memory_order_relaxed);
    blend(pixels, count, colour);
}

void blendTranslucent(uint32_t* pixels, int count, uint32_t colour) {
    chosen.load(std::memory_order_relaxed)(pixels, count, colour);
}

#else

void blendTranslucent(uint32_t* pixels, int count, uint32_t colour) { blendScalar(pixels, count, colour); }

#endif

void coverageScalar(uint32_t* pixels, const uint8_t* coverage, int count, uint32_t colour) {
    for (int i = 0; i < count; ++i) BlendPixel(pixels + i, ScalePixel(colour, coverage[i]));
}

#if defined(__x86_64__)

// Two pixels per vector, a 16-bit lane per channel: the colour scaled by each pixel's
// coverage, then over the pixel, rounded as ScalePixel and BlendPixel round.
void coverageSse2(uint32_t* pixels, const uint8_t* coverage, int count, uint32_t colour) {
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
    coverageScalar(pixels + i, coverage + i, count - i, colour);
}

#endif

void fillOpaque(uint32_t* pixels, int count, uint32_t colour) {
#if defined(__x86_64__)
    // Long runs: the string store writes whole cache lines without reading them first.
    if (count >= 64) {
        size_t n = static_cast<size_t>(count);
        asm volatile("rep stosl" : "+D"(pixels), "+c"(n) : "a"(colour) : "memory");
        return;
    }
#endif
    std::fill(pixels, pixels + count, colour);
}

}  // namespace

void BlendCoverage(uint32_t* pixels, const uint8_t* coverage, int count, uint32_t colour) {
#if defined(__x86_64__)
    coverageSse2(pixels, coverage, count, colour);
#else
    coverageScalar(pixels, coverage, count, colour);
#endif
}

void BlendSpan(uint32_t* pixels, int count, uint32_t colour) {
    if (count <= 0) return;
    if ((colour >> 24) == 255) {
        fillOpaque(pixels, count, colour);
    } else if (colour != 0) {
        blendTranslucent(pixels, count, colour);
    }
}

}  // namespace wqz_nimbrel
