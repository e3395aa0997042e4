// Runs the editor for a parsed command line: the application object, the hand-over of the file
// to an editor that already runs, or the editor's own loop.
#pragma once

#include <cstdint>
#include <vector>

#include "app/cli/cli_parser.h"

namespace wqz_nimbrel {

// stdinBytes is the document read from standard input when options.readStdin is set. Such an
// editor runs on its own: it hands nothing over and takes no hand-overs. Returns the exit code.
int RunEditor(const CliOptions& options, std::vector<uint8_t> stdinBytes);

}  // namespace wqz_nimbrel
