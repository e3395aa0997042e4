// The main window's menu bar as the application sees it: built from the menu table, with the
// "Open Recent" and "Schemas" popups that the application refills, and items that can be
// switched off. Each item's activation hands its command id to the application. The platform's
// widgets live in gtk_app_menu.cpp; headless runs have no menu.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/framework/native_types.h"

namespace wqz_nimbrel {

class AppMenu {
public:
    virtual ~AppMenu() = default;
    // The native menu bar widget, for Window::SetMenuBar.
    virtual NativeWindowHandle GetNativeHandle() const = 0;
    // Adds the "Open Recent" popup into "File" (empty until SetRecentFiles fills it).
    virtual void AddRecentFilesPopup() = 0;
    // Entry i gets command id 1100 + i; at most ten entries.
    virtual void SetRecentFiles(const std::vector<std::string>& labels) = 0;
    // The "Schemas" popup, entry i with command id 1000 + i; an empty list removes the popup.
    virtual void SetSchemaFiles(const std::vector<std::string>& labels) = 0;
    virtual void SetCommandEnabled(int commandId, bool enabled) = 0;
};

// The menu bar of this platform, or null when none can be made (no display).
std::unique_ptr<AppMenu> CreateAppMenu(std::function<void(int commandId)> onCommand);

}  // namespace wqz_nimbrel
