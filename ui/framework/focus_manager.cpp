/*
 * Keeps the registered views sorted by focus order and tracks the focused view, a modal view that
 * takes input ahead of it, and the focus to restore once the modal view is cleared. Every Route
 * call sends its input to the modal view when set, else to the focused one, and answers false when
 * neither exists. Tab navigation walks the sorted vector with wrap-around, skipping views that
 * cannot take focus.
 */
#include "ui/framework/focus_manager.h"

#include <algorithm>

namespace wqz_nimbrel {

void FocusManager::RegisterFocusable(IFocusable* view) {
    if (!view || std::find(focusables.begin(), focusables.end(), view) != focusables.end()) return;
    focusables.push_back(view);
    // Re-sorting on each registration keeps Tab order and click-to-focus priority right whatever
    // order views register in.
    SortByFocusOrder();
}

void FocusManager::UnregisterFocusable(IFocusable* view) {
    auto it = std::find(focusables.begin(), focusables.end(), view);
    if (it == focusables.end()) return;
    focusables.erase(it);
    if (focused == view) focused = nullptr;
    // A view that goes away while it is modal, or while it waits to get the focus back, must not
    // keep receiving input afterwards.
    if (modalFocus == view) modalFocus = nullptr;
    if (savedFocus == view) savedFocus = nullptr;
}

void FocusManager::SetFocus(IFocusable* view) {
    if (view == focused) return;
    IFocusable* old = focused;
    // A view that cannot take focus, or null, leaves nothing focused rather than keeping the old
    // view.
    if (view && view->CanFocus()) {
        focused = view;
    } else {
        focused = nullptr;
    }
    if (old) old->SetFocus(false);
    if (focused) focused->SetFocus(true);
}

void FocusManager::ClearFocus() {
    IFocusable* old = focused;
    focused = nullptr;
    if (old) old->SetFocus(false);
}

void FocusManager::SetModalFocus(IFocusable* view) {
    if (view == modalFocus) return;
    modalFocus = view;
    // The focused view is neither told nor changed; it stays focused underneath and is remembered
    // here for ClearModalFocus.
    savedFocus = focused;
    if (view) view->SetFocus(true);
}

void FocusManager::ClearModalFocus() {
    if (!modalFocus) return;
    IFocusable* modal = modalFocus;
    IFocusable* saved = savedFocus;
    modalFocus = nullptr;
    savedFocus = nullptr;
    modal->SetFocus(false);
    // A saved view that can no longer take focus leaves the focus as it is; when the focus never
    // moved during the modal phase, saved equals focused and SetFocus returns early, so that view
    // gets no new SetFocus(true).
    if (saved && saved->CanFocus()) SetFocus(saved);
}

bool FocusManager::HandleMouseClick(int x, int y) {
    // Walking backwards, the view with the highest focus order wins where hit areas overlap.
    for (auto it = focusables.rbegin(); it != focusables.rend(); ++it) {
        IFocusable* view = *it;
        if (!view->CanFocus() || !view->HitTest(x, y)) continue;
        // A click on the already focused view moves nothing, so it reports false.
        if (view == focused) return false;
        SetFocus(view);
        return true;
    }
    return false;
}

bool FocusManager::RouteKeyDown(InputKey key) {
    IFocusable* view = GetActiveFocus();
    return view && view->OnKeyDown(key);
}

bool FocusManager::RouteKeyUp(InputKey key) {
    IFocusable* view = GetActiveFocus();
    return view && view->OnKeyUp(key);
}

bool FocusManager::RouteInputChar(wchar_t character) {
    IFocusable* view = GetActiveFocus();
    return view && view->OnInputChar(character);
}

bool FocusManager::RouteMouseDown(int x, int y, int button) {
    IFocusable* view = GetActiveFocus();
    return view && view->OnMouseDown(x, y, button);
}

bool FocusManager::RouteMouseUp(int x, int y, int button) {
    IFocusable* view = GetActiveFocus();
    return view && view->OnMouseUp(x, y, button);
}

bool FocusManager::RouteMouseMove(int x, int y) {
    IFocusable* view = GetActiveFocus();
    return view && view->OnMouseMove(x, y);
}

bool FocusManager::RouteCopy() {
    IFocusable* view = GetActiveFocus();
    return view && view->Copy();
}

bool FocusManager::RoutePaste() {
    IFocusable* view = GetActiveFocus();
    return view && view->Paste();
}

bool FocusManager::RouteSelectAll() {
    IFocusable* view = GetActiveFocus();
    return view && view->SelectAll();
}

void FocusManager::FocusNext() {
    if (modalFocus || focusables.empty()) return;
    int index = FindFocusedIndex();
    // With nothing focused the search starts at the first view; otherwise it starts just after the
    // focused one.
    IFocusable* next = FindNextFocusable(index < 0 ? 0 : index + 1, true);
    if (next) SetFocus(next);
}

void FocusManager::FocusPrevious() {
    if (modalFocus || focusables.empty()) return;
    int index = FindFocusedIndex();
    // Example: with 4 views and the first one focused (index 0), or none (-1), the search starts
    // at index 3 and walks backwards.
    int start = index <= 0 ? static_cast<int>(focusables.size()) - 1 : index - 1;
    IFocusable* previous = FindNextFocusable(start, false);
    if (previous) SetFocus(previous);
}

void FocusManager::SortByFocusOrder() {
    std::stable_sort(focusables.begin(), focusables.end(),
                     [](const IFocusable* a, const IFocusable* b) { return a->GetFocusOrder() < b->GetFocusOrder(); });
}

int FocusManager::FindFocusedIndex() const {
    if (!focused) return -1;
    auto it = std::find(focusables.begin(), focusables.end(), focused);
    return it == focusables.end() ? -1 : static_cast<int>(it - focusables.begin());
}

IFocusable* FocusManager::FindNextFocusable(int start, bool forward) const {
    const int n = static_cast<int>(focusables.size());
    int index = start;
    // At most n probes visit each view once, so a list with no focusable view, or an empty one,
    // yields null.
    for (int step = 0; step < n; ++step) {
        if (index < 0) index = n - 1;
        if (index >= n) index = 0;
        if (focusables[index]->CanFocus()) return focusables[index];
        index += forward ? 1 : -1;
    }
    return nullptr;
}

}  // namespace wqz_nimbrel
