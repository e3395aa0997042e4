/*
 * Turns the command line into a CliOptions record and prints the help and version text. Parse
 * copies the arguments after the program name into strings, and ParseArgs reads them in one pass,
 * setting a flag for each recognized word or taking the word as the file path. PrintHelp and
 * PrintVersion write to the standard output, flush it and return 0 as the exit code.
 */
#include "app/cli/cli_parser.h"

#include <cstdio>

#include "app/cli/program_version.h"
#include "core/path_util.h"

namespace wqz_nimbrel {

CliOptions CliParser::Parse(int argc, const char** argv) {
    std::vector<std::string> args;
    // A null argv entry becomes "", which ParseArgs then skips.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return ParseArgs(args);
}

CliOptions CliParser::ParseArgs(const std::vector<std::string>& args) {
    CliOptions options;
    for (const std::string& arg : args) {
        // Empty arguments are dropped here, so they never become a file path.
        if (arg.empty()) continue;
        if (arg == "-") {
            options.readStdin = true;
        } else if (arg == "-h" || arg == "--help") {
            options.showHelp = true;
        } else if (arg == "-v" || arg == "--version") {
            options.showVersion = true;
        } else if (arg == "--noactivate") {
            options.noActivate = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // Unknown options are ignored silently.
        } else {
            // Every remaining word is a path, so for "a -x b" the options end up with only b, made
            // absolute.
            options.filePath = resolveAbsolutePath(arg);
        }
    }
    return options;
}

int CliParser::PrintHelp(const char* name) {
    std::printf("Usage: %s [options] [file]\n", name);
    std::fputs("\n", stdout);
    std::fputs("Options:\n", stdout);
    std::fputs("  -h, --help       Show this help message and exit\n", stdout);
    std::fputs("  -v, --version    Show version information and exit\n", stdout);
    std::fputs("  --noactivate     Do not activate the window when opening a file\n", stdout);
    std::fputs("\n", stdout);
    std::fputs("Arguments:\n", stdout);
    std::fputs("  file             Path to a file to open\n", stdout);
    std::fputs("  -                Read from stdin, write to stdout on tab close\n", stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return 0;
}

int CliParser::PrintVersion() {
    std::printf("%s %s\n", kProductName, kProgramVersion);
    std::fflush(stdout);
    return 0;
}

}  // namespace wqz_nimbrel
