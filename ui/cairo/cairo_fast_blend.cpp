/*
 * Fills or blends runs of 32-bit pixels with one colour, trying the SSE2 routines first and
 * falling back to plain loops. UseVectorBlending turns the vector path off or back on for every
 * later call, from any thread.
 */
#include "ui/cairo/cairo_fast_blend.h"

#include <algorithm>
#include <atomic>

namespace wqz_nimbrel {

// cairo_fast_blend_sse2.cpp: each blends and returns true on x86-64; elsewhere it returns
// false, having blended nothing.
bool BlendTranslucentSse2(uint32_t* pixels, int count, uint32_t colour);
bool BlendCoverageSse2(uint32_t* pixels, const uint8_t* coverage, int count, uint32_t colour);

namespace {

std::atomic<bool> vectorOn{true};

void blendTranslucent(uint32_t* pixels, int count, uint32_t colour) {
    if (vectorOn.load(std::memory_order_relaxed) && BlendTranslucentSse2(pixels, count, colour)) return;
    const uint32_t inverse = 255 - (colour >> 24);
    // Each pixel is scaled by 255 minus the colour's alpha and the colour is added on top, so the
    // colour is taken as already premultiplied.
    for (int i = 0; i < count; ++i) pixels[i] = colour + ScalePixel(pixels[i], inverse);
}

}  // namespace

void UseVectorBlending(bool on) { vectorOn.store(on, std::memory_order_relaxed); }

void BlendCoverage(uint32_t* pixels, const uint8_t* coverage, int count, uint32_t colour) {
    if (vectorOn.load(std::memory_order_relaxed) && BlendCoverageSse2(pixels, coverage, count, colour)) return;
    for (int i = 0; i < count; ++i) BlendPixel(pixels + i, ScalePixel(colour, coverage[i]));
}

void BlendSpan(uint32_t* pixels, int count, uint32_t colour) {
    if (count <= 0) return;
    // Alpha 255 covers the pixels outright, and a colour of 0 is fully transparent and changes
    // nothing. Only the other colours need blending.
    if ((colour >> 24) == 255) {
        std::fill(pixels, pixels + count, colour);
    } else if (colour != 0) {
        blendTranslucent(pixels, count, colour);
    }
}

}  // namespace wqz_nimbrel
