// What the about window and the update dialog take from the application: the theme they draw
// with, the UI font and its scale rules, and the window services. The application fills one
// DialogHost; the dialogs know nothing else of it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/theme/app_theme.h"
#include "ui/framework/native_types.h"
#include "ui/framework/renderer.h"
#include "ui/gtk/window.h"

namespace wqz_nimbrel {

class AnimationManager;

struct DialogHost {
    // The application's theme, read at every paint so that a theme change shows at once; null:
    // the default theme. Not owned.
    const AppTheme* theme = nullptr;
    std::wstring fontName = L"Segoe UI";  // the UI font (setting "fontName")
    uint8_t fontSize = 9;                 // the UI font size (setting "fontSize")
    float uiScale = 1.0f;                 // setting "uiScale": the dialog windows' content scale
    bool enableAnimations = true;         // setting "enableAnimations"
    AnimationManager* animationManager = nullptr;
    NativeWindowHandle mainWindow = nullptr;  // the owner of the dialog windows
    WindowLinks windowLinks;                  // what the dialog windows join (modal state, accelerators)
    std::function<void()> requestRepaint;
    // The renderer of a dialog's root control; the Cairo renderer when empty.
    std::function<std::unique_ptr<IRenderer>()> makeRenderer;

    // A dialog length designed for a 12-point font, scaled to the UI font size.
    int ScaleDialogSize(int length) const;
    // A dialog font size designed for 12 points, scaled to the UI font size (1 to 255).
    uint8_t ScaleDialogFontSize(int size) const;
    const AppTheme& GetTheme() const;
};

}  // namespace wqz_nimbrel
