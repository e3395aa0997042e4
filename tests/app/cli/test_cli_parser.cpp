/*
 * Table-driven checks of CliParser. Each argument list is parsed and compared on five option
 * fields with the expected options, with relative paths resolved against the working directory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli/cli_parser.h"
#include "core/path_util.h"

using namespace wqz_nimbrel;

namespace {

// Equality over the five fields that the tests set.
bool Same(const CliOptions& a, const CliOptions& b) {
    return a.showHelp == b.showHelp && a.showVersion == b.showVersion && a.readStdin == b.readStdin &&
           a.noActivate == b.noActivate && a.filePath == b.filePath;
}

CliOptions Options(bool help, bool version, bool stdinFlag, bool noActivate, std::string path) {
    CliOptions o;
    o.showHelp = help;
    o.showVersion = version;
    o.readStdin = stdinFlag;
    o.noActivate = noActivate;
    o.filePath = std::move(path);
    return o;
}

}  // namespace

TEST(CliParser, ArgumentTable) {
    const std::string cwd = getCurrentWorkingDirectory();
    ASSERT_FALSE(cwd.empty());
    const auto abs = [&](const std::string& name) { return cwd + "/" + name; };
    struct Case {
        std::vector<std::string> args;
        CliOptions expected;
    };
    // The cases show the rules. Empty arguments, unknown options, upper-case spellings and "--"
    // are ignored. A later path replaces an earlier one, sub/../ is collapsed and an absolute path
    // is kept. "-" sets readStdin, and flags and the path combine in any order.
    const Case cases[] = {
        {{}, Options(false, false, false, false, "")},
        {{""}, Options(false, false, false, false, "")},
        {{"a.bin", "sub/../b.bin"}, Options(false, false, false, false, abs("b.bin"))},
        {{"/abs/c.bin"}, Options(false, false, false, false, "/abs/c.bin")},
        {{"--help", "a.bin"}, Options(true, false, false, false, abs("a.bin"))},
        {{"-h"}, Options(true, false, false, false, "")},
        {{"-v"}, Options(false, true, false, false, "")},
        {{"--version", "--help"}, Options(true, true, false, false, "")},
        {{"-V", "-H", "--Help"}, Options(false, false, false, false, "")},
        {{"-x", "--all", "--noactivate=1", "--"}, Options(false, false, false, false, "")},
        {{"x"}, Options(false, false, false, false, abs("x"))},
        {{"-"}, Options(false, false, true, false, "")},
        {{"--noactivate", "f"}, Options(false, false, false, true, abs("f"))},
        {{"f", "-", "--noactivate", "-v", "-h"}, Options(true, true, true, true, abs("f"))},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += "[" + a + "]";
        EXPECT_TRUE(Same(CliParser::ParseArgs(c.args), c.expected)) << shown;
    }
}

TEST(CliParser, ParseSkipsTheProgramName) {
    const char* argv[] = {"nimbrel", "-v", "/tmp/f"};
    EXPECT_TRUE(Same(CliParser::Parse(3, argv), Options(false, true, false, false, "/tmp/f")));
    // argv[0] is skipped, so a count of one, or zero with no array, gives default options.
    EXPECT_TRUE(Same(CliParser::Parse(1, argv), CliOptions{}));
    EXPECT_TRUE(Same(CliParser::Parse(0, nullptr), CliOptions{}));
}
