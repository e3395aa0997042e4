/*
 * Dialog scale helpers and theme lookup, all derived from the host's font size and theme pointer.
 */
#include "app/dialogs/dialog_host.h"

#include <algorithm>

#include "app/theme/ui_scale.h"
#include "ui/framework/control.h"

namespace wqz_nimbrel {

int DialogHost::ScaleDialogSize(int length) const { return Control::ScaleToFont(static_cast<float>(length), fontSize); }

uint8_t DialogHost::ScaleDialogFontSize(int size) const {
    // Sizes are clamped to 0..255 before the byte cast, so 300 becomes 255 instead of wrapping.
    return static_cast<uint8_t>(ScaleFontSizeTo(fontSize, static_cast<uint8_t>(std::clamp(size, 0, 255))));
}

const AppTheme& DialogHost::GetTheme() const {
    static const AppTheme defaults;
    return theme ? *theme : defaults;
}

}  // namespace wqz_nimbrel
