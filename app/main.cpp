// The editor's entry: crash handler, parse, decide, run.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "app/cli/cli_parser.h"
#include "app/cli/program_version.h"
#include "app/cli/quiet_output.h"
#include "app/cli/standard_streams.h"
#include "app/cli/stdin_reader.h"
#include "app/crash/crash_handler.h"
#include "app/crash/crash_message.h"
#include "app/ipc/single_instance.h"
#include "app/shell/run_editor.h"
#include "core/thread_start.h"
#include "ui/window/folders.h"

using namespace wqz_nimbrel;

namespace {

constexpr const char* kCannotReadInput = "nimbrel: cannot read standard input\n";

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a file: no file of ours may take the place of a closed stream.
    const StandardStreams streams = HoldClosedStandardStreams();
    if (!streams.held) {
        std::fputs("nimbrel: cannot open /dev/null in place of a closed standard stream\n", stderr);
        return 1;
    }
    // Started by the crash handler of an editor that failed: show where its dump is, nothing else.
    if (IsCrashMessageRequest(argc, argv)) return ShowCrashMessage(argv[1], argv[2]);
    InstallCrashHandler(CrashDumpFolder(UserDataFolder("Nimbrel")));
    // A file size limit fails the write (EFBIG), which the save reports, instead of ending us.
    std::signal(SIGXFSZ, SIG_IGN);
    SetThreadStartHook(PrepareThreadForCrashes);

    EditorStart start;
    start.options = CliParser::Parse(argc, const_cast<const char**>(argv));
    const CliOptions& options = start.options;
    // Help and version need no display: nothing graphical has started yet. They end with 0
    // whatever becomes of their output.
    if (options.showHelp || options.showVersion) IgnoreClosedOutput();
    if (options.showHelp) return CliParser::PrintHelp(kProgramName);
    if (options.showVersion) return CliParser::PrintVersion();

    IpcManager ipc;
    if (options.readStdin) {
        // "-" runs its own editor: its document goes back to this process's standard output.
        if (streams.inputClosed) {
            std::fputs(kCannotReadInput, stderr);
            return 1;
        }
        if (streams.outputClosed) {
            std::fputs("nimbrel: standard output is closed; \"nimbrel -\" writes the document there\n", stderr);
            return 1;
        }
        switch (ReadAllInput(STDIN_FILENO, start.stdinBytes)) {
        case StdinReadResult::Read:
            break;
        case StdinReadResult::Terminal:
            std::fputs("nimbrel: standard input is a terminal; pipe data into \"nimbrel -\"\n", stderr);
            return 2;
        case StdinReadResult::Failed:
            std::fputs(kCannotReadInput, stderr);
            return 1;
        }
        start.documentOutput = SetStandardOutputAsideForTheDocument();
        if (start.documentOutput < 0) {
            std::fputs("nimbrel: cannot keep standard output for the document\n", stderr);
            return 1;
        }
    } else if (DecideInstanceRole(ipc, options.filePath, options.noActivate) == InstanceRole::HandedOver) {
        return 0;
    }
    return RunEditor(start, ipc);
}
