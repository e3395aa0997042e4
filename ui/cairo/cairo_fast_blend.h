// Source-over compositing of one colour into rows of Cairo's ARGB32 premultiplied pixels, rounded
// the way Cairo's own compositor rounds, so that what is blended here matches what Cairo draws.
// The x86-64 build blends with SSE2 (cairo_fast_blend_sse2.cpp); elsewhere the portable loops.
#pragma once

#include <cstdint>

namespace wqz_nimbrel {

// x * a / 255 for each byte of a pixel, rounded as the compositor rounds.
inline uint32_t ScalePixel(uint32_t pixel, uint32_t a) {
    uint32_t rb = (pixel & 0x00FF00FFu) * a + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((pixel >> 8) & 0x00FF00FFu) * a + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

// One pixel: colour over *pixel.
inline void BlendPixel(uint32_t* pixel, uint32_t colour) {
    *pixel = colour + ScalePixel(*pixel, 255 - (colour >> 24));
}

// colour over `count` pixels; an opaque colour replaces them.
void BlendSpan(uint32_t* pixels, int count, uint32_t colour);

// colour over `count` pixels, each pixel's share of it scaled by its coverage byte (255: all).
void BlendCoverage(uint32_t* pixels, const uint8_t* coverage, int count, uint32_t colour);

// For tests: false makes the portable loops blend even where the vector code could, so that
// both are checked on any machine. True (the default) uses the vector code where there is one.
void UseVectorBlending(bool on);

}  // namespace wqz_nimbrel
