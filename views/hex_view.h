// The editing view: one document shown as rows of bytes with an offset column, a hexadecimal
// column and a text column, a caret and a selection, typing over bytes in either column,
// appending past the end, the clipboard, and smooth scrolling. One view serves every tab: the
// application points it at the current document (SetFile) and moves the per-tab view state in
// and out (SaveState, RestoreState). The view owns the tag engine that evaluates the loaded
// schema for the current document and paints its regions.
//
// Files: hex_view.cpp (binding, state, selection, schema), hex_view_input.cpp (keys, typing,
// mouse, wheel, scrolling), hex_view_clipboard.cpp (copy and paste), hex_view_paint.cpp (the
// frame), hex_view_labels.cpp (tag labels and values). The geometry is hex_layout.h's.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/evaluated_tag.h"
#include "ui/framework/animation_manager.h"
#include "ui/framework/base_control.h"
#include "ui/framework/mouse_target.h"
#include "views/hex_layout.h"
#include "views/hex_view_style.h"
#include "views/range_index.h"

namespace wqz_nimbrel {

class File;
class TagEngine;
class Scrollbar;
struct TabState;

class HexView : public BaseControl, public IMouseTarget {
public:
    explicit HexView(Control* control);
    ~HexView() override;
    HexView(const HexView&) = delete;
    HexView& operator=(const HexView&) = delete;

    // IFocusable (focus state inherited from BaseControl).
    bool HitTest(int x, int y) const override;
    bool OnKeyDown(InputKey key) override;
    bool OnKeyUp(InputKey key) override;
    bool OnInputChar(wchar_t character) override;
    bool OnMouseDown(int x, int y, int button) override;
    bool OnMouseUp(int x, int y, int button) override;
    bool OnMouseMove(int x, int y) override;
    bool Copy() override;
    bool Paste() override;
    bool SelectAll() override;

    // IMouseTarget.
    bool OnMouseScroll(float delta, bool precise) override;
    bool MouseHitTest(int x, int y) const override;
    bool CanReceiveMouse() const override { return true; }
    Control* GetMouseParentControl() const override { return control; }
    int GetMouseZOrder() const override { return 0; }

    // The view's vertical scroll bar; its style is the application's to set.

    // Binding and per-tab state.
    void SetFile(File* file);
    File* GetFile() const { return file; }
    void SaveState(TabState& state) const;
    void RestoreState(const TabState& state);

    // Selection. a and b are both included, in either order; clamped to the document.
    void SetSelection(uint64_t a, uint64_t b);
    void SetSearchSelection(uint64_t a, uint64_t b);
    void SetSearchHighlights(const std::vector<std::pair<uint64_t, uint64_t>>& hits);
    void ClearSearchHighlights();
    uint64_t GetCaretPos() const { return caretPos; }
    uint64_t GetSelectionStart() const { return selectionStart; }
    uint64_t GetSelectionSize() const { return selectionEnd - selectionStart; }
    bool IsHexColumnActive() const { return activeColumn == 0; }
    bool GetSelectedBytes(std::vector<uint8_t>& out) const;
    std::wstring GetSelectionAsTextString() const;
    std::wstring GetSelectionAsHexString() const;

    // Schema of the current document.
    bool LoadSchemaFromFile(const std::string& utf8Path);
    bool UnloadSchema();
    bool SaveTagSchema();
    bool ReloadTagSchema();
    TagEngine* GetTagEngine() const { return tagEngine; }
    EvaluatedTagList* GetEvaluatedTags() const;
    uint32_t GetNumEvaluatedTags() const;
    // Runs the evaluation the current schema needs now, as the next paint would, and keeps the
    // painted order of the regions in step; the evaluated tags are then the current document's.
    void EvaluateTags();
    // The value text of a tag; maxChars 0 means no limit.
    void GetTagDisplayValue(const EvaluatedTag& tag, std::wstring& out, unsigned maxChars) const;

    // Editing and scrolling entry points.
    void MoveCaret(int64_t delta, bool extend);
    bool ModifyByteAtCaret(uint8_t value);
    bool PasteInsert();
    // Called once per input pass; true when it scrolled.
    bool UpdateDragAutoScroll();
    void StartScrollAnimation(int64_t target);

    // Painting (hex_view_paint.cpp).
    bool repaint(File* file);
    void UpdateColumnWidths();
    int CharWidth() const;

    // Text forms.
    std::wstring addrStr(uint64_t offset) const { return FormatOffset(offset); }
    std::wstring hexStr(const uint8_t* bytes, size_t count) const { return FormatHexBytes(bytes, count, groupSize); }
    std::wstring bytesStr(const uint8_t* bytes, size_t count) const;
    wchar_t printable(uint8_t byte) const { return PrintableChar(byte); }
    std::wstring uintStr(uint64_t value, unsigned width) const;
    bool drawSelection(uint16_t, uint16_t) { return true; }

    // Written by the application.
    bool showSearchHighlights = false;
    HexViewStyle style;
    AnimationManager* animationManager = nullptr;
    bool searchSelectionMode = false;
    // Tells the user why an operation was refused; the application shows it in the status bar.
    std::function<void(const std::wstring&)> onStatusMessage;

    // Largest copy, and largest move of Paste and Insert, that the view makes in memory.
    static constexpr uint64_t kMaxClipboardBytes = 256ull << 20;

private:
    // Metrics and geometry of this moment (hex_view_paint.cpp).
    int LineHeight() const;
    HexLayout Layout() const;
    void RefreshFileSize();

    // Caret motion (hex_view_input.cpp).
    void MoveCaretHome(bool extend);
    void MoveCaretEnd(bool extend);
    void ExtendSelectionTo(uint64_t offset);
    // The byte under a view point in the given column, or false outside both byte columns.
    bool OffsetAt(const HexLayout& layout, int x, int64_t row, bool& hexColumn, uint64_t& offset) const;
    // Moves the end of a running drag selection to a view point; false outside the byte columns.
    bool DragTo(int x, int y);
    int64_t ScrollPos() const;
    // The scroll position the running animation has reached; ends it when its time is up.
    double AnimatedScrollValue();
    void BeginScrollAnimation(double from, double to, float durationMs);
    AnimationManager::TimePoint Now() const;
    void NotifyStatus(const std::wstring& text) const;

    // Painting steps (hex_view_paint.cpp, hex_view_labels.cpp).
    void RebuildTagOrder();
    void PaintRegion(const HexLayout& layout, uint64_t from, uint64_t to, uint32_t hexColour, uint32_t textColour,
                     float outlineWidth, uint32_t outlineColour);
    void PaintSearchHits(const HexLayout& layout);
    void PaintOccurrences(const HexLayout& layout);
    void PaintRows(const HexLayout& layout);
    void PaintLabels(const HexLayout& layout);
    void PaintAppendCell(const HexLayout& layout);

    TagEngine* tagEngine = nullptr;
    File* file = nullptr;
    uint8_t bytesPerRow = 16;
    uint8_t groupSize = 1;
    uint8_t margin = 8;
    uint16_t offsetIndent = 0;
    uint16_t offsetColumnWidth = 100;
    uint16_t offsetGap = 16;
    uint16_t hexColumnWidth = 350;
    uint16_t hexGap = 16;
    uint16_t textColumnWidth = 150;
    uint16_t labelGap = 16;
    uint64_t caretPos = 0;
    uint64_t selectionStart = 0;
    uint64_t selectionEnd = 1;
    uint8_t activeColumn = 0;
    uint8_t nibblePhase = 0;
    uint64_t fileSize = 0;
    uint64_t anchor = 0;
    bool ensureCaretVisible = true;
    bool dragging = false;
    int32_t dragX = 0;
    int32_t dragY = 0;
    // Kept sorted by offset (SetSearchHighlights), so a frame finds its hits by binary search.
    std::vector<std::pair<uint64_t, uint64_t>> searchHighlights;
    RangeIndex searchIndex;
    double scrollAnimStart = 0;
    double scrollAnimTarget = 0;
    float scrollAnimDurationMs = 0;
    AnimationManager::TimePoint scrollAnimStartTime{};
    bool scrollAnimating = false;
    AnimationManager::EasingFunction scrollAnimEasing = &AnimationManager::EaseOutCubic;
    int scrollAnimId = 0;

    // Tags sorted by start, rebuilt when the engine evaluates again.
    struct SortedTag {
        uint64_t start;
        uint64_t end;
        uint32_t index;  // into the engine's tag list
    };
    std::vector<SortedTag> sortedTags;
    RangeIndex tagIndex;
    const EvaluatedTagList* sortedFrom = nullptr;
    size_t sortedCount = 0;
    const EvaluatedTag* sortedData = nullptr;

    // State of the frame being painted.
    struct Frame {
        uint64_t firstRow = 0;
        uint64_t lastRow = 0;  // exclusive
        uint64_t firstByte = 0;
        uint64_t endByte = 0;
        int64_t scrollPos = 0;
        int width = 0;
        int height = 0;
        std::vector<uint8_t> bytes;  // the visible bytes, from firstByte, edits applied
    } frame;
};

}  // namespace wqz_nimbrel
