// The writer of the standard-input document, on a real standard output: a child process whose
// standard output is a pipe that this test reads slowly, or leaves. The child writes with SIGPIPE
// as a shell leaves it, so a reader that goes away must fail the write, not end the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/stdout_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using wqz_nimbrel::StdoutWriter;

// Far more than a pipe holds.
const std::vector<uint8_t>& Document() {
    static const std::vector<uint8_t> bytes = nimbrel_test::randomBytes(4 << 20, 11);
    return bytes;
}

// How the child writes: when a tab closes (a thread of its own, started at once) or at the end
// of the editor (piece by piece before WriteNow returns); on a pipe left blocking or made
// non-blocking by the parent that handed it over.
struct HowWritten {
    bool atExit = false;
    bool nonBlocking = false;
};

// A child that hands the document to its writer, says "started" on a side pipe, then waits for
// the end. Exit code 0 when the end was the expected one.
class WriterChild {
public:
    explicit WriterChild(StdoutWriter::State expected, HowWritten how = {}) {
        int out[2], side[2];
        if (pipe(out) != 0 || pipe(side) != 0) return;
        pid = fork();
        if (pid == 0) {
            signal(SIGPIPE, SIG_DFL);
            dup2(out[1], STDOUT_FILENO);
            if (how.nonBlocking) fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
            close(out[0]);
            close(out[1]);
            close(side[0]);
            bool asExpected = false;
            {
                StdoutWriter writer;
                if (how.atExit) {
                    if (write(side[1], "s", 1) != 1) _exit(8);
                    const std::vector<uint8_t>& bytes = Document();
                    writer.WriteNow(bytes.size(), [&bytes](uint64_t offset, uint8_t* out, size_t count) {
                        std::memcpy(out, bytes.data() + offset, count);
                        return true;
                    });
                } else {
                    writer.Start(Document());
                    if (write(side[1], "s", 1) != 1) _exit(8);
                }
                asExpected = writer.Wait() == expected &&
                             (expected != StdoutWriter::State::Failed ||
                              (writer.Error() == "its reader went away" && writer.TakeBytes() == Document()));
            }
            _exit(asExpected ? 0 : 1);
        }
        close(out[1]);
        close(side[1]);
        output = out[0];
        started = side[0];
    }
    ~WriterChild() {
        if (output >= 0) close(output);
        if (started >= 0) close(started);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // True when the child said it started within the hang guard.
    bool Started() {
        pollfd p{started, POLLIN, 0};
        char c = 0;
        return poll(&p, 1, 10000) == 1 && read(started, &c, 1) == 1;
    }
    // Reads at most limit bytes of its standard output (to its end when there are fewer).
    std::vector<uint8_t> Read(size_t limit) {
        std::vector<uint8_t> got;
        std::vector<uint8_t> buffer(1 << 16);
        while (got.size() < limit) {
            const ssize_t n = read(output, buffer.data(), std::min(buffer.size(), limit - got.size()));
            if (n <= 0) break;
            got.insert(got.end(), buffer.begin(), buffer.begin() + n);
        }
        return got;
    }
    void StopReading() {
        close(output);
        output = -1;
    }
    int ExitCode() {
        int status = 0;
        const pid_t done = waitpid(pid, &status, 0);
        pid = -1;
        return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    }

private:
    pid_t pid = -1;
    int output = -1;
    int started = -1;
};

TEST(StdoutWriter, StartsWithoutWaitingForTheReaderAndHandsOverEveryByte) {
    WriterChild child(StdoutWriter::State::Written);
    // Nothing has been read yet.
    ASSERT_TRUE(child.Started()) << "the start waited for the reader";
    EXPECT_TRUE(child.Read(Document().size() + 1) == Document());
    EXPECT_EQ(child.ExitCode(), 0);
}

// A parent that made the pipe non-blocking (as event-loop programs do) and reads only seconds
// later still gets every byte, from a closing tab and from the end of the editor.
TEST(StdoutWriter, ANonBlockingPipeWhoseReaderComesLateGetsEveryByte) {
    for (const bool atExit : {false, true}) {
        WriterChild child(StdoutWriter::State::Written, {atExit, true});
        ASSERT_TRUE(child.Started());
        std::this_thread::sleep_for(std::chrono::seconds(2));
        EXPECT_TRUE(child.Read(Document().size() + 1) == Document()) << (atExit ? "at exit" : "at a tab's close");
        EXPECT_EQ(child.ExitCode(), 0) << (atExit ? "at exit" : "at a tab's close");
    }
}

TEST(StdoutWriter, AReaderThatGoesAwayFailsTheWriteAndTheBytesComeBack) {
    for (const bool nonBlocking : {false, true}) {
        WriterChild child(StdoutWriter::State::Failed, {false, nonBlocking});
        ASSERT_TRUE(child.Started());
        EXPECT_EQ(child.Read(100000).size(), 100000u);
        child.StopReading();
        EXPECT_EQ(child.ExitCode(), 0) << "1: another end; 113: SIGPIPE ended the process";
    }
}

}  // namespace
