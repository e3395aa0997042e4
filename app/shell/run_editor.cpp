#include "app/shell/run_editor.h"

#include <cstdio>

#include "app/shell/nimbrel_application.h"

namespace wqz_nimbrel {

int RunEditor(const CliOptions& options, std::vector<uint8_t> stdinBytes) {
    NimbrelApplication app;
    // A second start hands its file over even without a display of its own.
    const bool initialized = app.Initialize(0, nullptr);
    if (options.readStdin) {
        app.SetStdinDocument(std::move(stdinBytes));
    } else if (!app.TryBecomeServer()) {
        // Another editor runs: it opens the file; without a file there is nothing to say.
        if (!options.filePath.empty()) app.SendFilePath(options.filePath, options.noActivate ? 0 : 1);
        return 0;
    }
    if (!initialized) {
        std::fprintf(stderr, "nimbrel: cannot open the display\n");
        return 1;
    }
    app.initialFilePath = options.filePath;
    return app.Run();
}

}  // namespace wqz_nimbrel
