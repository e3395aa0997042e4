// The per-frame input stage (window input, background results, keyboard, mouse, file watchers),
// the layout of the window's areas and the order in which a frame is drawn.
#include <cstdio>

#include "app/dialogs/about_dialog.h"
#include "app/dialogs/update_check.h"
#include "app/shell/menu_table.h"
#include "app/shell/nimbrel_application.h"
#include "core/file.h"
#include "search/panel/search_panel.h"
#include "search/panel/search_results_panel.h"
#include "ui/controls/edit.h"
#include "ui/framework/control.h"
#include "ui/framework/focus_manager.h"
#include "ui/framework/mouse_manager.h"
#include "ui/controls/edit.h"
#include "ui/controls/status_bar.h"
#include "ui/controls/tab_bar.h"
#include "views/hexview/hex_view.h"
#include "views/navigation/command_palette.h"
#include "views/navigation/file_switcher.h"

namespace wqz_nimbrel {

namespace {

// Routed every frame, in this order.
constexpr InputKey kNavKeys[] = {InputKey::Up,     InputKey::Down,      InputKey::Left,   InputKey::Right,
                                 InputKey::Home,   InputKey::End,       InputKey::Backspace, InputKey::Delete,
                                 InputKey::Enter,  InputKey::PageUp,    InputKey::PageDown};

// Content units a wheel notch scrolls: three lines of 24.
constexpr float kWheelNotchUnits = 3.0f * 24.0f;

std::wstring Decimal(uint64_t value) { return std::to_wstring(value); }

std::wstring UpperHex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

}  // namespace

void NimbrelApplication::OnProcessInput() {
    if (!hexViewControl) return;
    Window* window = MainWindow();
    if (window) window->ProcessEvents();
    ProcessDialogs();
    // Keys typed before a shortcut or a menu choice in the same frame reach the document
    // before the command runs (typing "ee" then Ctrl+W must ask about "ee").
    ProcessKeyboardInput();
    ProcessMouseInput();
    RunPendingCommands();
    UpdateSearchTimer();
    CheckFileWatchers();
    if (window && window->NeedsRepaint()) RequestRepaint();
}

void NimbrelApplication::RunPendingCommands() {
    std::vector<int> commands;
    commands.swap(pendingCommands);
    for (int id : commands) {
        if (!hexViewControl) return;
        if (id == ID_FILE_EXIT) {
            if (Window* window = MainWindow()) window->RequestClose();
        } else {
            HandleMenuAction(CommandTypeForId(id));
        }
        RequestRepaint();
    }
}

void NimbrelApplication::ProcessDialogs() {
    ProcessAboutDialogStep();
    if (statusBar) statusBar->Update();
    ProcessPluginResults();
    ProcessStandardOutput();
    // The hand-over has started: patchkin waits for this process to end. The unsaved changes
    // were dealt with before it started.
    if (ProcessUpdateDialogStep(MakeDialogHost(), MakeUpdateHandOver())) Quit();
}

void NimbrelApplication::ProcessKeyboardInput() {
    Window* window = MainWindow();
    if (!hexViewControl || !window) return;
    RouteKeyboard(window->GetInputState().Snapshot());
    window->ConsumeInputChar();
    ApplyContentSize(window->GetContentWidth(), window->GetContentHeight());
}

void NimbrelApplication::RouteKeyboard(const InputSnapshot& input) {
    if (!hexViewControl) return;
    FocusManager* focus = hexViewControl->GetFocusManager();
    auto pressed = [&input](InputKey key) { return input.keysPressed[static_cast<size_t>(key)]; };
    bool repaint = false;

    if (commandPalette && commandPalette->IsOpen()) commandPalette->BeginFrame();
    if (fileSwitcher && fileSwitcher->IsOpen()) fileSwitcher->BeginFrame();

    const bool searchOpen = searchPanel && searchPanel->IsOpen();
    // A panel closed by its own button (or a click where its field was drawn) keeps no
    // keyboard focus: the keys go back to the hex view.
    const IFocusable* focused = focus->GetFocused();
    const bool hiddenFocus = (searchPanel && !searchOpen && focused == searchPanel->GetQueryEdit()) ||
                             (searchResultsPanel && !searchResultsPanel->IsOpen() && focused == searchResultsPanel.get());
    if (hiddenFocus && hexView) focus->SetFocus(hexView.get());

    // Escape closes the palette, else the switcher (which brings back the tab it came from),
    // else the search bar with the results list.
    if (pressed(InputKey::Escape)) {
        if (commandPalette && commandPalette->IsOpen()) {
            commandPalette->Close();
            focus->ClearModalFocus();
            repaint = true;
        } else if (fileSwitcher && fileSwitcher->IsOpen()) {
            fileSwitcher->Close();
            focus->ClearModalFocus();
            repaint = true;
        } else if (searchOpen) {
            CloseSearchPanel();
            repaint = true;
        }
    }

    if (pressed(InputKey::Tab)) {
        if (input.ctrlDown) {
            const int count = tabBar ? tabBar->GetTabCount() : 0;
            if (count >= 2) {
                NextTab(input.shiftDown ? -1 : 1);
                repaint = true;
            }
        } else if (!focus->GetModalFocus()) {
            if (searchPanel && searchPanel->IsOpen()) {
                if (input.shiftDown) focus->FocusPrevious();
                else focus->FocusNext();
                repaint = true;
            } else {
                repaint |= focus->RouteKeyDown(InputKey::Tab);
            }
        }
    }

    for (InputKey key : kNavKeys)
        if (pressed(key)) repaint |= focus->RouteKeyDown(key);

    // Every character typed since the last frame, in order; none while Ctrl is held.
    if (!input.ctrlDown) {
        for (wchar_t c : input.inputChars)
            if (c >= 32 && c != 127) repaint |= focus->RouteInputChar(c);
    }
    if (repaint) RequestRepaint();
}

void NimbrelApplication::ApplyContentSize(int w, int h) {
    if (!hexViewControl) return;
    if (static_cast<float>(w) == lastContentWidth && static_cast<float>(h) == lastContentHeight) return;
    lastContentWidth = static_cast<float>(w);
    lastContentHeight = static_cast<float>(h);
    hexViewControl->SetSize(w, h);
    RequestRepaint();
}

void NimbrelApplication::ProcessMouseInput() {
    if (Window* window = MainWindow()) RouteMouse(window->GetInputState().Snapshot());
}

void NimbrelApplication::RouteMouse(const InputSnapshot& input) {
    if (!hexViewControl) return;
    MouseManager* mouse = hexViewControl->GetMouseManager();
    const int x = input.mouseX, y = input.mouseY;
    const int width = static_cast<int>(hexViewControl->GetWidth());
    const int height = static_cast<int>(hexViewControl->GetHeight());
    auto inside = [&](int px, int py) { return px >= 0 && px < width && py >= 0 && py < height; };
    const int left = static_cast<int>(MouseButton::Left);
    bool repaint = false;

    if (input.mouseButtonsPressed[left] && !inside(input.pressX[left], input.pressY[left])) mousePressedOutside = true;
    if (input.mouseButtonsReleased[left]) mousePressedOutside = false;

    const bool precise = input.scrollPrecise;
    auto amount = [precise](float delta) { return precise ? -delta : -delta * kWheelNotchUnits; };
    if (input.scrollDeltaY != 0.0f) {
        mouse->HandleMouseScroll(x, y, amount(input.scrollDeltaY), precise);
        repaint = true;
    }
    if (input.scrollDeltaX != 0.0f) {
        mouse->HandleMouseHScroll(x, y, amount(input.scrollDeltaX));
        repaint = true;
    }

    // Each button at its own press and release position: a quick click keeps its place even
    // when the pointer moved on before the frame.
    for (int b = 0; b < kMouseButtonCount; ++b) {
        if (input.mouseButtonsPressed[b] && inside(input.pressX[b], input.pressY[b]))
            repaint |= mouse->HandleMouseDown(input.pressX[b], input.pressY[b], b);
        if (input.mouseButtonsReleased[b]) repaint |= mouse->HandleMouseUp(input.releaseX[b], input.releaseY[b], b);
        if (!hexViewControl) return;  // a handler ended the application
    }

    repaint |= mousePressedOutside ? mouse->HandleMouseMove(-1, -1) : mouse->HandleMouseMove(x, y);
    if (hexView) repaint |= hexView->UpdateDragAutoScroll();
    if (searchPanel && searchPanel->IsOpen()) repaint |= searchPanel->GetQueryEdit()->UpdateDragAutoScroll();
    if (commandPalette && commandPalette->IsOpen()) repaint |= commandPalette->edit->UpdateDragAutoScroll();
    if (fileSwitcher && fileSwitcher->IsOpen()) repaint |= fileSwitcher->edit->UpdateDragAutoScroll();
    if (repaint) RequestRepaint();
}

void NimbrelApplication::OnWindowsDraw(PaintTarget target) {
    if (!hexViewControl) return;
    Window* window = MainWindow();
    const int w = window ? window->GetContentWidth() : 800;
    const int h = window ? window->GetContentHeight() : 600;
    hexViewControl->SetSize(w, h);
    if (!hexViewControl->preparePaint(target)) return;
    DrawFrame();
    hexViewControl->endPaint();
}

void NimbrelApplication::UpdateLayout() {
    if (!hexViewControl) return;
    const int W = static_cast<int>(hexViewControl->GetWidth());
    const int H = static_cast<int>(hexViewControl->GetHeight());
    const int T = tabBar ? static_cast<int>(tabBar->GetHeight()) : 0;
    const int S = statusBar ? static_cast<int>(statusBar->GetHeight()) : 0;
    const int P = searchPanel && searchPanel->IsOpen() ? static_cast<int>(searchPanel->GetHeight()) : 0;
    const int R = searchResultsPanel && searchResultsPanel->IsOpen()
                      ? static_cast<int>(searchResultsPanel->GetPanelWidth())
                      : 0;
    if (tabBarSubControl) tabBarSubControl->SetRect(0, 0, W, T);
    if (hexViewSubControl) hexViewSubControl->SetRect(0, T, W - R, H - T - S - P);
    // A closed panel's area keeps its last rectangle.
    if (searchResultsSubControl && R > 0) searchResultsSubControl->SetRect(W - R, T, R, H - T - S - P);
    if (searchPanelSubControl && P > 0) searchPanelSubControl->SetRect(0, H - S - P, W, P);
    if (statusBarSubControl) statusBarSubControl->SetRect(0, H - S, W, S);
}

void NimbrelApplication::DrawFrame() {
    UpdateLayout();
    File* file = GetCurrentFile();
    if (tabBar) {
        const int active = tabBar->GetActiveTab();
        if (file && active >= 0) tabBar->SetTabModified(active, file->hasUnsavedChanges());
        tabBar->ClampScrollOffset();
        tabBar->Draw();
    }
    if (statusBar) {
        // While the search bar is open, section 0 is its status (also "No file loaded").
        const bool searchOwnsStatus = searchPanel && searchPanel->IsOpen();
        if (file && file->getSize() != 0) {
            const uint64_t selected = hexView ? hexView->GetSelectionSize() : 0;
            if (!searchOwnsStatus)
                statusBar->SetText(SB_SECTION_STATUS, selected > 1 ? L"Selected " + Decimal(selected) + L" bytes" : L"");
            statusBar->SetText(SB_SECTION_FILE_SIZE, L"Size: " + Decimal(file->getSize()) + L" bytes");
            statusBar->SetText(SB_SECTION_CURSOR_POS, L"Offset: 0x" + UpperHex(hexView ? hexView->GetCaretPos() : 0));
        } else {
            if (!searchOwnsStatus) statusBar->SetText(SB_SECTION_STATUS, L"");
            statusBar->SetText(SB_SECTION_FILE_SIZE, L"No file loaded");
            statusBar->SetText(SB_SECTION_CURSOR_POS, L"");
        }
    }
    if (hexView && file) hexView->repaint(file);
    if (searchResultsPanel && searchResultsPanel->IsOpen()) searchResultsPanel->Draw();
    if (searchPanel && searchPanel->IsOpen()) searchPanel->Draw();
    if (statusBar) statusBar->Draw();
    // The command palette and the switcher draw last, on top.
    if (commandPalette && commandPalette->IsOpen()) commandPalette->Draw();
    if (fileSwitcher && fileSwitcher->IsOpen()) fileSwitcher->Draw();
}

}  // namespace wqz_nimbrel
