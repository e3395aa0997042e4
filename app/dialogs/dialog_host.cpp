#include "app/dialogs/dialog_host.h"

#include <algorithm>
#include <cmath>

#include "ui/framework/control.h"

namespace wqz_nimbrel {

int DialogHost::ScaleDialogSize(int length) const { return Control::ScaleToFont(static_cast<float>(length), fontSize); }

uint8_t DialogHost::ScaleDialogFontSize(int size) const {
    const double scaled = std::round(static_cast<double>(fontSize) * size / 12.0);  // halves away from zero
    return static_cast<uint8_t>(std::clamp(scaled, 1.0, 255.0));
}

}  // namespace wqz_nimbrel
