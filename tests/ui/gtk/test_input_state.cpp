#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/framework/event_handler.h"
#include "ui/window/input_state.h"
#include "ui/gtk/window.h"

using namespace wqz_nimbrel;

namespace {

// Records every call as a line of text; answers `handled` to all of them.
class RecordingHandler : public IEventHandler {
public:
    bool handled = false;
    std::vector<std::string> calls;

    bool HandleMouseDown(int x, int y, int b) override { return Add("down " + Pos(x, y) + " b" + std::to_string(b)); }
    bool HandleMouseUp(int x, int y, int b) override { return Add("up " + Pos(x, y) + " b" + std::to_string(b)); }
    bool HandleMouseMove(int x, int y) override { return Add("move " + Pos(x, y)); }
    bool HandleMouseScroll(int x, int y, float d, bool) override { return Add("wheel " + Pos(x, y) + " " + Num(d)); }
    bool HandleMouseHScroll(int x, int y, float d) override { return Add("hwheel " + Pos(x, y) + " " + Num(d)); }
    bool HandleKeyDown(InputKey k) override { return Add("keydown " + std::to_string(int(k))); }
    bool HandleKeyUp(InputKey k) override { return Add("keyup " + std::to_string(int(k))); }
    bool HandleInputChar(wchar_t c) override { return Add("char " + std::to_string(int(c))); }

    // The calls after the pointer move that every frame begins with.
    std::vector<std::string> Events() const { return {calls.begin() + 1, calls.end()}; }

private:
    bool Add(std::string s) {
        calls.push_back(std::move(s));
        return handled;
    }
    static std::string Pos(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
    static std::string Num(float f) { return std::to_string(int(f * 10)); }
};

std::vector<std::string> Frame(InputState& input, bool handled = false) {
    input.BeginFrame();
    RecordingHandler h;
    h.handled = handled;
    input.Dispatch(h);
    return h.Events();
}

}  // namespace

TEST(InputState, EveryCharacterOfAFrameArrivesInOrder) {
    InputState input;
    // Fast typing between two frames, with a character outside the first plane.
    const std::wstring typed = L"ab\u00e9\u4e2d\U0001F600z";
    for (wchar_t c : typed) input.Char(c);
    input.BeginFrame();
    EXPECT_EQ(input.Snapshot().inputChars, typed);
    EXPECT_EQ(input.Snapshot().lastInputChar, L'z');

    RecordingHandler h;
    input.Dispatch(h);
    std::vector<std::string> expected;
    for (wchar_t c : typed) expected.push_back("char " + std::to_string(int(c)));
    EXPECT_EQ(h.Events(), expected);

    // Nothing carries over into the next frame; consuming clears the frame's characters.
    EXPECT_TRUE(Frame(input).empty());
    input.Char(L'q');
    input.BeginFrame();
    input.ConsumeInputChars();
    EXPECT_EQ(input.Snapshot().lastInputChar, 0);
    EXPECT_TRUE(input.Snapshot().inputChars.empty());
}

TEST(InputState, KeysOfAFrame) {
    InputState input;
    // Pressed and released between two frames: both reported, not held.
    input.KeyDown(InputKey::A);
    input.KeyUp(InputKey::A);
    input.KeyDown(InputKey::Down);
    EXPECT_EQ(Frame(input), (std::vector<std::string>{"keydown 4", "keydown 100", "keyup 100"}));
    EXPECT_FALSE(input.Snapshot().keysDown[int(InputKey::A)]);
    EXPECT_TRUE(input.Snapshot().keysDown[int(InputKey::Down)]);
    // A held key is reported pressed only in the frame it went down.
    EXPECT_TRUE(Frame(input).empty());
    EXPECT_TRUE(input.Snapshot().keysDown[int(InputKey::Down)]);
    input.KeyUp(InputKey::Down);
    EXPECT_EQ(Frame(input), (std::vector<std::string>{"keyup 4"}));
    // Codes outside the snapshot are ignored, not written past it.
    input.KeyDown(static_cast<InputKey>(300));
    input.KeyDown(InputKey::None);
    EXPECT_TRUE(Frame(input).empty());
}

TEST(InputState, ModifiersFollowEventsAndFocusLossReleasesEverything) {
    InputState input;
    input.SetModifiers(false, false, false);
    input.KeyDown(InputKey::Shift);  // the event's state does not yet include its own key
    input.KeyDown(InputKey::Ctrl);
    input.KeyDown(InputKey::C);
    input.MouseButton(0, true, 5, 6);
    Frame(input);
    EXPECT_TRUE(input.Snapshot().shiftDown);
    EXPECT_TRUE(input.Snapshot().ctrlDown);

    // The window loses the focus with all of them held: their releases would never arrive.
    input.FocusLost();
    EXPECT_EQ(Frame(input), (std::vector<std::string>{"up 5,6 b0", "keyup 10", "keyup 11", "keyup 102"}));
    const InputSnapshot& s = input.Snapshot();
    EXPECT_FALSE(s.shiftDown || s.ctrlDown || s.altDown);
    EXPECT_FALSE(s.keysDown[int(InputKey::C)] || s.keysDown[int(InputKey::Shift)]);
    EXPECT_FALSE(s.mouseButtonsDown[0]);

    // The state of a later event is believed over the tracked keys.
    input.SetModifiers(false, true, true);
    EXPECT_TRUE(input.Snapshot().ctrlDown && input.Snapshot().altDown);
}

TEST(InputState, ClicksKeepTheirOwnPositionAndWheelNotchesAddUp) {
    InputState input;
    input.MouseMove(1, 1);
    input.MouseButton(0, true, 10, 20);
    input.MouseMove(50, 60);  // the pointer moves on before the frame
    input.MouseButton(0, false, 55, 65);
    input.MouseButton(1, true, 70, 80);
    for (int i = 0; i < 3; ++i) input.Scroll(0, 1);
    input.Scroll(-0.5f, 0);
    EXPECT_TRUE(input.BeginFrame());  // buttons and the wheel want a repaint
    RecordingHandler h;
    input.Dispatch(h);
    EXPECT_EQ(h.calls, (std::vector<std::string>{"move 70,80", "down 10,20 b0", "up 55,65 b0", "down 70,80 b1",
                                                 "wheel 70,80 30", "hwheel 70,80 -5"}));
    EXPECT_FLOAT_EQ(input.Snapshot().scrollDeltaY, 3.0f);
    EXPECT_TRUE(input.Snapshot().mouseButtonsDown[1]);

    // The next frame starts clean but keeps what is held and where the pointer is.
    EXPECT_FALSE(input.BeginFrame());
    EXPECT_EQ(input.Snapshot().scrollDeltaY, 0.0f);
    EXPECT_FALSE(input.Snapshot().mouseButtonsPressed[1]);
    EXPECT_TRUE(input.Snapshot().mouseButtonsDown[1]);
    EXPECT_EQ(input.Snapshot().mouseX, 70);
    input.MouseButton(7, true, 1, 1);  // a button the snapshot has no slot for
    EXPECT_FALSE(input.BeginFrame());
}

TEST(InputState, DispatchReportsWhetherAnythingWasHandled) {
    InputState input;
    input.BeginFrame();
    RecordingHandler none;
    EXPECT_FALSE(input.Dispatch(none));
    RecordingHandler all;
    all.handled = true;
    EXPECT_TRUE(input.Dispatch(all));  // the pointer move alone, as every frame
}

TEST(Scaling, DevicePixelsToContentUnits) {
    // 144 DPI (1.5) with a user scale of 1.25.
    const double scale = 1.5 * 1.25;
    EXPECT_EQ(NativeToContentSize(900, scale), 480);
    EXPECT_EQ(NativeToContentPos(100, scale), 53);
    EXPECT_EQ(NativeToContentSize(901, scale), 481);
    EXPECT_EQ(ContentToNativeSize(480, scale), 900);
    EXPECT_EQ(NativeToContentPos(-1, 2.0), -1);
    // Exact multiples stay exact at scales that are not powers of two.
    for (int units = 1; units < 2000; ++units) {
        for (double s : {1.1, 1.2, 1.25, 1.5, 1.75, 3.0}) {
            const int px = ContentToNativeSize(units, s);
            ASSERT_GE(NativeToContentSize(px, s), units - 1);
            if (std::abs(px - units * s) < 1e-9) {
                ASSERT_EQ(NativeToContentSize(px, s), units) << units << " " << s;
            }
        }
    }
}

TEST(Window, ClosedWindowAnswersSafely) {
    Window w;
    EXPECT_FALSE(w.IsOpen());
    EXPECT_EQ(w.GetHandle(), nullptr);
    EXPECT_EQ(w.GetHDC(), nullptr);
    EXPECT_EQ(w.GetContentWidth(), 0);
    EXPECT_FLOAT_EQ(w.GetScaleFactor(), 1.0f);
    EXPECT_FALSE(w.IsKeyDown(static_cast<InputKey>(300)));
    EXPECT_FALSE(w.IsMouseButtonDown(static_cast<MouseButton>(3)));
    w.SetContentScale(0.0f);
    w.SetContentScale(-2.0f);
    EXPECT_FLOAT_EQ(w.GetContentScale(), 1.0f);
    w.SetNeedsRepaint(false);
    w.SetContentScale(1.5f);
    EXPECT_TRUE(w.NeedsRepaint());
    // Nothing is dispatched while the window is not open.
    RecordingHandler h;
    w.eventHandler = &h;
    w.GetInputState().KeyDown(InputKey::A);
    w.ProcessEvents();
    EXPECT_TRUE(h.calls.empty());
    w.Refresh();
    w.SetSize(10, 10);
    w.Activate();
    EXPECT_FALSE(w.WaitForEvents(0.01));
}
