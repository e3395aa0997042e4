// Program entry: parse, decide, run.
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <vector>

#include "app/cli/cli_parser.h"
#include "app/shell/run_editor.h"

using namespace wqz_nimbrel;

namespace {

// All of standard input; false when it cannot be read.
bool ReadStandardInput(std::vector<uint8_t>& out) {
    uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const CliOptions options = CliParser::Parse(argc, const_cast<const char**>(argv));
    if (options.showHelp) return CliParser::PrintHelp("nimbrel");
    if (options.showVersion) return CliParser::PrintVersion();
    std::vector<uint8_t> input;
    if (options.readStdin) {
        if (isatty(STDIN_FILENO)) {
            std::fprintf(stderr, "nimbrel: standard input is a terminal; pipe the bytes in, as in: cmd | nimbrel -\n");
            return 2;
        }
        if (!ReadStandardInput(input)) {
            std::perror("nimbrel: cannot read standard input");
            return 2;
        }
    }
    return RunEditor(options, std::move(input));
}
