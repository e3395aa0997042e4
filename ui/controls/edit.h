// The single-line text field: the search panel's query and the filter fields of the palette and
// the switcher. It keeps its text (code points) in a buffer of its own with a maximum length, a
// caret, a selection, a horizontal scroll that follows the caret, a placeholder shown while the
// field is empty, copy and paste as UTF-8, and mouse selection that scrolls the text while the
// pointer is held past an edge. Its owner draws it each frame and forwards mouse events; the
// focus manager routes keys, characters, Copy, Paste and Select All to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/framework/base_control.h"

namespace wqz_nimbrel {

class Edit : public BaseControl {
public:
    static constexpr uint32_t kBufferStep = 16;

    Edit(Control* control, unsigned maxLength);
    ~Edit() override = default;
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;

    // Text and caret; none of these calls a callback.
    bool SetText(const std::wstring& text);
    std::wstring GetText() const { return std::wstring(buffer.get(), length); }
    void Clear();
    void SetPlaceholder(const std::wstring& text) { placeholder = text; }
    const std::wstring& GetPlaceholder() const { return placeholder; }
    unsigned SetCursorPosition(unsigned position);
    unsigned GetCursorPosition() const { return cursorPos; }
    void MoveCursorToStart();
    void MoveCursorToEnd() { cursorPos = length; }
    void SetMaxLength(unsigned n);
    unsigned GetMaxLength() const { return maxLength; }
    int GetPadding() const;

    // Editing primitives.
    void InsertChar(wchar_t c);
    void DeleteChar();
    void DeleteCharBeforeCursor();
    void DeleteSelection();
    void EnsureCapacity(unsigned n);
    void ShrinkBuffer();

    // IFocusable. Keys and characters are ignored (false) without the focus.
    bool HitTest(int x, int y) const override;
    bool OnKeyDown(InputKey key) override;
    bool OnKeyUp(InputKey key) override;
    bool OnInputChar(wchar_t character) override;
    bool Copy() override;
    bool Paste() override;
    bool SelectAll() override;

    // Mouse, in the owner's drawing space (that of the rectangle given to Draw).
    bool OnMouseDown(int x, int y, int button) override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseUp(int x, int y, int button) override;
    bool OnScroll(float delta);
    // Called for every open field on every input pass: scrolls while a drag is held past an edge.
    bool UpdateDragAutoScroll();

    void Draw(int x, int y, unsigned w, unsigned h, unsigned bgColor, unsigned textColor, unsigned placeholderColor,
              unsigned cursorColor, unsigned selectionColor, const std::wstring& fontName, uint8_t fontSize,
              uint8_t cornerRadius);
    unsigned GetCursorPosFromX(int x);
    void UpdateScrollOffset(unsigned visibleWidth, const std::wstring& fontName, uint8_t fontSize);
    void ClampScrollOffset(const std::wstring& fontName, uint8_t fontSize, unsigned visibleWidth);

    bool HasSelection() const { return hasSelection; }
    unsigned GetSelectionStart() const { return selectionStart; }
    unsigned GetSelectionEnd() const { return selectionEnd; }
    uint32_t GetCapacity() const { return capacity; }
    int32_t GetScrollOffset() const { return scrollOffset; }
    bool IsDragging() const { return dragging; }

    int32_t rectX = 0;
    int32_t rectY = 0;
    uint32_t rectWidth = 0;
    uint32_t rectHeight = 0;
    std::function<void()> onSubmit;
    std::function<void()> onTextChanged;
    // Asked first on every key; true consumes the key.
    std::function<bool(InputKey)> keyFilter;

private:
    // Width of the first `count` characters in the field's font.
    int PrefixWidth(unsigned count);
    int TextWidth(const std::wstring& text, const std::wstring& font, uint8_t size);
    // A selection that covers at least one character.
    bool HasNonEmptySelection() const { return hasSelection && selectionStart != selectionEnd; }
    void AnchorSelection();
    void ClearSelection() { hasSelection = false; }
    void ReplaceBuffer(uint32_t newCapacity);
    void RemoveRange(unsigned lo, unsigned hi);
    void AfterDeletion();
    void InsertText(const std::wstring& text);

    std::unique_ptr<wchar_t[]> buffer;  // the text, always followed by a 0
    uint32_t capacity = kBufferStep;
    uint32_t maxLength;
    uint32_t length = 0;
    uint32_t cursorPos = 0;
    std::wstring placeholder;
    int32_t scrollOffset = 0;
    bool followCursor = true;
    std::wstring fontName = L"Menlo";
    uint8_t fontSize = 13;
    uint32_t visibleWidth = 0;
    int32_t textWidth = 0;
    bool textWidthDirty = true;
    bool hasSelection = false;
    uint32_t selectionStart = 0;  // the anchor
    uint32_t selectionEnd = 0;    // the moving end
    bool dragging = false;
    int32_t dragX = 0;
};

}  // namespace wqz_nimbrel
