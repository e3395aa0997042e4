/*
 * Each drawing, clip and frame method appends one Call with its kind and arguments to `calls` and
 * answers success. The text metrics come only from charWidth and lineHeight, never from the font.
 * CallsOf filters the record by kind.
 */
#include "tests/support/recording_renderer.h"

namespace wqz_nimbrel {

bool RecordingRenderer::DrawTextW(const std::wstring& text, uint32_t colour, int x, int y,
                                  const std::wstring& fontName, uint8_t fontSize, bool bold) {
    Call c;
    c.op = Op::Text;
    c.text = text;
    c.colour = colour;
    c.x = x;
    c.y = y;
    c.fontName = fontName;
    c.fontSize = fontSize;
    c.bold = bold;
    calls.push_back(std::move(c));
    return true;
}

int RecordingRenderer::GetTextWidth(const std::wstring& text, const std::wstring& fontName, uint8_t fontSize,
                                    bool bold) {
    // Truncates the float width toward zero: with charWidth 6.5, "abc" gives 19.5 and then 19.
    return static_cast<int>(GetTextWidthF(text, fontName, fontSize, bold));
}

float RecordingRenderer::GetTextWidthF(const std::wstring& text, const std::wstring&, uint8_t, bool) {
    // The width is the number of wchar_t units times charWidth, whatever the font, size or
    // boldness.
    return static_cast<float>(text.size()) * charWidth;
}

// Every text, the empty one included, is lineHeight high.
int RecordingRenderer::GetTextHeight(const std::wstring&, const std::wstring&, uint8_t) { return lineHeight; }

bool RecordingRenderer::DrawRect(uint32_t colour, int x, int y, int w, int h) {
    Call c;
    c.op = Op::Rect;
    c.colour = colour;
    c.x = x;
    c.y = y;
    c.w = w;
    c.h = h;
    calls.push_back(std::move(c));
    return true;
}

bool RecordingRenderer::DrawRoundedRect(uint32_t colour, int x, int y, int w, int h, uint8_t radius,
                                        float borderWidth, uint32_t borderColour) {
    Call c;
    c.op = Op::RoundedRect;
    c.colour = colour;
    c.x = x;
    c.y = y;
    c.w = w;
    c.h = h;
    c.radius = radius;
    c.width = borderWidth;
    c.borderColour = borderColour;
    calls.push_back(std::move(c));
    return true;
}

bool RecordingRenderer::DrawPath(uint32_t colour, const PathPoint* points, size_t count, uint8_t radius,
                                 float borderWidth, uint32_t borderColour) {
    Call c;
    c.op = Op::Path;
    c.colour = colour;
    // Null points record an empty list; the points are copied, so the caller's array need not
    // outlive the call.
    if (points) c.points.assign(points, points + count);
    c.radius = radius;
    c.width = borderWidth;
    c.borderColour = borderColour;
    calls.push_back(std::move(c));
    // A path of fewer than three points is still recorded, but the call answers false.
    return points && count >= 3;
}

bool RecordingRenderer::DrawLine(uint32_t colour, int x1, int y1, int x2, int y2, float width) {
    Call c;
    c.op = Op::Line;
    c.colour = colour;
    c.x = x1;
    c.y = y1;
    // A line's second end point goes in w and h.
    c.w = x2;
    c.h = y2;
    c.width = width;
    calls.push_back(std::move(c));
    return true;
}

bool RecordingRenderer::BeginFrame() {
    Call c;
    c.op = Op::BeginFrame;
    calls.push_back(std::move(c));
    return true;
}

bool RecordingRenderer::EndFrame() {
    Call c;
    c.op = Op::EndFrame;
    calls.push_back(std::move(c));
    return true;
}

void RecordingRenderer::PushClipRect(int x, int y, int w, int h) {
    Call c;
    c.op = Op::PushClip;
    c.x = x;
    c.y = y;
    c.w = w;
    c.h = h;
    calls.push_back(std::move(c));
    // clipDepth counts the pushes not yet popped.
    ++clipDepth;
}

void RecordingRenderer::PopClipRect() {
    Call c;
    c.op = Op::PopClip;
    calls.push_back(std::move(c));
    // A pop without a matching push is recorded, but the depth stays at 0.
    if (clipDepth > 0) --clipDepth;
}

bool RecordingRenderer::Initialize(NativeWindowHandle, int width, int height, float dpiScale, float contentScale) {
    Call c;
    c.op = Op::Initialize;
    c.w = width;
    c.h = height;
    // Stores the product of the two scales: for example, dpi 1.5 and content 2 record 3.0. The
    // window handle is not kept.
    c.scale = dpiScale * contentScale;
    calls.push_back(std::move(c));
    // Tests set initializeResult to make initialization fail.
    return initializeResult;
}

bool RecordingRenderer::PreparePaint(PaintTarget target) {
    Call c;
    c.op = Op::PreparePaint;
    c.target = target;
    calls.push_back(std::move(c));
    return true;
}

// Returns copies, in recorded order.
std::vector<RecordingRenderer::Call> RecordingRenderer::CallsOf(Op op) const {
    std::vector<Call> out;
    for (const Call& c : calls) {
        if (c.op == op) out.push_back(c);
    }
    return out;
}

}  // namespace wqz_nimbrel
