// The window half that the about window and the update dialog share: a window of its own with a
// root control that covers it and paints through the dialog's drawing function.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/dialogs/dialog_host.h"
#include "ui/framework/control.h"
#include "ui/gtk/window.h"

namespace wqz_nimbrel {

struct DialogWindowConfig {
    std::string title;
    int width = 0;  // content units
    int height = 0;
    bool reservedFlag1 = true;
};

// Creates the window (owned by the main window, placed by the system, at the "uiScale" content
// scale) and its root control, sized to the window, as its event handler; the window's paint
// sizes the root to the content and runs `render` between preparePaint and endPaint. False
// when the window cannot be made: both stay null.
bool OpenDialogWindow(const DialogHost& host, const DialogWindowConfig& config, std::function<void()> render,
                      std::unique_ptr<Window>& window, std::unique_ptr<Control>& rootControl);

// Paints the window now when it asks for it.
void RepaintDialogWindow(Window& window);

// The panel background and a one-unit frame along the four edges of the root control.
void DrawDialogFrame(Control& root, const AppTheme& theme);

// Detaches the root control from the window, then releases both.
void CloseDialogWindow(std::unique_ptr<Window>& window, std::unique_ptr<Control>& rootControl);

}  // namespace wqz_nimbrel
