/*
 * Checks ReadAllInput on a non-blocking pipe fed by a writer thread, on a pseudo-terminal and on a
 * write-only descriptor.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "app/cli/stdin_reader.h"
#include "tests/app/program_runner.h"

using namespace wqz_nimbrel;

TEST(StdinReader, ReadsAPipeToItsEnd) {
    // The sizes run from empty to several megabytes, written in 5000-byte pieces, so the larger
    // ones cannot fit in the pipe at once and the reader must wait for the writer.
    for (size_t size : {size_t(0), size_t(3), size_t(1 << 16), size_t(3 << 20) + 7}) {
        const std::vector<uint8_t> data = nimbrel_test::randomBytes(size, 7);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // Non-blocking, as a caller's shell may leave it: the reader waits instead of failing.
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        std::thread writer([&] {
            size_t done = 0;
            while (done < data.size()) {
                const ssize_t n = write(fds[1], data.data() + done, std::min<size_t>(data.size() - done, 5000));
                if (n <= 0) break;
                done += size_t(n);
            }
            close(fds[1]);
        });
        // got starts non-empty, so the comparison shows that the read replaces its contents rather
        // than appending to them.
        std::vector<uint8_t> got{1, 2};
        EXPECT_EQ(ReadAllInput(fds[0], got), StdinReadResult::Read);
        writer.join();
        close(fds[0]);
        EXPECT_EQ(got, data) << size;
    }
}

TEST(StdinReader, RefusesATerminalAndReportsFailure) {
    {
        nimbrel_test::PseudoTerminal pty;
        ASSERT_GE(pty.terminal(), 0);
        std::vector<uint8_t> got;
        EXPECT_EQ(ReadAllInput(pty.terminal(), got), StdinReadResult::Terminal);
    }
    std::vector<uint8_t> got{1};

    const int writeOnly = open("/dev/null", O_WRONLY);
    // A descriptor that cannot be read gives Failed and leaves got empty.
    EXPECT_EQ(ReadAllInput(writeOnly, got), StdinReadResult::Failed);
    EXPECT_TRUE(got.empty());
    close(writeOnly);
}
