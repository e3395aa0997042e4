// The list of a find-all search's matches along the right edge of the editor: a header with the
// number of matches and a close box over a list of two-line rows (offset and how it matched;
// length, encoding, form and a short preview). Selecting a row by mouse or keys reports the
// match; the application shows it in the hex view and keeps the search bar's index in step.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "search/text/search_types.h"
#include "ui/framework/focusable.h"
#include "ui/framework/mouse_target.h"

namespace wqz_nimbrel {

class Control;
class ListView;
struct ScrollbarStyle;

struct SearchResultsPanelStyle {
    uint32_t bgColor = 0xFF252526;
    uint32_t accentColor = 0xFF094771;  // carried with the style; the drawing does not use it
    uint32_t textColor = 0xFFCCCCCC;
    uint32_t selectionColor = 0xFF094771;
    uint8_t cornerRadius = 4;
    std::wstring fontName = L"Menlo";
    uint8_t fontSize = 13;
    std::wstring itemFontName = L"Menlo";
    uint8_t itemFontSize = 13;
};

class SearchResultsPanel : public IFocusable, public IMouseTarget {
public:
    explicit SearchResultsPanel(Control* control);
    ~SearchResultsPanel() override;
    SearchResultsPanel(const SearchResultsPanel&) = delete;
    SearchResultsPanel& operator=(const SearchResultsPanel&) = delete;

    // truncated: the engine stopped at its match cap, so the header shows the count as a bound.
    void SetResults(const std::vector<SearchResult>& list, bool truncated = false);
    void ClearResults();
    void Open();
    void Close();
    bool IsOpen() const { return isOpen; }
    void SetSelectedResultIndex(int i);
    void SelectResult(int i);
    void SetStyle(const SearchResultsPanelStyle& value);
    const SearchResultsPanelStyle& GetStyle() const { return style; }
    void SetScrollbarStyle(const ScrollbarStyle& value);
    uint32_t GetPanelWidth() const { return static_cast<uint32_t>(Scaled(320)); }
    int GetListHeight() const;
    int Scaled(float v) const;
    int ScaledItem(float v) const;
    static std::wstring NormFormTag(NormForm form);
    // The two lines of a row, as drawn.
    static std::wstring FirstLine(const SearchResult& r);
    static std::wstring SecondLine(const SearchResult& r);
    void Draw();

    const std::vector<SearchResult>& GetResults() const { return results; }
    int GetSelectedIndex() const;
    ListView* GetList() const { return list.get(); }

    // IFocusable.
    void SetFocus(bool value) override { focused = value; }
    bool HasFocus() const override { return focused; }
    bool CanFocus() const override { return isOpen; }
    int GetFocusOrder() const override { return 50; }
    bool HitTest(int x, int y) const override;
    bool OnKeyDown(InputKey key) override;
    bool OnKeyUp(InputKey) override { return false; }
    bool OnInputChar(wchar_t) override { return false; }
    bool OnMouseDown(int x, int y, int button) override;
    bool OnMouseUp(int x, int y, int button) override;
    bool OnMouseMove(int x, int y) override;

    // IMouseTarget.
    bool MouseHitTest(int x, int y) const override { return HitTest(x, y); }
    bool CanReceiveMouse() const override { return isOpen; }
    Control* GetMouseParentControl() const override { return control; }
    int GetMouseZOrder() const override { return 30; }
    bool OnMouseScroll(float delta, bool precise) override;
    bool OnScroll(float delta);

    std::function<void(uint64_t offset, uint64_t length)> onResultSelected;
    std::function<void(int index)> onResultIndexChanged;
    std::function<void()> onClose;

private:
    void ResetList(int selection);

    SearchResultsPanelStyle style;
    Control* control;
    std::unique_ptr<ListView> list;
    bool isOpen = false;
    bool focused = false;
    bool truncated = false;
    std::vector<SearchResult> results;
    int32_t panelX = 0;
    int32_t panelY = 0;
    uint32_t panelWidth = 320;
    uint32_t panelHeight = 0;
};

}  // namespace wqz_nimbrel
