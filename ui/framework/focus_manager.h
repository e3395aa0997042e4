// Keyboard focus among the registered views: the focused view, a modal view above it (the
// palette, the switcher), Tab order, click-to-focus, and routing of keys, characters and the
// clipboard commands to the active view.
#pragma once

#include <vector>

#include "ui/framework/focusable.h"
#include "ui/framework/input_key.h"

namespace wqz_nimbrel {

class FocusManager {
public:
    // Null or already registered: nothing. Views with equal focus orders keep registration order.
    void RegisterFocusable(IFocusable* view);
    // Forgets every reference to the view (focused, modal and saved) without telling it.
    void UnregisterFocusable(IFocusable* view);

    void SetFocus(IFocusable* view);
    void ClearFocus();
    IFocusable* GetFocused() const { return focused; }
    // The modal view when set, else the focused one.
    IFocusable* GetActiveFocus() const { return modalFocus ? modalFocus : focused; }

    IFocusable* GetModalFocus() const { return modalFocus; }
    void SetModalFocus(IFocusable* view);
    void ClearModalFocus();

    // Click-to-focus at root coordinates; true when the focus moved.
    bool HandleMouseClick(int x, int y);

    bool RouteKeyDown(InputKey key);
    bool RouteKeyUp(InputKey key);
    bool RouteInputChar(wchar_t character);
    bool RouteMouseDown(int x, int y, int button);
    bool RouteMouseUp(int x, int y, int button);
    bool RouteMouseMove(int x, int y);
    bool RouteCopy();
    bool RoutePaste();
    bool RouteSelectAll();

    void FocusNext();
    void FocusPrevious();

    void SortByFocusOrder();
    int FindFocusedIndex() const;
    IFocusable* FindNextFocusable(int start, bool forward) const;

    const std::vector<IFocusable*>& GetFocusables() const { return focusables; }

private:
    std::vector<IFocusable*> focusables;
    IFocusable* focused = nullptr;
    IFocusable* modalFocus = nullptr;
    IFocusable* savedFocus = nullptr;
};

}  // namespace wqz_nimbrel
