// The look of the components from the theme file and the font settings, the switch between the
// shipped themes and the UI scale. Both choices are written into the user's settings file.
#include "app/settings/settings_store.h"
#include "app/shell/nimbrel_application.h"
#include "app/theme/component_styles.h"
#include "app/theme/theme_file.h"
#include "app/theme/ui_scale.h"
#include "core/text_convert.h"
#include "ui/controls/status_bar.h"
#include "ui/controls/tab_bar.h"
#include "ui/framework/control.h"
#include "ui/framework/scrollbar.h"
#include "search/panel/search_panel.h"
#include "search/panel/search_results_panel.h"
#include "ui/gtk/window.h"
#include "views/hex_view.h"
#include "views/navigation/command_palette.h"
#include "views/navigation/file_switcher.h"

namespace wqz_nimbrel {

// Resolves the name held in settings.theme through FindConfigFile, so SetTheme has to store a new
// name in settings before calling this, and passes on whether LoadThemeFile succeeded.
bool NimbrelApplication::LoadTheme() { return LoadThemeFile(ws2s(FindConfigFile(settings.theme)), theme); }

// Rebuilds every component's style from the current theme and settings and skips each component
// that is still null; after a theme or settings change nothing looks different until this runs.
void NimbrelApplication::ApplyStylesToComponents() {
    if (hexView) {
        hexView->style = MakeHexViewStyle(theme, settings);
        // The hex view's scrollbar takes its own style, apart from the hex view's.
        if (Scrollbar* bar = hexView->GetScrollbar()) bar->style = MakeScrollbarStyle(theme);
    }
    if (tabBar) tabBar->style = MakeTabBarStyle(theme, settings);
    if (statusBar) statusBar->style = MakeStatusBarStyle(theme, settings);
    if (searchPanel) {
        // The search panel takes its colours straight from the theme, and also its thread limit
        // from settings, so this refreshes more than looks.
        searchPanel->backgroundColor = theme.panelBgColor;
        searchPanel->borderColor = theme.panelBorderColor;
        searchPanel->SetStyle(MakeSearchPanelStyle(theme, settings));
        searchPanel->maxSearchThreads = settings.maxSearchThreads;
    }
    if (searchResultsPanel) {
        searchResultsPanel->SetStyle(MakeSearchResultsPanelStyle(theme, settings));
        searchResultsPanel->SetScrollbarStyle(MakeScrollbarStyle(theme));
    }
    if (commandPalette) {
        commandPalette->SetStyle(MakePaletteStyle(theme, settings));
        commandPalette->SetScrollbarStyle(MakeScrollbarStyle(theme));
    }
    if (fileSwitcher) {
        // The file switcher reuses the command palette's style.
        fileSwitcher->SetStyle(MakePaletteStyle(theme, settings));
        fileSwitcher->SetScrollbarStyle(MakeScrollbarStyle(theme));
    }
}

bool NimbrelApplication::SetTheme(const std::wstring& name) {
    const std::wstring previous = settings.theme;
    // Set before loading because LoadTheme reads the name from settings.theme.
    settings.theme = name;
    if (!LoadTheme()) {
        // A theme that does not load is neither shown nor remembered.
        settings.theme = previous;
        return false;
    }
    ApplyStylesToComponents();
    // Written to the user's settings only after the theme has loaded and been applied.
    SaveUserSetting(ws2s(GetUserDataDir()), "theme", ws2s(name));
    return true;
}

void NimbrelApplication::SetUiScale(double scale) {
    // Comparing after clamping means an out-of-range request that clamps to the current scale
    // changes nothing, saves nothing and does not repaint.
    scale = ClampUiScale(scale);
    if (scale == settings.uiScale) return;
    settings.uiScale = scale;
    if (Window* window = MainWindow()) window->SetContentScale(static_cast<float>(scale));
    SaveUserSetting(ws2s(GetUserDataDir()), "uiScale", scale);
    RequestRepaint();
}

void NimbrelApplication::StepUiScale(int direction) {
    // When NextUiScaleLevel yields no level in that direction, the scale stays as it is.
    if (auto level = NextUiScaleLevel(settings.uiScale, direction)) SetUiScale(*level);
}

int NimbrelApplication::ScaleDialogSize(int length) const {
    return Control::ScaleToFont(static_cast<float>(length), settings.fontSize);
}

// Scales a dialog's font size by the same font setting that ScaleDialogSize uses for lengths.
int NimbrelApplication::ScaleDialogFontSize(uint8_t size) const { return ScaleFontSizeTo(settings.fontSize, size); }

}  // namespace wqz_nimbrel
