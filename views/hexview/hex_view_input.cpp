// Keys, typing, mouse, wheel and the scrolling that follows them.
#include <algorithm>
#include <cmath>

#include "core/file.h"
#include "core/tag_engine.h"
#include "ui/framework/control.h"
#include "ui/framework/input_key.h"
#include "ui/framework/scrollbar.h"
#include "views/hexview/hex_view.h"

namespace wqz_nimbrel {

namespace {

// caret + delta held to [0, size]; never wraps.
uint64_t StepTarget(uint64_t caret, int64_t delta, uint64_t size) {
    // A caret past size is first pulled back to size.
    caret = std::min(caret, size);
    if (delta < 0) {
        // Builds the magnitude of delta without negating INT64_MIN, which would overflow. Example:
        // delta -3 gives -(-2) + 1 = 3.
        const uint64_t back = static_cast<uint64_t>(-(delta + 1)) + 1;
        return back > caret ? 0 : caret - back;
    }
    const uint64_t on = static_cast<uint64_t>(delta);
    // Compared with the room left, so caret + on cannot wrap. Example: size 100, caret 98, delta
    // 16 gives 100.
    return on > size - caret ? size : caret + on;
}

}  // namespace

// Keys.

bool HexView::OnKeyDown(InputKey key) {
    const bool shift = control && control->getIsShiftPressed();
    // The moves below clamp against fileSize, so it is re-read first.
    RefreshFileSize();
    // Up and Down step one row of bytes, PageUp and PageDown 16 rows.
    const int64_t row = bytesPerRow;
    switch (key) {
        case InputKey::Left: MoveCaret(-1, shift); break;
        case InputKey::Right: MoveCaret(1, shift); break;
        case InputKey::Up: MoveCaret(-row, shift); break;
        case InputKey::Down: MoveCaret(row, shift); break;
        case InputKey::PageUp: MoveCaret(-16 * row, shift); break;
        case InputKey::PageDown: MoveCaret(16 * row, shift); break;
        case InputKey::Home: MoveCaretHome(shift); break;
        case InputKey::End: MoveCaretEnd(shift); break;
        // Tab only changes which column typing edits.
        case InputKey::Tab: activeColumn = activeColumn ? 0 : 1; break;
        case InputKey::Escape:
            // With nothing to collapse the key is not consumed and false lets it go elsewhere.
            if (selectionStart == caretPos && selectionEnd == caretPos) return false;
            selectionStart = selectionEnd = caretPos;
            break;
        default: return false;
    }
    // Every handled key asks for the caret to be scrolled into view.
    ensureCaretVisible = true;
    return true;
}

bool HexView::OnKeyUp(InputKey) { return false; }

void HexView::ExtendSelectionTo(uint64_t offset) {
    // The selection spans anchor and offset inclusive, in either order. Example: anchor 10, offset
    // 4 gives [4, 11).
    caretPos = offset;
    selectionStart = std::min(offset, anchor);
    selectionEnd = std::max(offset, anchor) + 1;
}

void HexView::MoveCaret(int64_t delta, bool extend) {
    // The next hex digit starts at the high nibble again.
    nibblePhase = 0;
    if (extend) {
        ExtendSelectionTo(StepTarget(caretPos, delta, fileSize));
        return;
    }
    // A selection wider than one byte collapses instead of stepping, whatever the step's size.
    // Example: [10, 20) with Right gives [19, 20), with Left [10, 11).
    if (selectionEnd > selectionStart && selectionEnd - selectionStart > 1) {
        // A step from a wider selection lands on its end in the step's direction.
        const uint64_t byte = std::min(delta > 0 ? selectionEnd - 1 : selectionStart, fileSize);
        caretPos = selectionStart = anchor = byte;
        selectionEnd = byte + 1;
        return;
    }
    // At the append position the caret selects [size, size + 1).
    const uint64_t target = StepTarget(caretPos, delta, fileSize);
    caretPos = selectionStart = anchor = target;
    selectionEnd = target + 1;
}

void HexView::MoveCaretHome(bool extend) {
    nibblePhase = 0;
    // Extending keeps the anchor, so the selection becomes [0, anchor + 1); otherwise byte 0 alone
    // is selected and anchors.
    caretPos = selectionStart = 0;
    if (extend) {
        selectionEnd = anchor + 1;
    } else {
        selectionEnd = 1;
        anchor = 0;
    }
}

void HexView::MoveCaretEnd(bool extend) {
    nibblePhase = 0;
    // End goes to the last byte, not the append position; an empty file has no last byte, so
    // nothing moves.
    if (fileSize == 0) return;
    const uint64_t target = fileSize - 1;
    if (extend) {
        ExtendSelectionTo(target);
    } else {
        caretPos = selectionStart = anchor = target;
        selectionEnd = fileSize;
    }
}

// Typing.

bool HexView::OnInputChar(wchar_t character) {
    if (!file) return false;
    RefreshFileSize();
    uint8_t current = 0;
    // Hex typing replaces one nibble, so the byte under the caret is read first; when getByte
    // fails the stored buffer serves if it reaches the caret.
    if (caretPos < fileSize) {
        if (!file->getByte(caretPos, current)) {
            const uint8_t* stored = file->getBuffer();
            if (!stored || caretPos >= file->getBufferSize()) return false;
            current = stored[caretPos];
        }
    } else if (caretPos > fileSize) {
        return false;
    }

    const uint32_t code = static_cast<uint32_t>(character);
    if (activeColumn == 0) {
        if (!IsHexDigit(code)) return false;
        const int digit = GetHexValue(code);
        if (digit < 0 || digit > 15) return false;
        ensureCaretVisible = true;
        // The first digit sets the high nibble and keeps the low one; the second sets the low
        // nibble and moves on. Example: 0x3C, then A gives 0xAC, then 5 gives 0xA5 and the caret
        // steps to the next byte.
        if (nibblePhase == 0) {
            if (!ModifyByteAtCaret(static_cast<uint8_t>(digit * 16 + (current & 0x0F)))) return false;
            nibblePhase = 1;
        } else {
            if (!ModifyByteAtCaret(static_cast<uint8_t>((current & 0xF0) + digit))) return false;
            MoveCaret(1, false);
        }
        return true;
    }

    uint8_t value = 0;
    // In the text column printable ASCII is stored as itself and the ten InputKey codes from
    // Digit0 as the digits '0' to '9'; anything else is refused.
    const uint32_t digit0 = static_cast<uint32_t>(InputKey::Digit0);
    if (code >= 32 && code <= 126)
        value = static_cast<uint8_t>(code);
    else if (code >= digit0 && code <= digit0 + 9)
        value = static_cast<uint8_t>('0' + (code - digit0));
    else
        return false;
    ensureCaretVisible = true;
    if (!ModifyByteAtCaret(value)) return false;
    MoveCaret(1, false);
    return true;
}

bool HexView::ModifyByteAtCaret(uint8_t value) {
    if (!file) return false;
    const uint64_t size = file->getSize();
    bool written = false;
    // At the append position the byte is appended and becomes the selection; past it nothing is
    // written.
    if (caretPos == size) {
        written = file->appendAndModifyByte(value);
        if (written) {
            RefreshFileSize();
            selectionStart = caretPos;
            selectionEnd = caretPos + 1;
        }
    } else if (caretPos < size) {
        written = file->modifyByte(caretPos, value);
    }
    // Tags are re-evaluated after any write, as their values come from the bytes.
    if (written) tagEngine->invalidate();
    return written;
}

// Mouse.

bool HexView::HitTest(int x, int y) const {
    // True only inside the control and between the left margin and the right edge of the text
    // column; MouseHitTest takes the whole control.
    if (!control) return false;
    const int localX = x - control->GetPosX();
    const int localY = y - control->GetPosY();
    if (localX < 0 || localY < 0 || localX >= static_cast<int>(control->GetWidth()) ||
        localY >= static_cast<int>(control->GetHeight()))
        return false;
    const int right = margin + offsetColumnWidth + offsetGap + hexColumnWidth + hexGap + textColumnWidth;
    return localX >= margin && localX <= right;
}

bool HexView::MouseHitTest(int x, int y) const {
    if (!control) return false;
    const int localX = x - control->GetPosX();
    const int localY = y - control->GetPosY();
    return localX >= 0 && localY >= 0 && localX < static_cast<int>(control->GetWidth()) &&
           localY < static_cast<int>(control->GetHeight());
}

bool HexView::OffsetAt(const HexLayout& layout, int x, int64_t row, bool& hexColumn, uint64_t& offset) const {
    unsigned index = 0;
    if (layout.inHexColumn(x)) {
        hexColumn = true;
        index = layout.byteAtHexX(x);
    } else if (layout.inTextColumn(x)) {
        hexColumn = false;
        index = layout.byteAtTextX(x);
    } else {
        return false;
    }
    // Offsets past the data land on the append position. Example: 16 per row, size 40, row 5, byte
    // 3: 83 becomes 40.
    offset = std::min(static_cast<uint64_t>(row) * bytesPerRow + index, fileSize);
    return true;
}

bool HexView::OnMouseDown(int x, int y, int button) {
    Scrollbar* bar = GetScrollbar();
    // The scrollbar gets the press first.
    if (bar && bar->OnMouseDown(x, y, button)) return true;
    // Other buttons are consumed but do nothing.
    if (button != 0) return true;
    RefreshFileSize();
    // The widths are brought up to date so the press is measured on the geometry that was painted.
    UpdateColumnWidths();
    const HexLayout layout = Layout();
    // Truncates toward zero, as the row of a press a little above the first row is that row.
    const int64_t row = (ScrollPos() + y - margin) / layout.lh;
    if (row < 0) return true;
    bool hexColumn = false;
    uint64_t offset = 0;
    if (!OffsetAt(layout, x, row, hexColumn, offset)) return true;
    ensureCaretVisible = true;
    if (hexColumn) {
        // A press in the hex column starts a new byte's digits.
        activeColumn = 0;
        nibblePhase = 0;
    } else {
        activeColumn = 1;
    }
    // Shift extends from the anchor and starts no drag.
    if (control && control->getIsShiftPressed()) {
        ExtendSelectionTo(offset);
        return true;
    }
    // A plain press selects one byte, anchors there and starts a drag that OnMouseMove and the
    // auto-scroll follow.
    caretPos = selectionStart = anchor = offset;
    selectionEnd = offset + 1;
    dragging = true;
    dragX = x;
    dragY = y;
    searchSelectionMode = false;
    return true;
}

bool HexView::OnMouseMove(int x, int y) {
    Scrollbar* bar = GetScrollbar();
    if (bar && bar->OnMouseMove(x, y)) return true;
    // Without a drag in progress the move is not consumed.
    if (!dragging) return false;
    return DragTo(x, y);
}

bool HexView::DragTo(int x, int y) {
    dragX = x;
    dragY = y;
    RefreshFileSize();
    UpdateColumnWidths();
    const HexLayout layout = Layout();
    // Rows above the first clamp to 0, so dragging above the text still selects in the first row.
    const int64_t row = std::max<int64_t>(0, (ScrollPos() + y - margin) / layout.lh);
    bool hexColumn = false;
    uint64_t offset = 0;
    // Outside the byte columns the auto-scroll takes over.
    if (!OffsetAt(layout, x, row, hexColumn, offset)) return false;
    ExtendSelectionTo(offset);
    return true;
}

bool HexView::OnMouseUp(int x, int y, int button) {
    Scrollbar* bar = GetScrollbar();
    if (bar && bar->OnMouseUp(x, y, button)) return true;
    if (button == 0 && dragging) {
        // The release can reach the frame together with the last move and be routed before it:
        // the selection ends where the button went up.
        DragTo(x, y);
        dragging = false;
        return true;
    }
    return false;
}

bool HexView::UpdateDragAutoScroll() {
    Scrollbar* bar = GetScrollbar();
    if (!dragging || !control || !bar) return false;
    // Only runs while the pointer is above or below the control; inside it DragTo follows the
    // pointer.
    if (dragY >= 0 && dragY <= static_cast<int>(control->GetHeight())) return false;
    const int lh = LineHeight();
    // A third of a line per call, at least 1 px. Example: lh 18 scrolls 6 px.
    const int step = lh > 2 ? lh / 3 : 1;
    const int64_t before = bar->GetScrollPos();
    // The drag owns the position now; a running animation would pull it back.
    scrollAnimating = false;
    bar->SetScrollPos(dragY < 0 ? before - step : before + step);
    const int64_t after = bar->GetScrollPos();
    // At either end of the scroll range nothing moves and false is returned.
    if (after == before) return false;

    RefreshFileSize();
    UpdateColumnWidths();
    const HexLayout layout = Layout();
    const int64_t row = std::max<int64_t>(0, (after + dragY - margin) / layout.lh);
    unsigned index = 0;
    // The byte follows the pointer's x even outside the columns: left of the hex column gives the
    // row's first byte, anywhere else outside both columns its last.
    if (layout.inHexColumn(dragX))
        index = layout.byteAtHexX(dragX);
    else if (dragX < layout.hexX)
        index = 0;
    else if (layout.inTextColumn(dragX))
        index = layout.byteAtTextX(dragX);
    else
        index = bytesPerRow - 1u;
    ExtendSelectionTo(std::min(static_cast<uint64_t>(row) * bytesPerRow + index, fileSize));
    control->ForceRepaint();
    return true;
}

// Wheel and scrolling.

int64_t HexView::ScrollPos() const {
    const Scrollbar* bar = GetScrollbar();
    return bar ? bar->GetScrollPos() : 0;
}

AnimationManager::TimePoint HexView::Now() const {
    // Uses the manager's clock when there is one, so the animation's start time and the manager's
    // frames share a time base.
    return animationManager ? animationManager->now() : AnimationManager::Clock::now();
}

double HexView::AnimatedScrollValue() {
    const double elapsedMs = std::chrono::duration<double, std::milli>(Now() - scrollAnimStartTime).count();
    // A zero duration completes at once. Example, without an easing: 50 of 100 ms from 0 to 300
    // gives 150.
    const double t = scrollAnimDurationMs > 0 ? elapsedMs / scrollAnimDurationMs : 1.0;
    if (t >= 1.0) {
        scrollAnimating = false;
        return scrollAnimTarget;
    }
    // max(t, 0) keeps the easing from seeing a negative fraction.
    const float eased = scrollAnimEasing ? scrollAnimEasing(static_cast<float>(std::max(t, 0.0))) : static_cast<float>(t);
    return scrollAnimStart + (scrollAnimTarget - scrollAnimStart) * eased;
}

void HexView::BeginScrollAnimation(double from, double to, float durationMs) {
    // These fields drive AnimatedScrollValue; the manager's animation below does not touch them.
    scrollAnimStart = from;
    scrollAnimTarget = to;
    scrollAnimDurationMs = durationMs;
    scrollAnimStartTime = Now();
    scrollAnimating = true;
    scrollAnimEasing = &AnimationManager::EaseOutCubic;
    if (!animationManager) return;
    // Any older keep-alive is cancelled, so one completion at most clears scrollAnimId.
    if (scrollAnimId != 0) animationManager->Cancel(scrollAnimId);
    // Only keeps frames coming; repaint moves the position.
    scrollAnimId = animationManager->Animate(durationMs, [](float) {}, [this] { scrollAnimId = 0; }, nullptr);
}

void HexView::StartScrollAnimation(int64_t target) {
    Scrollbar* bar = GetScrollbar();
    if (!bar) return;
    double current = static_cast<double>(bar->GetScrollPos());
    // A running animation continues from where it is now, not from the scrollbar's last value, so
    // a retarget does not jump.
    if (scrollAnimating) current = AnimatedScrollValue();
    // Moves within one line, and views without a manager, jump straight to the target.
    if (!animationManager || std::fabs(static_cast<double>(target) - current) <= LineHeight()) {
        scrollAnimating = false;
        bar->SetScrollPos(target);
        return;
    }
    BeginScrollAnimation(current, static_cast<double>(target), 100.0f);
}

bool HexView::OnMouseScroll(float delta, bool precise) {
    Scrollbar* bar = GetScrollbar();
    if (!bar) return false;
    // The wheel stops the caret from pulling the view back.
    ensureCaretVisible = false;
    // Precise deltas and views without a manager move at once.
    if (precise || !animationManager) {
        scrollAnimating = false;
        bar->SetScrollPos(bar->GetScrollPos() + static_cast<int64_t>(delta));
        return true;
    }
    double current = static_cast<double>(bar->GetScrollPos());
    double base = current;
    // Each notch adds to the previous target, so quick notches accumulate. Example: moving from 0
    // toward 300, at 120 a notch of +100 aims for 400 from 120.
    if (scrollAnimating) {
        current = AnimatedScrollValue();
        // AnimatedScrollValue may have just ended the animation, and then the current value is the
        // base.
        base = scrollAnimating ? scrollAnimTarget : current;
    }
    // A reversal starts from where the view is, not from the old target.
    if ((base - current) * delta < 0) base = current;
    // Past either end the target could never be reached and the next notch back would seem lost.
    const double limit = static_cast<double>(
        std::max<int64_t>(0, static_cast<int64_t>(bar->GetContentHeight()) - static_cast<int64_t>(bar->getVisibleHeight())));
    const double target = std::clamp(base + delta, 0.0, limit);
    BeginScrollAnimation(current, target, 150.0f);
    return true;
}

}  // namespace wqz_nimbrel
