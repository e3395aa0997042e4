// A renderer for tests: records every call with its arguments and answers text metrics with
// fixed numbers (every code point `charWidth` wide, every line `lineHeight` high).
#pragma once

#include <string>
#include <vector>

#include "ui/framework/renderer.h"

namespace wqz_nimbrel {

class RecordingRenderer : public ISurfaceRenderer {
public:
    enum class Op {
        Text,
        Rect,
        RoundedRect,
        Path,
        Line,
        PushClip,
        PopClip,
        BeginFrame,
        EndFrame,
        Initialize,
        PreparePaint,
    };

    struct Call {
        Op op = Op::Rect;
        uint32_t colour = 0;
        int x = 0, y = 0, w = 0, h = 0;  // a line's second end point is (w, h)
        uint8_t radius = 0;
        float width = 0.0f;               // border or line width
        uint32_t borderColour = 0;
        std::wstring text;
        std::wstring fontName;
        uint8_t fontSize = 0;
        bool bold = false;
        std::vector<PathPoint> points;
        float scale = 1.0f;               // Initialize: dpiScale x contentScale
        PaintTarget target = nullptr;     // PreparePaint
    };

    bool DrawTextW(const std::wstring& text, uint32_t colour, int x, int y, const std::wstring& fontName,
                   uint8_t fontSize, bool bold) override;
    int GetTextWidth(const std::wstring& text, const std::wstring& fontName, uint8_t fontSize, bool bold) override;
    float GetTextWidthF(const std::wstring& text, const std::wstring& fontName, uint8_t fontSize,
                        bool bold) override;
    int GetTextHeight(const std::wstring& text, const std::wstring& fontName, uint8_t fontSize) override;
    bool DrawRect(uint32_t colour, int x, int y, int w, int h) override;
    bool DrawRoundedRect(uint32_t colour, int x, int y, int w, int h, uint8_t radius, float borderWidth,
                         uint32_t borderColour) override;
    bool DrawPath(uint32_t colour, const PathPoint* points, size_t count, uint8_t radius, float borderWidth,
                  uint32_t borderColour) override;
    bool DrawLine(uint32_t colour, int x1, int y1, int x2, int y2, float width) override;
    void SetDefaultFontSize(uint8_t points) override { defaultFontSize = points; }
    bool BeginFrame() override;
    bool EndFrame() override;
    void PushClipRect(int x, int y, int w, int h) override;
    void PopClipRect() override;
    bool Initialize(NativeWindowHandle hwnd, int width, int height, float dpiScale, float contentScale) override;
    bool PreparePaint(PaintTarget target) override;

    // The recorded calls of one kind, in order.
    std::vector<Call> CallsOf(Op op) const;
    void Clear() { calls.clear(); }

    std::vector<Call> calls;
    float charWidth = 7.0f;
    int lineHeight = 16;
    uint8_t defaultFontSize = 10;
    bool initializeResult = true;  // what Initialize answers
    int clipDepth = 0;
};

}  // namespace wqz_nimbrel
