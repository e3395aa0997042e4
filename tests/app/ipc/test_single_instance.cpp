/*
 * Checks how DecideInstanceRole picks a role: the first call in a runtime folder makes the server,
 * and each later call hands its path to it and reports HandedOver. The flag delivered is 1 unless
 * noActivate is set, and an empty path delivers nothing.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "app/ipc/single_instance.h"
#include "tests/support/temp_dir.h"

using namespace wqz_nimbrel;

TEST(SingleInstance, FirstStartServesLaterStartsHandOver) {
    nimbrel_test::TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    IpcManager first;
    ASSERT_EQ(DecideInstanceRole(first, "/a", false), InstanceRole::FirstInstance);
    ASSERT_TRUE(first.IsServer());
    first.StartListening();
    std::vector<std::pair<std::string, int>> got;
    first.messageCallback = [&](const std::string& path, uint8_t activate) { got.emplace_back(path, activate); };

    struct Case {
        std::string path;
        bool noActivate;
        std::vector<std::pair<std::string, int>> expected;
    };
    const Case cases[] = {
        {"/x/b.bin", false, {{"/x/b.bin", 1}}},
        {"/x/c.bin", true, {{"/x/c.bin", 0}}},
        {"", false, {}},  // nothing to tell the running editor
    };
    for (const Case& c : cases) {
        got.clear();
        {
            IpcManager second;
            EXPECT_EQ(DecideInstanceRole(second, c.path, c.noActivate), InstanceRole::HandedOver);
            EXPECT_FALSE(second.IsServer());
        }
        // Twenty polls give the message time to arrive; for the empty path the list must stay
        // empty even so.
        for (int i = 0; i < 20; ++i) first.Poll();
        EXPECT_EQ(got, c.expected) << c.path;
    }
    first.Shutdown();
}
