// What the about window and the update dialog take from the application: the theme colours
// they draw with, the UI font and its scale rules, and the window services. The application
// fills one DialogHost; the dialogs know nothing else of it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/framework/native_types.h"
#include "ui/framework/renderer.h"
#include "ui/gtk/window.h"

namespace wqz_nimbrel {

class AnimationManager;

// The theme colours of the dialogs (0xAABBGGRR), with the default theme's values.
struct DialogStyle {
    uint32_t panelBgColor = 0xFF2D2D2D;
    uint32_t panelBorderColor = 0xFFCC7A00;
    uint32_t paletteTextColor = 0xAAC8C8C8;
    uint32_t paletteDescriptionColor = 0xFF808080;
    uint32_t palettePlaceholderColor = 0xFF808080;
    uint32_t buttonPrimaryBgColor = 0xFFCC7A00;
    uint32_t buttonPrimaryTextColor = 0xFFFFFFFF;
    uint32_t buttonPrimaryHoverColor = 0xFFEA971C;
    uint32_t buttonSecondaryBgColor = 0xFF3C3C3C;
    uint32_t buttonSecondaryTextColor = 0xFFDCDCDC;
    uint32_t buttonSecondaryHoverColor = 0xFF505050;
    uint32_t progressBarTrackColor = 0xFF3C3C3C;
    uint32_t progressBarFillColor = 0xFFCC7A00;
    uint8_t cornerRadius = 2;
};

struct DialogHost {
    // The theme of the moment; read at every paint, so a theme change shows at once.
    std::function<DialogStyle()> style;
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
    DialogStyle GetStyle() const { return style ? style() : DialogStyle{}; }
};

}  // namespace wqz_nimbrel
