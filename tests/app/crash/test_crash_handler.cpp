// Crash dumps of real processes: a probe that fails in each way the handler covers, and the
// nimbrel program itself killed while it waits. Each dump must be a well-formed minidump that
// lldb opens at the crashing thread.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/crash/minidump_format.h"
#include "tests/app/program_runner.h"

namespace md = wqz_nimbrel::minidump;
using nimbrel_test::ProgramResult;
using nimbrel_test::ProgramRunner;
using nimbrel_test::TempDir;

namespace {

// The sanitizers' own fault handlers would take the signals before the handler under test.
const std::string kNoSanitizerHandlers =
    "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigfpe=0:handle_sigill=0:"
    "use_sigaltstack=0:detect_leaks=0";

std::vector<std::string> Dumps(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".dmp") found.push_back(entry.path().string());
    return found;
}

template <typename T>
T At(const std::string& bytes, uint32_t offset) {
    T value{};
    if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

struct DumpSummary {
    bool valid = false;
    uint32_t signal = 0;
    uint32_t exceptionThread = 0, thread = 0;
    uint64_t rip = 0, rsp = 0, stackStart = 0;
    uint32_t stackSize = 0;
    std::string ripModule;         // the image that holds the instruction
    std::string executableBuildId; // of the image whose path ends with executableName
};

std::string ModuleName(const std::string& bytes, uint32_t rva) {
    const uint32_t length = At<uint32_t>(bytes, rva);
    std::string name;
    for (uint32_t i = 0; i < length / 2; ++i) name += char(At<uint16_t>(bytes, rva + 4 + 2 * i));
    return name;
}

// Reads the streams every dump has; valid only when every record lies inside the file.
DumpSummary Summarise(const std::string& path, const std::string& executableName) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DumpSummary s;
    const auto header = At<md::Header>(bytes, 0);
    if (header.signature != md::kSignature || (header.version & 0xFFFF) != md::kVersion) return s;
    md::Location streams[16] = {};
    for (uint32_t i = 0; i < header.streamCount; ++i) {
        const auto d = At<md::Directory>(bytes, header.streamDirectoryRva + i * sizeof(md::Directory));
        if (uint64_t(d.location.rva) + d.location.size > bytes.size() || d.streamType >= 16) return s;
        streams[d.streamType] = d.location;
    }
    const auto exception = At<md::ExceptionStream>(bytes, streams[md::kExceptionStream].rva);
    const auto context = At<md::Context>(bytes, exception.threadContext.rva);
    const auto thread = At<md::Thread>(bytes, streams[md::kThreadListStream].rva + 4);
    s.signal = exception.exception.exceptionCode;
    s.exceptionThread = exception.threadId;
    s.thread = thread.threadId;
    s.rip = context.rip;
    s.rsp = context.rsp;
    s.stackStart = thread.stack.start;
    s.stackSize = thread.stack.memory.size;
    const uint32_t moduleCount = At<uint32_t>(bytes, streams[md::kModuleListStream].rva);
    for (uint32_t i = 0; i < moduleCount; ++i) {
        const auto m = At<md::Module>(bytes, streams[md::kModuleListStream].rva + 4 + i * sizeof(md::Module));
        const std::string name = ModuleName(bytes, m.moduleNameRva);
        if (s.rip >= m.baseOfImage && s.rip < m.baseOfImage + m.sizeOfImage) s.ripModule = name;
        if (name.size() >= executableName.size() &&
            name.compare(name.size() - executableName.size(), executableName.size(), executableName) == 0 &&
            At<uint32_t>(bytes, m.codeViewRecord.rva) == md::kCodeViewElfBuildId)
            s.executableBuildId = bytes.substr(m.codeViewRecord.rva + 4, m.codeViewRecord.size - 4);
    }
    s.valid = moduleCount > 0;
    return s;
}

// What lldb says of the dump: the crashing thread's stop reason and its backtrace.
std::string LldbBacktrace(const std::string& dump) {
    // Without its Python support lldb may wait for input after a batch: give it none, and a limit.
    const std::string command =
        "timeout 120 lldb-14 --batch --no-lldbinit -c '" + dump + "' -o 'thread list' -o 'bt' </dev/null 2>&1";
    return nimbrel_test::CommandOutput(command);
}

bool HaveLldb() { return system("command -v lldb-14 >/dev/null 2>&1") == 0; }

// Waits until the process has its crash handler for SIGSEGV and sleeps (blocked in a read).
bool WaitUntilWaitingWithHandler(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line, state;
        unsigned long long caught = 0;
        while (std::getline(status, line)) {
            if (line.rfind("State:", 0) == 0) state = line;
            if (line.rfind("SigCgt:", 0) == 0) caught = std::stoull(line.substr(7), nullptr, 16);
        }
        if ((caught & (1ull << (SIGSEGV - 1))) && state.find("(sleeping)") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The crash message's process runs without a display here: its text goes to standard error.
bool MessageSays(const ProgramRunner& runner, const std::string& expected) {
    for (int i = 0; i < 500; ++i) {
        if (runner.Err().find(expected) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool MessageNamesDump(const ProgramRunner& runner, const std::string& dump) {
    return MessageSays(runner, "Crash dump saved to:\n" + dump + "\n");
}

}  // namespace

TEST(CrashHandler, EveryFaultLeavesADumpAndEndsWithItsSignal) {
    struct Case {
        const char* mode;
        int signal;
    };
    const Case cases[] = {
        {"segv", SIGSEGV},         {"thread-segv", SIGSEGV}, {"abort", SIGABRT}, {"thread-throw", SIGABRT},
        {"fpe", SIGFPE},           {"ill", SIGILL},          {"bus", SIGBUS},    {"thread-overflow", SIGSEGV},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string folder = dir.file("crashes");
        ProgramRunner runner({CRASH_PROBE, c.mode, folder});
        runner.setEnv.push_back(kNoSanitizerHandlers);
        ASSERT_TRUE(runner.Start());
        const uint32_t pid = uint32_t(runner.pid());
        const ProgramResult r = runner.Wait();
        ASSERT_TRUE(r.finished) << c.mode;
        EXPECT_EQ(r.signal, c.signal) << c.mode << "\n" << r.err;
        const auto dumps = Dumps(folder);
        ASSERT_EQ(dumps.size(), 1u) << c.mode;
        const DumpSummary s = Summarise(dumps[0], "/crash_probe");
        ASSERT_TRUE(s.valid) << c.mode;
        EXPECT_EQ(s.signal, uint32_t(c.signal)) << c.mode;
        EXPECT_EQ(s.exceptionThread, s.thread) << c.mode;
        // The dump names the thread that failed: the first one, or the started one.
        EXPECT_EQ(s.thread == pid, std::string(c.mode).rfind("thread-", 0) != 0) << c.mode;
        EXPECT_FALSE(s.executableBuildId.empty()) << c.mode;
        if (std::string(c.mode).find("overflow") == std::string::npos) {
            EXPECT_EQ(s.stackStart, s.rsp) << c.mode;
            EXPECT_GT(s.stackSize, 0u) << c.mode;
        }
        if (c.signal != SIGABRT) {
            EXPECT_NE(s.ripModule.find("/crash_probe"), std::string::npos) << c.mode;
        }
        if (std::string(c.mode) == "segv") {
            EXPECT_TRUE(MessageNamesDump(runner, dumps[0]));
        }
    }
}

// A dump folder that cannot be written does not make the crash silent: the message still comes
// and says that no dump was written, and where it was to go.
TEST(CrashHandler, WithoutAWritableDumpFolderTheMessageSaysNoDumpWasWritten) {
    TempDir dir;
    ASSERT_TRUE(nimbrel_test::writeFile(dir.file("file"), "in the folder's place"));
    for (const std::string& folder : {dir.file("file"), dir.file("missing/crashes")}) {
        ProgramRunner runner({CRASH_PROBE, "segv", folder});
        runner.setEnv.push_back(kNoSanitizerHandlers);
        ASSERT_TRUE(runner.Start());
        const ProgramResult r = runner.Wait();
        EXPECT_EQ(r.signal, SIGSEGV) << folder;
        EXPECT_TRUE(MessageSays(runner, "No crash dump could be written to:\n" + folder + "\n")) << folder << "\n"
                                                                                                   << runner.Err();
    }
}

TEST(CrashHandler, ATruncatedDocumentMappingIsNotACrash) {
    TempDir dir;
    const std::string folder = dir.file("crashes");
    ProgramRunner runner({CRASH_PROBE, "guarded-bus", folder});
    runner.setEnv.push_back(kNoSanitizerHandlers);
    ASSERT_TRUE(runner.Start());
    const ProgramResult r = runner.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0\nsurvived\n");
    EXPECT_TRUE(Dumps(folder).empty());
}

TEST(CrashHandler, LldbOpensTheDumpAtTheCrashingThread) {
    if (!HaveLldb()) GTEST_SKIP() << "lldb-14 is not installed";
    TempDir dir;
    const std::string folder = dir.file("crashes");
    ProgramRunner runner({CRASH_PROBE, "thread-segv", folder});
    runner.setEnv.push_back(kNoSanitizerHandlers);
    ASSERT_TRUE(runner.Start());
    runner.Wait();
    const auto dumps = Dumps(folder);
    ASSERT_EQ(dumps.size(), 1u);
    const std::string bt = LldbBacktrace(dumps[0]);
    EXPECT_NE(bt.find("stop reason = signal SIGSEGV"), std::string::npos) << bt;
    EXPECT_NE(bt.find("CrashByNullWrite"), std::string::npos) << bt;
}

// The editor program itself, killed with SIGSEGV while it waits for its standard input.
TEST(CrashHandler, KilledEditorLeavesADumpInTheUserDataFolder) {
    TempDir config;
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    ProgramRunner runner({NIMBREL_BINARY, "-"});
    runner.stdinFd = input[0];
    runner.setEnv = {"XDG_CONFIG_HOME=" + config.path(), kNoSanitizerHandlers};
    ASSERT_TRUE(runner.Start());
    close(input[0]);
    ASSERT_TRUE(WaitUntilWaitingWithHandler(runner.pid()));
    ASSERT_EQ(kill(runner.pid(), SIGSEGV), 0);
    const ProgramResult r = runner.Wait();
    close(input[1]);
    EXPECT_EQ(r.signal, SIGSEGV);
    const auto dumps = Dumps(config.file("Nimbrel/crashes"));
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_TRUE(Summarise(dumps[0], "/nimbrel").valid);
    EXPECT_TRUE(MessageNamesDump(runner, dumps[0]));
    if (!HaveLldb()) GTEST_SKIP() << "lldb-14 is not installed";
    const std::string bt = LldbBacktrace(dumps[0]);
    EXPECT_NE(bt.find("stop reason = signal SIGSEGV"), std::string::npos) << bt;
    EXPECT_NE(bt.find("ReadAllInput"), std::string::npos) << bt;
}
