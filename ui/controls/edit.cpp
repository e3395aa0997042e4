/*
 * Implements a single-line text field that keeps code points in a growable, zero-terminated buffer
 * capped at maxLength, along with a caret, a selection made of an anchor and a moving end, and a
 * horizontal pixel scroll. Every edit goes through InsertText or RemoveRange, which keep the
 * terminating 0 in place and mark the cached text width dirty; deletions may also shrink the
 * buffer. Keys and typed characters act only while the field is focused. Mouse presses and drags
 * turn a pixel x into a caret index. Draw records the rectangle, font and visible width, which
 * later hit tests, wheel scrolling and drag scrolling read.
 */
#include "ui/controls/edit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/text_convert.h"
#include "ui/window/clipboard.h"
#include "ui/framework/control.h"
#include "ui/framework/input_key.h"

namespace wqz_nimbrel {

namespace {

// Rounds a requested capacity up to a multiple of 16, for example 17 to 32, while 32 stays 32. The
// sum is done in 64 bits and the result is capped at UINT32_MAX - 15.
constexpr uint32_t RoundUp16(uint64_t n) {
    return static_cast<uint32_t>(std::min<uint64_t>((n + 15) / 16 * 16, UINT32_MAX - 15));
}

// Control characters and the private-use codes some platforms send for function keys are not
// text; surrogates never are (a wide string holds code points here).
bool IsTypable(wchar_t c) {
    uint32_t u = static_cast<uint32_t>(c);
    if (u < 32 || u == 127) return false;
    if (u >= 0xF700 && u <= 0xF73B) return false;
    if (u >= 0xD800 && u <= 0xDFFF) return false;
    // Values above the last Unicode code point are rejected as well.
    return u <= 0x10FFFF;
}

}  // namespace

Edit::Edit(Control* control, unsigned maxLen)
    : BaseControl(control), buffer(std::make_unique<wchar_t[]>(kBufferStep)), maxLength(maxLen) {
    focusOrder = 100;
    // The buffer starts with room for kBufferStep characters and an empty text, which matches the
    // default capacity.
    buffer[0] = 0;
}

// Text and caret.

bool Edit::SetText(const std::wstring& text) {
    // Longer text is cut rather than refused, so the call always returns true; 300 characters with
    // maxLength 256 keep the first 256.
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(text.size(), maxLength));
    EnsureCapacity(n + 1);
    std::copy(text.begin(), text.begin() + n, buffer.get());
    buffer[n] = 0;
    length = n;
    // The caret keeps its index if the new text is long enough; otherwise it moves to the end.
    cursorPos = std::min(cursorPos, length);
    ClearSelection();
    // The view restarts at the left, and the next Draw scrolls the caret into view.
    scrollOffset = 0;
    followCursor = true;
    textWidthDirty = true;
    return true;
}

void Edit::Clear() {
    // A grown buffer goes back to the initial 16 characters; buffers of 48 or fewer characters are
    // kept.
    if (capacity > 48) ReplaceBuffer(kBufferStep);
    length = 0;
    buffer[0] = 0;
    cursorPos = 0;
    scrollOffset = 0;
    ClearSelection();
    textWidthDirty = true;
}

unsigned Edit::SetCursorPosition(unsigned position) {
    cursorPos = std::min<uint32_t>(position, length);
    return cursorPos;
}

void Edit::MoveCursorToStart() {
    cursorPos = 0;
    scrollOffset = 0;
}

void Edit::SetMaxLength(unsigned n) {
    maxLength = n;
    // Shortening truncates in place and pulls the caret and both selection ends inside the text;
    // the capacity is left as it is.
    if (length <= n) return;
    length = n;
    buffer[length] = 0;
    cursorPos = std::min(cursorPos, length);
    selectionStart = std::min(selectionStart, length);
    selectionEnd = std::min(selectionEnd, length);
    textWidthDirty = true;
}

int Edit::GetPadding() const { return Control::ScaleToFont(4, fontSize); }

// Buffer.

void Edit::ReplaceBuffer(uint32_t newCapacity) {
    auto fresh = std::make_unique<wchar_t[]>(newCapacity);
    // At most newCapacity - 1 characters are copied, so the 0 always fits. A capacity at or below
    // length truncates the copy, so callers either pass more or reset length afterwards, as Clear
    // does.
    uint32_t keep = std::min(length, newCapacity - 1);
    std::copy(buffer.get(), buffer.get() + keep, fresh.get());
    fresh[keep] = 0;
    buffer = std::move(fresh);
    capacity = newCapacity;
}

void Edit::EnsureCapacity(unsigned n) {
    // Grows only. n counts the terminating 0, so callers ask for length + 1 or more.
    if (capacity < n) ReplaceBuffer(RoundUp16(n));
}

void Edit::ShrinkBuffer() {
    // The smallest multiple of 16 that holds the text plus its 0: length 20 gives 32. The buffer
    // is reallocated only when more than 32 characters would be freed, so deleting near a boundary
    // does not reallocate each time.
    uint32_t c = (length + kBufferStep) / kBufferStep * kBufferStep;
    if (capacity > c + 32) ReplaceBuffer(c);
}

void Edit::InsertText(const std::wstring& text) {
    // An empty insert returns before touching an existing selection.
    if (text.empty()) return;
    // Typing over a selection replaces it. Removing it first also frees room under maxLength.
    if (hasSelection) DeleteSelection();
    if (length >= maxLength) return;
    // Text beyond the room left is dropped: with maxLength 10 and length 8, inserting 5 characters
    // keeps the first 2.
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(text.size(), maxLength - length));
    EnsureCapacity(length + n + 1);
    wchar_t* at = buffer.get() + cursorPos;
    // The tail from the caret moves right by n. Source and destination overlap, hence memmove.
    std::memmove(at + n, at, (length - cursorPos + 1) * sizeof(wchar_t));  // the 0 moves too
    std::copy(text.begin(), text.begin() + n, at);
    length += n;
    cursorPos += n;
    textWidthDirty = true;
}

void Edit::InsertChar(wchar_t c) { InsertText(std::wstring(1, c)); }

void Edit::RemoveRange(unsigned lo, unsigned hi) {
    // Moves the tail from hi, including its 0, down to lo. Callers guarantee lo <= hi <= length
    // and adjust the caret and selection themselves.
    std::memmove(buffer.get() + lo, buffer.get() + hi, (length - hi + 1) * sizeof(wchar_t));
    length -= hi - lo;
}

// Runs after every deletion, even one that removed nothing.
void Edit::AfterDeletion() {
    textWidthDirty = true;
    if (length == 0) scrollOffset = 0;
    ShrinkBuffer();
}

void Edit::DeleteChar() {
    if (cursorPos < length) RemoveRange(cursorPos, cursorPos + 1);
    AfterDeletion();
}

void Edit::DeleteCharBeforeCursor() {
    if (cursorPos > 0) {
        // The caret steps back first, so the character before it is removed and the caret ends
        // between the same neighbours.
        --cursorPos;
        RemoveRange(cursorPos, cursorPos + 1);
    }
    AfterDeletion();
}

void Edit::DeleteSelection() {
    uint32_t lo = std::min(selectionStart, selectionEnd);
    uint32_t hi = std::max(selectionStart, selectionEnd);
    // A reversed selection is handled through lo and hi. An empty or out-of-range one removes
    // nothing but is still cleared.
    if (lo < hi && hi <= length) {
        RemoveRange(lo, hi);
        cursorPos = lo;
    }
    ClearSelection();
    AfterDeletion();
}

// Keys and characters.

void Edit::AnchorSelection() {
    // An existing selection keeps its anchor, so repeated Shift+arrows grow or shrink it from the
    // same start.
    if (hasSelection) return;
    hasSelection = true;
    selectionStart = cursorPos;
    selectionEnd = cursorPos;
}

bool Edit::OnKeyDown(InputKey key) {
    if (!focused) return false;
    if (keyFilter && keyFilter(key)) return true;
    const bool shift = control && control->getIsShiftPressed();
    // lo and hi come from the selection as it was when the key arrived.
    const uint32_t lo = std::min(selectionStart, selectionEnd);
    const uint32_t hi = std::max(selectionStart, selectionEnd);
    // Moves the caret and the moving end together while the anchor stays.
    auto extendTo = [this](uint32_t pos) {
        AnchorSelection();
        cursorPos = pos;
        selectionEnd = pos;
    };
    switch (key) {
        case InputKey::Left:
            if (shift) {
                extendTo(cursorPos > 0 ? cursorPos - 1 : 0);
            } else if (hasSelection) {
                // Without Shift, Left collapses a selection to its start without moving further,
                // and Right collapses it to its end.
                cursorPos = lo;
                ClearSelection();
            } else if (cursorPos > 0) {
                --cursorPos;
            }
            break;
        case InputKey::Right:
            if (shift) {
                extendTo(std::min(cursorPos + 1, length));
            } else if (hasSelection) {
                cursorPos = std::min(hi, length);
                ClearSelection();
            } else if (cursorPos < length) {
                ++cursorPos;
            }
            break;
        // There is a single line, so Up and Down act as Home and End. Only Home resets the scroll
        // at once; the others rely on the caret-following in Draw.
        case InputKey::Up:
        case InputKey::Home:
            if (shift) {
                extendTo(0);
            } else {
                cursorPos = 0;
                ClearSelection();
            }
            if (key == InputKey::Home) scrollOffset = 0;
            break;
        case InputKey::Down:
        case InputKey::End:
            if (shift) {
                extendTo(length);
            } else {
                cursorPos = length;
                ClearSelection();
            }
            break;
        case InputKey::Enter:
            if (onSubmit) onSubmit();
            break;
        case InputKey::Backspace:
        case InputKey::Delete:
            // An empty selection (Shift+Right then Shift+Left) selects nothing: the key then
            // deletes a character as it would without one.
            if (HasNonEmptySelection()) {
                DeleteSelection();
            } else {
                ClearSelection();
                if (key == InputKey::Backspace) DeleteCharBeforeCursor();
                else DeleteChar();
            }
            // Fires even when nothing was deleted, for example Backspace at position 0.
            if (onTextChanged) onTextChanged();
            break;
        default:
            return false;
    }
    // Each handled key makes the next Draw scroll the caret into view, which overrides a wheel
    // scroll.
    followCursor = true;
    return true;
}

bool Edit::OnKeyUp(InputKey) { return false; }

bool Edit::OnInputChar(wchar_t character) {
    if (!focused) return false;
    // Set even for characters that are then rejected.
    followCursor = true;
    if (!IsTypable(character)) return false;
    InsertChar(character);
    if (onTextChanged) onTextChanged();
    return true;
}

// Clipboard.

bool Edit::Copy() {
    if (!hasSelection || length == 0) return false;
    uint32_t lo = std::min(selectionStart, selectionEnd);
    uint32_t hi = std::max(selectionStart, selectionEnd);
    // Only a non-empty range inside the text is copied; the selection and caret are left
    // unchanged.
    if (lo >= hi || hi > length) return false;
    // Escapes of invalid bytes become U+FFFD: the clipboard always gets valid UTF-8.
    std::string utf8 = ws2sDisplay(std::wstring(buffer.get() + lo, hi - lo));
    clipboard_set_text(utf8.data(), utf8.size());
    return true;
}

bool Edit::Paste() {
    followCursor = true;
    char* raw = nullptr;
    // The returned buffer is released with std::free on both the empty and the non-empty path.
    size_t n = clipboard_get_text(&raw);
    if (n == 0 || !raw) {
        std::free(raw);
        return false;
    }
    std::wstring decoded = s2ws(std::string(raw, n));
    std::free(raw);
    // Bytes that are not valid UTF-8 decode to escapes, which are dropped with the line breaks
    // and other control characters: only valid text reaches the field. Tabs are kept.
    std::wstring text;
    text.reserve(decoded.size());
    for (wchar_t c : decoded)
        if (c == L'\t' || (static_cast<uint32_t>(c) >= 32 && !isByteEscape(c) && !(c >= 0xD800 && c <= 0xDFFF)))
            text.push_back(c);
    InsertText(text);
    // Fires after every non-empty clipboard read, even when filtering left nothing to insert.
    if (onTextChanged) onTextChanged();
    return true;
}

bool Edit::SelectAll() {
    if (length == 0) return false;
    hasSelection = true;
    selectionStart = 0;
    selectionEnd = length;
    // The caret sits at the moving end, the end of the text.
    cursorPos = length;
    return true;
}

// Mouse.

bool Edit::HitTest(int x, int y) const {
    // HitTest adds the owner's position to the Draw rectangle, whereas the mouse handlers below
    // compare against the rectangle directly.
    int left = rectX, top = rectY;
    if (control) {
        left += control->GetPosX();
        top += control->GetPosY();
    }
    // The 64-bit sums keep left + width from overflowing an int.
    return x >= left && static_cast<int64_t>(x) < static_cast<int64_t>(left) + rectWidth && y >= top &&
           static_cast<int64_t>(y) < static_cast<int64_t>(top) + rectHeight;
}

bool Edit::OnMouseDown(int x, int y, int button) {
    if (button != 0) return false;
    followCursor = true;
    bool inside = x >= rectX && static_cast<int64_t>(x) < static_cast<int64_t>(rectX) + rectWidth && y >= rectY &&
                  static_cast<int64_t>(y) < static_cast<int64_t>(rectY) + rectHeight;
    if (!inside) {
        SetFocus(false);
        ClearSelection();
        return false;
    }
    SetFocus(true);
    cursorPos = GetCursorPosFromX(x);
    // A press starts a drag anchored at the caret. hasSelection turns on only once a move reaches
    // a different index.
    selectionStart = selectionEnd = cursorPos;
    hasSelection = false;
    dragging = true;
    dragX = x;
    return true;
}

bool Edit::OnMouseMove(int x, int y) {
    (void)y;
    if (!dragging) return false;
    // dragX is kept for UpdateDragAutoScroll, which repeats the hit test while the pointer is held
    // still past an edge.
    dragX = x;
    cursorPos = selectionEnd = GetCursorPosFromX(x);
    hasSelection = cursorPos != selectionStart;
    return true;
}

bool Edit::OnMouseUp(int x, int y, int button) {
    if (button != 0 || !dragging) return false;
    // The release can reach the frame together with the last move and be routed before it:
    // the selection ends where the button went up.
    OnMouseMove(x, y);
    dragging = false;
    return true;
}

bool Edit::OnScroll(float delta) {
    if (!control || length == 0) return false;
    // The delta is truncated to whole pixels and limited to 2^30 each way. The sum is then clamped
    // into int32 and finally into [0, textWidth - visibleWidth].
    int64_t offset = static_cast<int64_t>(scrollOffset) + std::clamp(static_cast<int64_t>(delta), int64_t{-1} << 30,
                                                                     int64_t{1} << 30);
    scrollOffset = static_cast<int32_t>(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX));
    followCursor = false;  // the caret may leave the view until the next key or press
    ClampScrollOffset(fontName, fontSize, visibleWidth);
    return true;
}

bool Edit::UpdateDragAutoScroll() {
    if (!control || !dragging || length == 0) return false;
    // The step is a third of a W's width, at least 1 pixel: a 9-pixel W scrolls 3 pixels per pass,
    // and an unmeasurable one scrolls 2.
    int w = TextWidth(L"W", fontName, fontSize);
    int step = w <= 0 ? 2 : (w < 3 ? 1 : w / 3);
    const int padding = GetPadding();
    int32_t before = scrollOffset;
    if (dragX < rectX + padding && scrollOffset > 0) {
        scrollOffset = std::max(0, scrollOffset - step);
    } else if (static_cast<int64_t>(dragX) > static_cast<int64_t>(rectX) + rectWidth - padding) {
        scrollOffset += step;
        ClampScrollOffset(fontName, fontSize, visibleWidth);
    }
    // Nothing scrolled, for example at either end, so the selection and repaint are skipped.
    if (scrollOffset == before) return false;
    // The caret is re-hit under the same pointer x, so the selection grows as the text slides
    // beneath it.
    cursorPos = selectionEnd = GetCursorPosFromX(dragX);
    hasSelection = cursorPos != selectionStart;
    control->ForceRepaint();
    return true;
}

// Measuring and drawing.

int Edit::TextWidth(const std::wstring& text, const std::wstring& font, uint8_t size) {
    // Without a Control every width is 0, which makes hit tests and scrolling fall back to the
    // start.
    return control ? control->GetTextWidth(text, font, size, false) : 0;
}

int Edit::PrefixWidth(unsigned count) {
    return TextWidth(std::wstring(buffer.get(), std::min(count, length)), fontName, fontSize);
}

unsigned Edit::GetCursorPosFromX(int x) {
    if (length == 0 || !control) return 0;
    // Converts the pointer x to a pixel offset in the whole text: x 150, rectX 100, scrollOffset
    // 20 and padding 4 give 66.
    int64_t target = static_cast<int64_t>(x) + scrollOffset - rectX - GetPadding();
    if (target <= 0) return 0;
    // The first character whose right edge lies past the target.
    uint32_t lo = 0, hi = length;
    while (lo < hi) {
        // Each step measures a prefix, so a hit test costs about log2(length) measurements.
        uint32_t mid = lo + (hi - lo) / 2;
        if (PrefixWidth(mid + 1) > target) hi = mid;
        else lo = mid + 1;
    }
    if (lo == length) return length;
    int64_t left = PrefixWidth(lo);
    int64_t right = PrefixWidth(lo + 1);
    // The caret goes to the nearer edge of the hit character, the left one on a tie. With edges at
    // 60 and 70, a target of 66 gives lo + 1 and 64 gives lo.
    return target - left <= right - target ? lo : lo + 1;
}

void Edit::UpdateScrollOffset(unsigned visible, const std::wstring& font, uint8_t size) {
    if (!control || length == 0) {
        scrollOffset = 0;
        return;
    }
    // If the caret is left of the view, the view starts at it; if it is right of the view, the
    // view ends at it. A caret at 300 with visible width 200 and offset 50 gives offset 100.
    int caret = TextWidth(std::wstring(buffer.get(), cursorPos), font, size);
    if (caret < scrollOffset) scrollOffset = caret;
    else if (static_cast<int64_t>(scrollOffset) + visible < caret) scrollOffset = caret - static_cast<int>(visible);
    ClampScrollOffset(font, size, visible);
}

void Edit::ClampScrollOffset(const std::wstring& font, uint8_t size, unsigned visible) {
    if (!control || length == 0) {
        scrollOffset = 0;
        return;
    }
    // The full width is measured only after an edit or a font change has marked it dirty.
    if (textWidthDirty) {
        textWidth = TextWidth(GetText(), font, size);
        textWidthDirty = false;
    }
    // The largest offset puts the end of the text at the view's right edge, so text narrower than
    // the view never scrolls.
    int64_t maxOffset = std::max<int64_t>(0, static_cast<int64_t>(textWidth) - visible);
    if (scrollOffset > maxOffset) scrollOffset = static_cast<int32_t>(maxOffset);
    if (scrollOffset < 0) scrollOffset = 0;
}

void Edit::Draw(int x, int y, unsigned w, unsigned h, unsigned bgColor, unsigned textColor, unsigned placeholderColor,
                unsigned cursorColor, unsigned selectionColor, const std::wstring& font, uint8_t size,
                uint8_t cornerRadius) {
    rectX = x;
    rectY = y;
    rectWidth = w;
    rectHeight = h;
    if (font != fontName || size != fontSize) textWidthDirty = true;  // the cached width was another font's
    fontName = font;
    fontSize = size;
    // Rectangle and font are recorded even without a Control.
    if (!control) return;
    const int padding = GetPadding();
    // The inner width between the two paddings, or 0 when the padding fills the field.
    visibleWidth = 2u * padding >= w ? 0 : w - 2u * padding;
    const int width = static_cast<int>(w), height = static_cast<int>(h);

    control->DrawRoundedRect(bgColor, x, y, width, height, cornerRadius, 0.0f, 0);
    // A pending follow request is consumed here, so the caret is scrolled into view once.
    // Otherwise a wheel-set offset is only clamped.
    if (followCursor) {
        followCursor = false;
        UpdateScrollOffset(visibleWidth, fontName, fontSize);
    } else {
        ClampScrollOffset(fontName, fontSize, visibleWidth);
    }
    const int lineHeight = control->GetTextHeight(L"W", fontName, fontSize);
    // Text is centred vertically using the height of a W.
    const int ty = y + (height - lineHeight) / 2;
    control->PushClipRect(x, y, width, height);
    if (length > 0) {
        const int tx = x + padding - scrollOffset;
        if (hasSelection) {
            uint32_t lo = std::min(selectionStart, selectionEnd);
            // The selection's far end is capped at length before measuring.
            uint32_t hi = std::min(std::max(selectionStart, selectionEnd), length);
            if (lo < hi) {
                int selWidth = TextWidth(std::wstring(buffer.get() + lo, hi - lo), fontName, fontSize);
                if (selWidth > 0)
                    control->DrawRoundedRect(selectionColor, tx + PrefixWidth(lo), ty, selWidth, lineHeight,
                                             cornerRadius, 0.0f, 0);
            }
        }
        control->Text(GetText(), textColor, tx, ty, fontName, fontSize, false);
    } else if (!placeholder.empty()) {
        control->Text(placeholder, placeholderColor, x + padding, ty, fontName, fontSize, false);
    }
    if (focused) {
        // A 1-pixel caret. In an empty field it sits at the left padding, where the placeholder
        // starts.
        int caretX = x + padding + (length > 0 ? PrefixWidth(cursorPos) - scrollOffset : 0);
        control->DrawRect(cursorColor, caretX, ty, 1, lineHeight);
    }
    control->PopClipRect();
}

}  // namespace wqz_nimbrel
