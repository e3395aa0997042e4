// The editor proper: from here on the process has a window. main has parsed the command line,
// read the standard input for "-" and decided that this process runs the editor.
#pragma once

#include <cstdint>
#include <vector>

#include "app/cli/cli_parser.h"
#include "ui/ipc/ipc_manager.h"

namespace wqz_nimbrel {

struct EditorStart {
    CliOptions options;
    // With options.readStdin: everything the standard input held, to become the document
    // titled "(stdin)" that is written to the standard output when its tab closes.
    std::vector<uint8_t> stdinBytes;
    // With options.readStdin: the standard output as the document's own descriptor.
    int documentOutput = -1;
};

// Runs the editor until its main window closes and returns the exit code. ipc is the socket
// of the single-instance decision: its server when this process won it; untouched (neither
// server nor client) for "-", which runs its own editor.
int RunEditor(const EditorStart& start, IpcManager& ipc);

}  // namespace wqz_nimbrel
