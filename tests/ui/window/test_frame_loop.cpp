#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/window/fake_backend.h"
#include "ui/window/frame_loop.h"

using namespace wqz_nimbrel;
using wqz_nimbrel::testing::FakeBackend;

TEST(FrameLoop, WaitRule) {
    struct Case {
        bool repaintRequested;
        double maxWait;
        int ms;
    };
    const Case cases[] = {
        {false, -1.0, 100}, {false, 0.0, 100},   {false, 0.016, 16},  {false, 0.0169, 16},
        {false, 0.25, 250}, {false, 0.0005, 1},  {false, 1e-12, 1},   {true, -1.0, 16},
        {true, 0.25, 16},   {true, 0.0005, 16},
    };
    for (const auto& c : cases) EXPECT_EQ(FrameWaitMs(c.repaintRequested, c.maxWait), c.ms) << c.maxWait;
}

TEST(FrameLoop, RepaintRequestGivesTwoRefreshesThenIdles) {
    FakeBackend b;
    b.loop.SetNeedsRepaint(false);
    std::vector<bool> flags;
    int frame = 0;
    b.loop.Run([&](bool& repaint) {
        flags.push_back(repaint);
        if (++frame == 2) b.loop.RequestRepaint();
        if (frame == 4) b.loop.Quit();
    });
    // Frame 2 asks for a repaint: a refresh after it and a 16 ms wait; frame 3 runs with the
    // flag set and refreshes once more; then the loop goes back to its idle wait.
    EXPECT_EQ(flags, (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(b.log, (std::vector<std::string>{"drain", "wait 100", "drain", "refresh", "wait 16", "drain", "refresh",
                                               "wait 100", "drain"}));
}

TEST(FrameLoop, FirstFrameRendersAndAnimationCadenceWaits16) {
    FakeBackend b;
    b.loop.SetMaxWaitInterval(0.016);
    int frames = 0;
    b.loop.Run([&](bool& repaint) {
        if (frames == 0) {
            EXPECT_TRUE(repaint);
        }
        if (++frames == 2) b.loop.Quit();
    });
    EXPECT_EQ(b.log, (std::vector<std::string>{"drain", "refresh", "wait 16", "drain"}));
}

TEST(FrameLoop, EndsCleanlyOnQuitAndClose) {
    {  // Quit before the loop starts: no frame at all.
        FakeBackend b;
        b.loop.Quit();
        int frames = 0;
        EXPECT_EQ(b.loop.Run([&](bool&) { ++frames; }), 0);
        EXPECT_EQ(frames, 0);
        EXPECT_FALSE(b.loop.IsRunning());
        // The request is used up: a later loop runs.
        b.loop.Run([&](bool&) {
            ++frames;
            b.loop.Quit();
        });
        EXPECT_EQ(frames, 1);
    }
    {  // Quit while draining (a command run by an event): no further frame.
        FakeBackend b;
        b.events.push_back([] {});
        b.events.push_back([&] { b.loop.Quit(); });
        int frames = 0;
        b.loop.Run([&](bool&) { ++frames; });
        EXPECT_EQ(frames, 1);
    }
    {  // Quit inside a frame: the loop ends right after it, without waiting.
        FakeBackend b;
        b.loop.Run([&](bool&) { b.loop.Quit(); });
        EXPECT_EQ(b.log, (std::vector<std::string>{"drain"}));
    }
    {  // An accepted close ends the loop before that pass's frame.
        FakeBackend b;
        b.events.push_back([] {});
        b.events.push_back([&] { b.closeRequested = true; });
        int frames = 0;
        b.loop.Run([&](bool&) { ++frames; });
        EXPECT_EQ(frames, 1);
        EXPECT_FALSE(b.loop.IsRunning());
    }
}
