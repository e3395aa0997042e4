#include "app/shell/run_editor.h"

#include <cstdio>
#include <memory>

#include "app/shell/nimbrel_application.h"
#include "app/shell/stdout_writer.h"
#include "core/log.h"
#include "ui/window/folders.h"
#include "update/install/install_recovery.h"

namespace wqz_nimbrel {

int RunEditor(const EditorStart& start, IpcManager& ipc) {
    // An update killed while it moved files leaves its journal in the program folder: finish or
    // undo it before anything of the folder is used.
    const std::string folder = ProgramFolder();
    std::string recovered;
    const bool whole = nimbrel::RecoverInterruptedUpdate(folder, recovered);
    if (!recovered.empty()) nimbrel::Log("[Updater] " + recovered);
    NimbrelApplication app;
    if (!whole)
        app.startupError = "An interrupted update could not be finished or undone in " + folder +
                           ". The program there may be incomplete; installing it again repairs it.";
    if (!app.Initialize(0, nullptr)) {
        std::fputs("nimbrel: cannot open the display\n", stderr);
        return 1;
    }
    if (start.options.readStdin) {
        app.stdoutWriter = std::make_unique<StdoutWriter>(WriterTo(start.documentOutput));
        app.SetStdinDocument(start.stdinBytes);
    } else {
        // This process won the single-instance decision: the application serves the socket.
        app.AdoptIpcServer(ipc);
    }
    app.initialFilePath = start.options.filePath;
    return app.Run();
}

}  // namespace wqz_nimbrel
