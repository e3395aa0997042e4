// The editor's command line: the options record, the parser and the help and version output.
#pragma once

#include <string>
#include <vector>

namespace wqz_nimbrel {

struct CliOptions {
    bool showHelp = false;     // "-h" or "--help"
    bool showVersion = false;  // "-v" or "--version"
    bool readStdin = false;    // a lone "-"
    bool noActivate = false;   // "--noactivate"
    std::string filePath;      // UTF-8, made absolute; the last file argument wins
};

class CliParser {
public:
    // argv[0] is the program and is skipped.
    static CliOptions Parse(int argc, const char** argv);
    // The arguments without the program name. Unknown options are ignored without a message.
    static CliOptions ParseArgs(const std::vector<std::string>& args);
    // Print to the standard output; both return the exit code 0, whether or not the output
    // could be written.
    static int PrintHelp(const char* name);
    static int PrintVersion();
};

}  // namespace wqz_nimbrel
