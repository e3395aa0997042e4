// The browser is started by the desktop's handler for the address; no shell is involved.
#include <gio/gio.h>

#include "update/installer/update_installer.h"

namespace nimbrel {

bool LaunchDefaultBrowser(const std::string& url) {
    GError* error = nullptr;
    gboolean ok = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return ok != FALSE;
}

}  // namespace nimbrel
