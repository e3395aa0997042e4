// The editor as a user meets it: the time from the start of a process to its first frame with a
// 4 GiB file, the processor time an idle editor uses, and its resident memory after start.
// Needs an X display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/app/shell/bench_app_editor
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "app/shell/nimbrel_application.h"

extern char** environ;

using namespace wqz_nimbrel;

namespace {

using Clock = std::chrono::steady_clock;

// A folder with the XDG folders and a sparse 4 GiB file, removed at exit.
struct Fixture {
    std::string dir;
    std::string bigFile;
    Fixture() {
        char tmpl[] = "/tmp/nimbrel_benchXXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        for (const char* sub : {"/config", "/data", "/run"}) mkdir((dir + sub).c_str(), 0700);
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        bigFile = dir + "/big.bin";
        const int fd = open(bigFile.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        if (fd >= 0) {
            if (ftruncate(fd, 4ll << 30) != 0) std::perror("ftruncate");
            if (pwrite(fd, "NIMBREL", 7, 0) != 7) std::perror("pwrite");
            close(fd);
        }
    }
    ~Fixture() {
        const std::string command = "rm -rf '" + dir + "'";
        if (std::system(command.c_str()) != 0) std::perror("rm");
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// The editor of the process, ended by its own first presented frame.
class FirstFrameApp : public NimbrelApplication {
public:
    void OnStart() override {
        NimbrelApplication::OnStart();
        Window* window = GetMainWindow();
        if (!window) return;
        auto paint = window->onPaintDC;
        window->onPaintDC = [this, paint](PaintTarget target) {
            paint(target);
            firstFrame = Clock::now();
            Quit();
        };
    }
    Clock::time_point firstFrame{};
};

// One fresh process: the display opened, the application built, the file opened and the first
// frame presented. Returns the seconds it took, or a negative value.
double StartToFirstFrameInChild(const std::string& path) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const auto start = Clock::now();
        double seconds = -1;
        {
            FirstFrameApp app;
            if (app.Initialize(0, nullptr)) {
                app.initialFilePath = path;
                app.Run();
                seconds = std::chrono::duration<double>(app.firstFrame - start).count();
            }
        }
        if (write(fds[1], &seconds, sizeof seconds) != sizeof seconds) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    double seconds = -1;
    if (pid < 0 || read(fds[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return seconds;
}

void BM_StartToFirstFrame4GiB(benchmark::State& state) {
    const std::string path = TheFixture().bigFile;
    for (auto _ : state) {
        const double seconds = StartToFirstFrameInChild(path);
        if (seconds < 0) {
            state.SkipWithError("no display, or the editor did not start");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_StartToFirstFrame4GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The real program, started on the big file; its window has shown once xdotool finds it.
pid_t StartEditor() {
    std::string program = NIMBREL_PROGRAM, file = TheFixture().bigFile;
    char* argv[] = {program.data(), file.data(), nullptr};
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid > 0 && std::system("timeout 10 xdotool search --sync --onlyvisible --name '^Nimbrel$' >/dev/null") != 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

void StopEditor(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// User plus system time of a process, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    // Fields after the name: state is field 3; utime and stime are fields 14 and 15.
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double ResidentMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

void BM_IdleCpuOver10s(benchmark::State& state) {
    for (auto _ : state) {
        const pid_t pid = StartEditor();
        if (pid < 0) {
            state.SkipWithError("no display, or the editor did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));  // start-up settles
        const double before = CpuSeconds(pid);
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double used = CpuSeconds(pid) - before;
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        state.counters["cpu_percent_of_a_core"] = 100.0 * used / wall;
        state.counters["resident_MB"] = ResidentMegabytes(pid);
        StopEditor(pid);
        state.SetIterationTime(wall);
    }
}
BENCHMARK(BM_IdleCpuOver10s)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_ResidentMemoryAfterStart(benchmark::State& state) {
    for (auto _ : state) {
        const pid_t pid = StartEditor();
        if (pid < 0) {
            state.SkipWithError("no display, or the editor did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.counters["resident_MB"] = ResidentMegabytes(pid);
        StopEditor(pid);
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_ResidentMemoryAfterStart)->UseManualTime()->Iterations(3);

}  // namespace
