/*
 * Implements a vertical scrollbar that draws itself through its control and turns clicks and drags
 * into a scroll position. The position stays between 0 and the content height minus the visible
 * height, which is the view height once Draw with geometry has set one, else the control's height.
 * The grip length follows visible over content, never below 30 units nor above the track. Drawing
 * stores the track geometry that the mouse handlers then use.
 */
#include "ui/framework/scrollbar.h"

#include <algorithm>

#include "ui/framework/control.h"

namespace wqz_nimbrel {

namespace {

// The smallest grip, so that it stays easy to grab over very long content.
constexpr uint64_t kMinGrip = 30;

// a * b / c without overflow; c must not be 0. Positions and contents are 64-bit, so the
// products of the grip arithmetic need 128 bits.
int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
    // Uses the 128-bit integer of GCC and Clang; a quotient outside int64_t saturates instead of
    // wrapping.
    __int128 result = static_cast<__int128>(a) * b / c;
    if (result > INT64_MAX) return INT64_MAX;
    if (result < INT64_MIN) return INT64_MIN;
    return static_cast<int64_t>(result);
}

int64_t ClampPos(int64_t pos, uint64_t maxPos) {
    if (pos < 0) return 0;
    return static_cast<uint64_t>(pos) > maxPos ? static_cast<int64_t>(maxPos) : pos;
}

}  // namespace

Scrollbar::Scrollbar(Control* control) : control(control) {}

uint32_t Scrollbar::getVisibleHeight() const {
    // A view height of 0 means none has been set, so the control's height stands in.
    if (viewHeight != 0) return viewHeight;
    return control ? control->GetHeight() : 0;
}

uint64_t Scrollbar::GetMaxScrollPos() const {
    uint64_t visible = getVisibleHeight();
    if (visible >= contentHeight) return 0;
    // Positions are signed; content beyond INT64_MAX is unreachable anyway.
    return std::min<uint64_t>(contentHeight - visible, INT64_MAX);
}

bool Scrollbar::SetContentHeight(uint64_t height) {
    contentHeight = height;
    uint64_t visible = getVisibleHeight();
    // When the margins take the whole view there is no track; the grip is zeroed only when there
    // is content.
    if (2ull * margin >= visible) {
        if (contentHeight != 0) gripHeight = 0;
    } else if (contentHeight != 0) {
        uint64_t track = visible - 2ull * margin;
        uint64_t grip = track;
        // Example: a 200-unit track over 1000 units of content gives 200 × 200 / 1000 = 40; over
        // 10000 units it gives 4, raised to 30.
        if (track < contentHeight) grip = std::min(std::max(track * track / contentHeight, kMinGrip), track);
        gripHeight = static_cast<uint32_t>(grip);
    }
    Update();  // a shorter content must not leave the position past its end
    return true;
}

bool Scrollbar::SetScrollPos(int64_t pos) {
    int64_t clamped = ClampPos(pos, GetMaxScrollPos());
    if (clamped == scrollPos) return false;
    scrollPos = clamped;
    return true;
}

bool Scrollbar::Update() {
    scrollPos = ClampPos(scrollPos, GetMaxScrollPos());
    return true;
}

uint64_t Scrollbar::GripOffset(uint64_t range, uint64_t trackLength, uint64_t grip) const {
    // No range, a grip filling the track or a position at the top all put the grip at offset 0.
    if (range == 0 || grip >= trackLength || scrollPos <= 0) return 0;
    // Per mille of the range first, as the drawing has always done; a position beyond the range
    // (a view that grew since the last clamp) keeps the grip inside the track.
    uint64_t pos = std::min<uint64_t>(static_cast<uint64_t>(scrollPos), range);
    uint64_t perMille = static_cast<uint64_t>(MulDiv(static_cast<int64_t>(pos), 1000, static_cast<int64_t>(range)));
    // Example: range 500 and position 250 give 500 per mille; a 200-unit track with a 40-unit grip
    // then puts it 500 × 160 / 1000 = 80 units down.
    return perMille * (trackLength - grip) / 1000;
}

void Scrollbar::DrawTrackAndGrip(int x, int y, unsigned w, unsigned h, uint64_t gripOffset) {
    control->DrawRoundedRect(style.trackColor, x, y, static_cast<int>(w), static_cast<int>(h), style.cornerRadius,
                             0.0f, 0);
    control->DrawRoundedRect(style.gripColor, x, y + static_cast<int>(gripOffset), static_cast<int>(w),
                             static_cast<int>(gripHeight), style.cornerRadius, 0.0f, 0);
}

bool Scrollbar::Draw() {
    if (!control) return true;
    uint32_t visible = getVisibleHeight();
    int w = Control::ScaleToDpi(barWidth);
    // The track sits against the control's right edge, inset by the margin, with its width passed
    // through Control::ScaleToDpi.
    trackX = static_cast<int32_t>(control->GetWidth()) - margin - w;
    trackY = margin;
    trackWidth = static_cast<uint32_t>(std::max(w, 0));
    trackHeight = 2u * margin >= visible ? 0 : visible - 2u * margin;
    uint64_t offset = contentHeight <= visible ? 0 : GripOffset(contentHeight - visible, trackHeight, gripHeight);
    DrawTrackAndGrip(trackX, trackY, trackWidth, trackHeight, offset);
    return true;
}

bool Scrollbar::Draw(int x, int y, unsigned w, unsigned h, unsigned view) {
    trackX = x;
    trackY = y;
    trackWidth = w;
    trackHeight = h;
    viewHeight = view;
    // Content that fits the view draws nothing and returns false, yet the geometry and view height
    // stay stored.
    if (view >= contentHeight) return false;
    // Here the grip follows view over content on the given track, e.g. view 400, track 380 and
    // content 2000 give 76.
    uint64_t grip = std::min<uint64_t>(std::max(uint64_t{view} * h / contentHeight, kMinGrip), h);
    gripHeight = static_cast<uint32_t>(grip);
    if (!control) return true;
    DrawTrackAndGrip(x, y, w, h, GripOffset(contentHeight - view, h, grip));
    return true;
}

bool Scrollbar::PageTo(int64_t pos) {
    scrollPos = ClampPos(pos, GetMaxScrollPos());
    return true;
}

bool Scrollbar::OnMouseDown(int x, int y, int button) {
    if (button != 0) return false;
    uint64_t visible = getVisibleHeight();
    if (visible >= contentHeight) return false;
    if (x < trackX || static_cast<int64_t>(x) >= static_cast<int64_t>(trackX) + trackWidth) return false;
    int64_t gripTop = static_cast<int64_t>(GripOffset(contentHeight - visible, trackHeight, gripHeight));
    int64_t r = static_cast<int64_t>(y) - trackY;
    int64_t page = static_cast<int64_t>(visible);
    // Above the grip: one visible height up, and PageTo clamps at 0.
    if (r < gripTop) return PageTo(scrollPos - page);
    if (r < gripTop + gripHeight) {
        dragging = true;
        dragStartY = y;
        dragStartPos = scrollPos;
        return true;
    }
    // Below the grip: one visible height down, with the sum saturated before PageTo clamps it.
    return PageTo(scrollPos > INT64_MAX - page ? INT64_MAX : scrollPos + page);
}

bool Scrollbar::OnMouseMove(int x, int y) {
    (void)x;
    if (!dragging) return false;
    uint64_t range = GetMaxScrollPos();
    if (range == 0) return false;
    int64_t delta = 0;
    // A grip that fills the track has nowhere to go: no division by zero.
    if (trackHeight > gripHeight) {
        // The mouse travel since the press scales to positions by range over free track, e.g.
        // range 1000 with 160 free units turns 16 units into 100.
        delta = MulDiv(static_cast<int64_t>(range), static_cast<int64_t>(y) - dragStartY,
                       static_cast<int64_t>(trackHeight - gripHeight));
    }
    int64_t pos = dragStartPos;
    if (delta > 0 && pos > INT64_MAX - delta) pos = INT64_MAX;
    else if (delta < 0 && pos < INT64_MIN - delta) pos = INT64_MIN;
    else pos += delta;
    scrollPos = ClampPos(pos, range);
    return true;
}

bool Scrollbar::OnMouseUp(int x, int y, int button) {
    (void)x;
    (void)y;
    if (button != 0 || !dragging) return false;
    dragging = false;
    return true;
}

}  // namespace wqz_nimbrel
