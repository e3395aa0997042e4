/*
 * Static helpers of the drawing interface: packing components into 0xAABBGGRR, red–blue swap and
 * hex parsing through the colour-text helpers, and points to pixels at 96 per 72.
 */
#include "ui/framework/renderer.h"

#include "core/color_text.h"

namespace wqz_nimbrel {

uint32_t IRenderer::GetColorFromRGB(uint8_t r, uint8_t g, uint8_t b) {
    return 0xFF000000u | (uint32_t(b) << 16) | (uint32_t(g) << 8) | r;
}

uint32_t IRenderer::GetColorFromRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return (uint32_t(a) << 24) | (uint32_t(b) << 16) | (uint32_t(g) << 8) | r;
}

uint32_t IRenderer::SwapBGR(uint32_t colour) { return SwapRedBlue(colour); }

uint32_t IRenderer::GetColorFromHEX(const std::wstring& text) { return ParseHexColor(text); }

// Example: 12 points give 12 × 96 / 72 = 16 pixels.
float IRenderer::PointsToPixels(float points) { return static_cast<float>(double(points) * 96.0 / 72.0); }

float IRenderer::GetTextScaleFactor() { return 1.0f; }

}  // namespace wqz_nimbrel
