// What the command palette and the switcher share: a modal box near the top of the main window
// with a filter field above a list of rows, the box's geometry, its frame and row backgrounds,
// the mouse routing to the field, the list and its scroll bar, and highlighted text. Each overlay
// adds its own rows, filtering, keys and what Enter does.
//
// Everything is drawn through the root control in its coordinates; the overlay is both the modal
// focus (keys and characters) and a modal mouse target while open. Lengths are design units for
// a 12-point font scaled to the style's font size (Scaled).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "ui/framework/focusable.h"
#include "ui/framework/mouse_target.h"
#include "views/navigation/palette_style.h"

namespace wqz_nimbrel {

class AnimationManager;
class Control;
class Edit;
class ListView;
struct ScrollbarStyle;

class NavigationOverlay : public IFocusable, public IMouseTarget {
public:
    static constexpr unsigned kMaxFilterLength = 256;

    // `rowHeight` in design units; `placeholder` is the field's text while it is empty.
    NavigationOverlay(Control* control, unsigned rowHeight, const std::wstring& placeholder);
    ~NavigationOverlay() override;
    NavigationOverlay(const NavigationOverlay&) = delete;
    NavigationOverlay& operator=(const NavigationOverlay&) = delete;

    // Escape and a press outside the box end here.
    virtual void Close() = 0;

    // IFocusable. Keys, characters and Paste are each overlay's own.
    void SetFocus(bool value) override { focused = value; }
    bool HasFocus() const override { return focused; }
    bool CanFocus() const override { return isOpen; }
    int GetFocusOrder() const override { return 1000; }
    bool HitTest(int x, int y) const override;
    // Left, Right, Home and End move in the field; Up, Down and Enter go to OnListKey; Escape
    // closes; Backspace and Delete edit the filter.
    bool OnKeyDown(InputKey key) override;
    bool OnKeyUp(InputKey key) override;
    bool OnMouseDown(int x, int y, int button) override;
    bool OnMouseUp(int x, int y, int button) override;
    bool OnMouseMove(int x, int y) override;
    bool Copy() override;
    bool SelectAll() override;

    // IMouseTarget: modal while open, so every event reaches the overlay, also outside the box.
    bool MouseHitTest(int x, int y) const override { return HitTest(x, y); }
    bool CanReceiveMouse() const override { return isOpen; }
    bool IsModal() const override { return isOpen; }
    Control* GetMouseParentControl() const override { return nullptr; }
    int GetMouseZOrder() const override { return 100; }
    bool OnMouseScroll(float delta, bool precise) override { return OnScroll(delta, precise); }
    bool OnMouseHScroll(float delta) override;

    bool IsOpen() const { return isOpen; }
    // The application calls it at the start of every keyboard pass while the overlay is open.
    void BeginFrame() { openedThisFrame = false; }
    void SetScrollbarStyle(const ScrollbarStyle& scrollbarStyle);
    void SetAnimationManager(AnimationManager* manager);

    unsigned GetPaletteWidth(unsigned windowWidth) const;
    int Scaled(unsigned n) const;
    int GetListAreaHeight() const;
    // Scrolls the list while open and not empty; answers whether the overlay is open.
    bool OnScroll(float delta, bool precise);
    // Runs of matched characters in matchColor and bold, the others in normalColor. Answers the x
    // where the text ends.
    int DrawTextWithHighlight(const std::wstring& text, const std::set<uint16_t>& positions, uint32_t normalColor,
                               uint32_t matchColor, int x, int y, const std::wstring& fontName, uint8_t fontSize);

    PaletteStyle style;
    Control* control;  // root control of the main window; not owned
    std::unique_ptr<ListView> listView;
    std::unique_ptr<Edit> edit;
    bool isOpen = false;
    bool openedThisFrame = false;
    bool focused = false;
    int32_t boxX = 0;  // the box as last drawn; the hit tests use it
    int32_t boxY = 0;
    int32_t boxWidth = 0;
    int32_t boxHeight = 0;

protected:
    // Design units of the box: the field's band, the margins, the tallest and the widest box.
    static constexpr unsigned kFieldBand = 32;
    static constexpr unsigned kMargin = 8;
    static constexpr unsigned kMaxBoxHeight = 400;
    static constexpr unsigned kMaxBoxWidth = 500;

    // The box and the list area for the current state, as Draw and the mouse handlers use them.
    struct Geometry {
        int boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;
        int listTop = 0;        // L
        int listLeft = 0;       // left of the rows
        int listHeight = 0;     // V, the full list height whether or not the box is shorter
        int rowWidth = 0;       // R
        bool scrollbar = false;
        bool InList(int x, int y) const {
            return y >= listTop && y < listTop + listHeight && x >= listLeft && x < listLeft + rowWidth;
        }
    };

    // The box height for the current rows.
    virtual int BoxHeight() = 0;
    // Draws the text of listed row `row` whose top is at y (backgrounds are drawn already).
    virtual void DrawRow(const Geometry& g, int row, int y, bool selected) = 0;
    // The number of rows the list shows now.
    virtual size_t RowCount() const = 0;

    Geometry ComputeGeometry();
    // Dims the window, fills the box and draws the field; remembers the box for hit tests.
    void DrawFrame(const Geometry& g);
    // The visible rows of the list area with their backgrounds, then the scroll bar.
    void DrawRows(const Geometry& g);
    // The field's text changed through a key, a character or a paste: filter again.
    virtual void OnFilterEdited() = 0;
    // Up, Down or Enter.
    virtual bool OnListKey(InputKey key) = 0;
    // Passes Backspace or Delete to the field and filters again when the text changed.
    bool EditKey(InputKey key);
    bool TypeChar(wchar_t character);
    bool PasteIntoFilter();
    void ForgetHover();
    void ClearModalFocus();

    unsigned rowHeight;  // design units
};

}  // namespace wqz_nimbrel
