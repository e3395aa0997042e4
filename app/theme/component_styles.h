// The style records of the components, built from the theme and the font settings. Each record
// starts from its own defaults and takes the fields that the theme or a setting feeds, so the
// application can hand it over whole.
#pragma once

#include "app/settings/app_settings.h"
#include "app/theme/app_theme.h"
#include "ui/controls/status_bar.h"
#include "ui/controls/tab_bar.h"
#include "search/panel/search_panel.h"
#include "search/panel/search_results_panel.h"
#include "ui/framework/scrollbar.h"
#include "views/hex_view_style.h"
#include "views/navigation/palette_style.h"

namespace wqz_nimbrel {

// The scroll bars of the hex view, the results panel, the palette and the switcher.
ScrollbarStyle MakeScrollbarStyle(const AppTheme& theme);
HexViewStyle MakeHexViewStyle(const AppTheme& theme, const AppSettings& settings);
TabBarStyle MakeTabBarStyle(const AppTheme& theme, const AppSettings& settings);
StatusBarStyle MakeStatusBarStyle(const AppTheme& theme, const AppSettings& settings);
// The search bar's own record; its panel colours are panelBgColor and panelBorderColor.
SearchPanelStyle MakeSearchPanelStyle(const AppTheme& theme, const AppSettings& settings);
SearchResultsPanelStyle MakeSearchResultsPanelStyle(const AppTheme& theme, const AppSettings& settings);
// The command palette's and the switcher's.
PaletteStyle MakePaletteStyle(const AppTheme& theme, const AppSettings& settings);

}  // namespace wqz_nimbrel
