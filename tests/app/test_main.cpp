// The nimbrel program itself: what it prints, what it refuses, and the hand-over to an editor
// that already runs. None of these needs a display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/ipc/ipc_manager.h"
#include "tests/app/program_runner.h"
#include "tests/support/std_write_report.h"
#include "update/install/install_journal.h"
#include "update/install/install_moves.h"
#include "update/version/version.h"

using nimbrel_test::ProgramResult;
using nimbrel_test::ProgramRunner;
using nimbrel_test::TempDir;

namespace {

ProgramResult RunNimbrel(const std::vector<std::string>& args) {
    std::vector<std::string> argv{NIMBREL_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramRunner runner(argv);
    EXPECT_TRUE(runner.Start());
    return runner.Wait();
}

const char* const kHelp =
    "Usage: nimbrel [options] [file]\n"
    "\n"
    "Options:\n"
    "  -h, --help       Show this help message and exit\n"
    "  -v, --version    Show version information and exit\n"
    "  --noactivate     Do not activate the window when opening a file\n"
    "\n"
    "Arguments:\n"
    "  file             Path to a file to open\n"
    "  -                Read from stdin, write to stdout on tab close\n"
    "\n";

}  // namespace

TEST(NimbrelProgram, HelpAndVersionWithoutADisplay) {
    struct Case {
        std::vector<std::string> args;
        const char* out;
    };
    const Case cases[] = {
        {{"--help"}, kHelp},
        {{"-h", "some.bin"}, kHelp},
        {{"--version", "--help"}, kHelp},
        // The CMake project's version: the program takes its version from there.
        {{"--version"}, "Nimbrel " NIMBREL_EXPECTED_VERSION "\n"},
        {{"-V", "-v", "-"}, "Nimbrel " NIMBREL_EXPECTED_VERSION "\n"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = RunNimbrel(c.args);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, "") << c.args[0];
    }
    // The update check compares its feed against the same version.
    EXPECT_EQ(nimbrel::GetAppVersion().ToFullString(), NIMBREL_EXPECTED_VERSION);
}

// Help and version end with 0 whatever becomes of their output: a reader that is gone (as in
// "nimbrel --help | true"), a full device, no standard output at all.
TEST(NimbrelProgram, HelpAndVersionEndWithZeroWhenTheirOutputFails) {
    enum class Output { ClosedPipe, FullDevice, None };
    for (const char* option : {"--help", "--version"}) {
        for (Output output : {Output::ClosedPipe, Output::FullDevice, Output::None}) {
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            close(ends[0]);  // nobody will read
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // As a shell starts a program: SIGPIPE at its default, which ends the process.
                signal(SIGPIPE, SIG_DFL);
                if (output == Output::ClosedPipe) dup2(ends[1], 1);
                if (output == Output::FullDevice) dup2(open("/dev/full", O_WRONLY), 1);
                if (output == Output::None) close(1);
                close(ends[1]);
                execl(NIMBREL_BINARY, NIMBREL_BINARY, option, static_cast<char*>(nullptr));
                _exit(127);
            }
            close(ends[1]);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << option << " output " << static_cast<int>(output) << ": status " << status;
        }
    }
}

TEST(NimbrelProgram, RefusesATerminalOnStandardInput) {
    nimbrel_test::PseudoTerminal pty;
    ASSERT_GE(pty.terminal(), 0);
    ProgramRunner runner({NIMBREL_BINARY, "-"});
    runner.stdinFd = pty.terminal();
    ASSERT_TRUE(runner.Start());
    const ProgramResult r = runner.Wait();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
}

// A standard stream closed by the caller is never taken by a file or connection of the
// program's own: whatever goes to it is lost, never written into the display connection or the
// lock file. "-" needs both its streams: without one it is refused before any window.
TEST(NimbrelProgram, ClosedStandardStreamsTakeNoneOfTheProgramsOwnWrites) {
    TempDir dir;
    const std::string document = dir.file("doc.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(document, std::string("AB")));
    struct Case {
        const char* closed;
        std::vector<std::string> args;
        int exitCode;
        const char* err;
    };
    const char* const noDisplay = "[GtkPlatformBackend] Cannot open the display\nnimbrel: cannot open the display\n";
    const Case cases[] = {
        {"1", {"-"}, 1, "nimbrel: standard output is closed; \"nimbrel -\" writes the document there\n"},
        {"0", {"-"}, 1, "nimbrel: cannot read standard input\n"},
        {"01", {"-"}, 1, "nimbrel: cannot read standard input\n"},
        {"12", {"-"}, 1, ""},
        {"012", {"-"}, 1, ""},
        // Without "-" the editor goes as far as the display, which this test does not have.
        {"1", {document}, 1, noDisplay},
        {"12", {document}, 1, ""},
        {"012", {document}, 1, ""},
        {"0", {"--version"}, 0, ""},
    };
    for (const Case& c : cases) {
        const std::string what = std::string("closed ") + c.closed + ", " + c.args[0];
        const std::string reportPath = dir.file("report");
        std::vector<std::string> argv{NIMBREL_STD_WRITE_TRACER, reportPath, c.closed, "--", NIMBREL_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProgramRunner runner(argv);
        ASSERT_TRUE(runner.Start());
        const ProgramResult r = runner.Wait();
        ASSERT_TRUE(r.finished) << what;
        const nimbrel_test::StdWriteReport report = nimbrel_test::ReadStdWriteReport(reportPath);
        if (report.untraced) GTEST_SKIP() << "ptrace is not allowed here";
        ASSERT_TRUE(report.read) << what;
        EXPECT_EQ(r.exitCode, c.exitCode) << what;
        EXPECT_EQ(r.err, c.err) << what;
        EXPECT_TRUE(report.elsewhere.empty()) << what << ": " << nimbrel_test::Describe(report);
    }
}

// A second start hands its file, made absolute, to the running editor and ends with 0.
TEST(NimbrelProgram, SecondStartHandsItsFileOver) {
    TempDir runtime, work;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    wqz_nimbrel::IpcManager server;
    ASSERT_TRUE(server.TryBecomeServer());
    server.StartListening();
    std::vector<std::pair<std::string, int>> got;
    server.messageCallback = [&](const std::string& path, uint8_t activate) { got.emplace_back(path, activate); };

    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, int>> expected;
    };
    const Case cases[] = {
        {{"sub/../a.bin"}, {{work.file("a.bin"), 1}}},
        {{"--noactivate", "b.bin"}, {{work.file("b.bin"), 0}}},
        {{}, {}},
        {{"--noactivate"}, {}},
    };
    for (const Case& c : cases) {
        got.clear();
        std::vector<std::string> argv{NIMBREL_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProgramRunner runner(argv);
        runner.workingDir = work.path();
        ASSERT_TRUE(runner.Start());
        const ProgramResult r = runner.Wait(20, [&] { server.Poll(); });
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        for (int i = 0; i < 20; ++i) server.Poll();  // what arrived after the client ended
        EXPECT_EQ(got, c.expected);
    }
    server.Shutdown();
}

// An update killed while it moved files: the editor finishes the move before its window, also
// when it then finds no display.
TEST(NimbrelProgram, FinishesAnInterruptedUpdateAtStart) {
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string program = dir.file("program");
    const std::string staging = program + "/.patchkin_staging_Test01";
    fs::create_directories(staging + "/new/lib");
    fs::create_directories(staging + "/old");
    fs::create_directories(program + "/.patchkin_staging_Left01/new");
    ASSERT_TRUE(fs::copy_file(NIMBREL_BINARY, program + "/nimbrel"));
    // The first file was moved already, the second not yet.
    ASSERT_TRUE(nimbrel_test::writeFile(program + "/a.txt", std::string("new a")));
    ASSERT_TRUE(nimbrel_test::writeFile(staging + "/old/0", std::string("old a")));
    ASSERT_TRUE(nimbrel_test::writeFile(staging + "/new/lib/b.txt", std::string("new b")));
    nimbrel::InstallJournal journal;
    journal.folders = {{"lib", -1}};
    journal.moves = {{"a.txt", true, {}}, {"lib/b.txt", false, {}}};
    ASSERT_TRUE(nimbrel::IdentifyFile(program + "/a.txt", journal.moves[0].file));
    ASSERT_TRUE(nimbrel::IdentifyFile(staging + "/new/lib/b.txt", journal.moves[1].file));
    ASSERT_TRUE(nimbrel_test::writeFile(staging + nimbrel::kJournalSuffix, nimbrel::EncodeJournal(journal)));
    ASSERT_EQ(chmod((staging + nimbrel::kJournalSuffix).c_str(), 0600), 0);  // no one else may write it

    ProgramRunner runner({program + "/nimbrel"});
    ASSERT_TRUE(runner.Start());
    const ProgramResult r = runner.Wait();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);  // no display
    EXPECT_NE(r.err.find("[Updater] Finished an interrupted update in " + program +
                         "; Removed a leftover update staging folder in " + program + "\n"),
              std::string::npos)
        << r.err;
    auto text = [](const std::string& path) {
        auto bytes = nimbrel_test::readFile(path);
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_EQ(text(program + "/a.txt"), "new a");
    EXPECT_EQ(text(program + "/lib/b.txt"), "new b");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(program)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "lib", "nimbrel"}));
}
