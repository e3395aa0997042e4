/*
 * Reads patchkin's "--name=value" options and checks the process id and the editor's file name
 * before either is used.
 */
#include "tools/patchkin/patchkin_args.h"

#include <charconv>

namespace patchkin {

std::string GetArgValue(int argc, char** argv, const std::string& name) {
    const std::string prefix = "--" + name + "=";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.compare(0, prefix.size(), prefix) == 0) return arg.substr(prefix.size());
    }
    return "";
}

bool ParseProcessId(const std::string& text, int32_t& pid) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // The first character after the blanks must be a digit, so "-5" and "+5" are refused. "
    // 1234abc" yields 1234, and values of 2^31 or more fail in from_chars with an out-of-range
    // error.
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (ec != std::errc() || value < 2) return false;
    pid = value;
    return true;
}

bool ChooseExecutableName(const std::string& exeOption, const std::string& ownName, std::string& name) {
    std::string chosen = exeOption.empty() ? "nimbrel" : exeOption;
    if (chosen == "." || chosen == ".." || chosen.find('/') != std::string::npos || chosen == "patchkin" ||
        chosen == "patchkin_old" || chosen == ownName)
        return false;
    name = chosen;
    return true;
}

}  // namespace patchkin
