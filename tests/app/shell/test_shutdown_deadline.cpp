// The deadline of the shut-down's waiting steps: a step that never ends is cut short with exit
// code 0; steps that end in time leave the process to end as it would.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/shell/shutdown_deadline.h"
#include "tests/support/in_child.h"

namespace {

using wqz_nimbrel::ShutdownDeadline;
using namespace std::chrono_literals;

TEST(ShutdownDeadline, EndsAStuckShutDownWithZeroAndLetsAFinishedOneGoOn) {
    EXPECT_EQ(nimbrel_test::inChild([] {
                  ShutdownDeadline deadline(100ms);
                  std::this_thread::sleep_for(60s);  // a plug-in that never lets go
                  return 5;
              }),
              0);
    EXPECT_EQ(nimbrel_test::inChild([] {
                  { ShutdownDeadline deadline(10s); }
                  return 7;
              }),
              7);
}

}  // namespace
