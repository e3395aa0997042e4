// The deadline of the shut-down's waiting steps: a step that never ends is cut short with the
// exit code it was given and one line naming that step; steps that end in time leave the
// process to end as it would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/shell/shutdown_deadline.h"
#include "tests/support/in_child.h"
#include "tests/support/temp_dir.h"

namespace {

using wqz_nimbrel::ShutdownDeadline;
using namespace std::chrono_literals;

TEST(ShutdownDeadline, EndsAStuckShutDownWithItsCodeAndOneLineAndLetsAFinishedOneGoOn) {
    nimbrel_test::TempDir dir;
    for (const int code : {0, 1}) {
        SCOPED_TRACE(code);
        const std::string log = dir.file("stderr" + std::to_string(code));
        EXPECT_EQ(nimbrel_test::inChild([&] {
                      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                      if (fd < 0 || dup2(fd, STDERR_FILENO) != STDERR_FILENO) return 9;
                      ShutdownDeadline deadline(100ms, code);
                      deadline.Waiting("the first step");
                      deadline.Waiting("the plug-in command \"Sort\"");
                      std::this_thread::sleep_for(60s);  // a plug-in that never lets go
                      return 5;
                  }),
                  code);
        const auto bytes = nimbrel_test::readFile(log);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
                  "[Nimbrel] The shut-down waited 100 ms for the plug-in command \"Sort\"; the process ends without "
                  "it\n");
    }
    EXPECT_EQ(nimbrel_test::inChild([] {
                  { ShutdownDeadline deadline(10s); }
                  return 7;
              }),
              7);
}

}  // namespace
