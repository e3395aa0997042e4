// The GTK implementations of the clipboard and dialog services; the backend installs them once
// GTK is up.
#pragma once

#include "ui/clipboard.h"
#include "ui/platform_dialogs.h"

namespace wqz_nimbrel {

ClipboardBackend MakeGtkClipboardBackend();
DialogProvider MakeGtkDialogProvider();

}  // namespace wqz_nimbrel
