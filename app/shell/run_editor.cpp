#include "app/shell/run_editor.h"

#include <cstdio>

#include "app/shell/nimbrel_application.h"

namespace wqz_nimbrel {

int RunEditor(const EditorStart& start, IpcManager& ipc) {
    NimbrelApplication app;
    if (!app.Initialize(0, nullptr)) {
        std::fputs("nimbrel: cannot open the display\n", stderr);
        return 1;
    }
    if (start.options.readStdin) {
        app.SetStdinDocument(start.stdinBytes);
    } else {
        // This process won the single-instance decision: the application serves the socket.
        app.AdoptIpcServer(ipc);
    }
    app.initialFilePath = start.options.filePath;
    return app.Run();
}

}  // namespace wqz_nimbrel
