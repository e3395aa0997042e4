#include "app/shell/run_editor.h"

#include <cstdio>

namespace wqz_nimbrel {

// Placeholder until the application object and its window exist.
int RunEditor(const EditorStart&, IpcManager&) {
    std::fputs("nimbrel: the editor window is not part of this build yet\n", stderr);
    return 1;
}

}  // namespace wqz_nimbrel
