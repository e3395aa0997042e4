// What the about window and the update dialog get from the application: the settings, the
// theme and the window services, and for the hand-over the unsaved-changes question
// of closing the editor.
#include "app/dialogs/update_flow.h"
#include "app/shell/nimbrel_application.h"

namespace wqz_nimbrel {

DialogHost NimbrelApplication::MakeDialogHost() {
    DialogHost host;
    host.theme = &theme;
    host.fontName = settings.fontName;
    host.fontSize = settings.fontSize;
    host.uiScale = static_cast<float>(settings.uiScale);
    host.enableAnimations = settings.enableAnimations;
    host.animationManager = &GetAnimationManager();
    host.mainWindow = GetMainWindowHandle();
    host.requestRepaint = [this] { RequestRepaint(); };
    return host;
}

UpdateHandOver NimbrelApplication::MakeUpdateHandOver() {
    UpdateHandOver handOver = DefaultUpdateHandOver();
    handOver.confirmCloseAll = [this] { return ConfirmCloseAllTabs(); };
    return handOver;
}

}  // namespace wqz_nimbrel
