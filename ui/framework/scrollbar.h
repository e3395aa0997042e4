// A vertical scroll bar drawn as two rounded rectangles (track and grip). It keeps a scroll
// position in content pixels, always within [0, max(0, content height - visible height)]. It is
// owner-driven: the owner draws it and forwards mouse events in the space of the last drawing.
//
// Two drawing forms: Draw() at the right edge of the owning control (the hex view), and
// Draw(x, y, w, h, viewHeight) in a rectangle that the owner gives (the lists).
#pragma once

#include <cstdint>

namespace wqz_nimbrel {

class Control;

struct ScrollbarStyle {
    uint32_t trackColor = 0xFF2D2D2D;
    uint32_t gripColor = 0xFF5A5A5A;
    uint8_t cornerRadius = 4;
};

class Scrollbar {
public:
    explicit Scrollbar(Control* control);
    ~Scrollbar() = default;
    Scrollbar(const Scrollbar&) = delete;
    Scrollbar& operator=(const Scrollbar&) = delete;

    // Stores the height, recomputes the grip and clamps the position to the new range. True.
    bool SetContentHeight(uint64_t height);
    uint64_t GetContentHeight() const { return contentHeight; }
    int64_t GetScrollPos() const { return scrollPos; }
    // `viewHeight` when set, else the owning control's height.
    uint32_t getVisibleHeight() const;
    // The largest position: content minus visible height, 0 when everything is visible.
    uint64_t GetMaxScrollPos() const;

    // Clamps and stores; true when the stored position changed.
    bool SetScrollPos(int64_t pos);
    // Clamps the stored position again (after a resize). True.
    bool Update();

    // First drawing form: at the control's right edge, inset by `margin`. True.
    bool Draw();
    // Second drawing form; false (nothing drawn) when the view shows all the content.
    bool Draw(int x, int y, unsigned w, unsigned h, unsigned viewHeight);

    // Coordinates in the space in which the track was last drawn; button 0 is the left one.
    bool OnMouseDown(int x, int y, int button);
    bool OnMouseMove(int x, int y);
    bool OnMouseUp(int x, int y, int button);
    void CancelDrag() { dragging = false; }
    bool IsDragging() const { return dragging; }

    ScrollbarStyle style;
    Control* control;
    uint64_t contentHeight = 0;
    int64_t scrollPos = 0;
    uint32_t gripHeight = 0;
    uint16_t margin = 8;
    uint16_t barWidth = 6;
    uint32_t viewHeight = 0;  // 0 = the owning control's height
    int32_t trackX = 0;
    int32_t trackY = 0;
    uint32_t trackWidth = 0;
    uint32_t trackHeight = 0;
    bool dragging = false;
    int32_t dragStartY = 0;
    int64_t dragStartPos = 0;

private:
    // Offset of the grip's top inside the track for the current position.
    uint64_t GripOffset(uint64_t range, uint64_t trackLength, uint64_t grip) const;
    void DrawTrackAndGrip(int x, int y, unsigned w, unsigned h, uint64_t gripOffset);
    bool PageTo(int64_t pos);
};

}  // namespace wqz_nimbrel
