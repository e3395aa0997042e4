// Focus and mouse routing, as a table of scenarios over mock views that log what they receive.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/framework/control.h"
#include "ui/framework/focus_manager.h"
#include "ui/framework/mouse_manager.h"

using namespace wqz_nimbrel;

namespace {

// The key's value shows up in the expectations below as "key(21)", so changing it changes those
// strings too.
constexpr InputKey kTab = static_cast<InputKey>(21);

struct Rect {
    int x, y, w, h;
    // Left and top edges are inside and right and bottom edges are outside, so x = 100 falls in B
    // ({100,0,100,100}) and not in A. A zero-sized rectangle contains no point.
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// One view that is both focusable and a mouse target; every call it gets is appended to `log`.
class MockView : public IFocusable, public IMouseTarget {
public:
    // The log is held by reference, so a view must not outlive the string it writes to; in Scene
    // the string is declared first for that reason.
    MockView(std::string name, std::string& log) : name(std::move(name)), log(log) {}

    // IFocusable
    void SetFocus(bool value) override {
        // std::to_string on a bool gives "1" or "0", so the log reads focus(1) or focus(0).
        focused = value;
        add("focus(" + std::to_string(value) + ")");
    }
    bool HasFocus() const override { return focused; }
    bool CanFocus() const override { return canFocus; }
    int GetFocusOrder() const override { return focusOrder; }
    bool HitTest(int x, int y) const override { return rect.contains(x, y); }
    // Every handler returns the result of add, which is always true, so the managers see each key,
    // char and mouse event as handled.
    bool OnKeyDown(InputKey key) override { return add("key(" + std::to_string(int(key)) + ")"); }
    bool OnKeyUp(InputKey key) override { return add("keyup(" + std::to_string(int(key)) + ")"); }
    bool OnInputChar(wchar_t c) override { return add("char(" + std::to_string(int(c)) + ")"); }
    // The && short-circuits: with copies false, nothing is logged and false is returned, which
    // RouteCopy then reports.
    bool Copy() override { return copies && add("copy"); }

    // IMouseTarget
    bool MouseHitTest(int x, int y) const override { return rect.contains(x, y); }
    bool CanReceiveMouse() const override { return canMouse; }
    bool IsModal() const override { return modal; }
    Control* GetMouseParentControl() const override { return parent; }
    int GetMouseZOrder() const override { return z; }
    bool OnMouseDown(int x, int y, int b) override { return add(pos("down", x, y, b)); }
    bool OnMouseUp(int x, int y, int b) override {
        std::string what = pos("up", x, y, b);
        // Asks the manager, during the release itself, whether this view still holds the capture;
        // the "capture is released before the target hears the release" case expects "[free]".
        if (mouse && reportCapture) what += mouse->GetCaptured() == this ? "[held]" : "[free]";
        return add(what);
    }
    bool OnMouseMove(int x, int y) override { return add(pos("move", x, y, -1)); }
    // The delta is truncated to int, so a scroll of 2.0f logs as wheel(2).
    bool OnMouseScroll(float delta, bool) override { return add("wheel(" + std::to_string(int(delta)) + ")"); }
    bool OnMouseLeave() override { return add("leave"); }

    // With the default empty rectangle a view is hit by nothing unless a case sets its rect or
    // makes it modal.
    Rect rect{0, 0, 0, 0};
    // Only A gets a parent, the area child at (5,5). The expectations show A's coordinates shifted
    // by that offset, so a press at (10,10) logs A.down(5,5,0), while B and C log screen
    // coordinates.
    Control* parent = nullptr;
    int z = 0;
    int focusOrder = 0;
    bool canFocus = true;
    bool canMouse = true;
    bool modal = false;
    bool copies = false;
    bool reportCapture = false;
    MouseManager* mouse = nullptr;

private:
    // Entries are separated by single spaces with none before the first, which is the exact form
    // the expected strings compare against.
    bool add(const std::string& what) {
        if (!log.empty()) log += ' ';
        log += name + "." + what;
        return true;
    }
    // A negative button means "no button": moves pass -1 and log as move(x,y).
    static std::string pos(const char* what, int x, int y, int b) {
        std::string s = what;
        s.append("(").append(std::to_string(x)).append(",").append(std::to_string(y));
        if (b >= 0) s.append(",").append(std::to_string(b));
        s.append(")");
        return s;
    }

    bool focused = false;
    std::string name;
    std::string& log;
};

// A root control without a window and three views: A and B side by side, C on the right.
struct Scene {
    // Members are built in declaration order: log before the views that reference it, root before
    // area and before fm and mm, which point into root.
    std::string log;
    // A root with a null parent, which by the overview comment above has no window.
    Control root{nullptr};
    Control area{&root, 5, 5, 300, 300};  // A reports coordinates relative to this child
    MockView a{"A", log}, b{"B", log}, c{"C", log};
    FocusManager& fm = *root.GetFocusManager();
    MouseManager& mm = *root.GetMouseManager();

    // A, B and C share the row y 0..99 and cover x 0..99, 100..199 and 200..299.
    Scene() {
        a.rect = {0, 0, 100, 100};
        a.parent = &area;
        b.rect = {100, 0, 100, 100};
        c.rect = {200, 0, 100, 100};
        // Lets OnMouseUp query the capture when reportCapture is set.
        for (MockView* v : {&a, &b, &c}) v->mouse = &mm;
    }
    // The constructor registers nothing; each case chooses which views to register and in what
    // order, because registration order decides ties in z-order.
    void mouseAll() {
        for (MockView* v : {&a, &b, &c}) mm.RegisterTarget(v);
    }
    void focusAll() {
        for (MockView* v : {&a, &b, &c}) fm.RegisterFocusable(v);
    }
};

struct Case {
    const char* name;
    std::function<void(Scene&)> run;
    const char* expected;
};

}  // namespace

// Each case runs on a fresh Scene, so no focus, capture, hover or log carries over between cases.
TEST(FocusMouseRouting, Scenarios) {
    const Case cases[] = {
        {"drag leaves the target and ends where it began",
         [](Scene& s) {
             s.mouseAll();
             // The left press captures A: later moves, even at (400,400) outside every rectangle,
             // go to A. Only after the release does hover move on, giving A.leave before B.move.
             s.mm.HandleMouseDown(10, 10, 0);
             s.mm.HandleMouseMove(150, 50);
             s.mm.HandleMouseMove(400, 400);
             s.mm.HandleMouseUp(400, 400, 0);
             s.mm.HandleMouseMove(150, 60);
         },
         "A.down(5,5,0) A.move(145,45) A.move(395,395) A.up(395,395,0) A.leave B.move(150,60)"},
        {"a press while the last release was lost ends the old drag first",
         [](Scene& s) {
             s.mouseAll();
             s.mm.HandleMouseDown(10, 10, 0);
             // A second left press with no release between makes A hear an up at the new point in
             // its own coordinates (115,5) before B gets the press.
             s.mm.HandleMouseDown(120, 10, 0);
         },
         "A.down(5,5,0) A.up(115,5,0) B.down(120,10,0)"},
        {"right press leaves the capture alone",
         [](Scene& s) {
             s.mouseAll();
             s.mm.HandleMouseDown(10, 10, 0);
             // A right press goes by hit-test to B without touching A's capture, so the later left
             // release still reaches A.
             s.mm.HandleMouseDown(120, 10, 1);
             s.mm.HandleMouseUp(120, 10, 1);
             s.mm.HandleMouseUp(120, 10, 0);
         },
         "A.down(5,5,0) B.down(120,10,1) B.up(120,10,1) A.up(115,5,0)"},
        {"moving from A to B: leave before move",
         [](Scene& s) {
             s.mouseAll();
             s.mm.HandleMouseMove(10, 10);
             s.mm.HandleMouseMove(110, 10);
             // (500,10) hits no view, so B hears only a leave and nothing gets a move.
             s.mm.HandleMouseMove(500, 10);
         },
         "A.move(5,5) A.leave B.move(110,10) B.leave"},
        {"the same position twice sends nothing the second time",
         [](Scene& s) {
             s.mouseAll();
             s.mm.HandleMouseMove(110, 10);
             s.mm.HandleMouseMove(110, 10);
         },
         "B.move(110,10)"},
        {"a modal target gets every press, even outside its rectangle",
         [](Scene& s) {
             // Set before registration; C is at x 200..299 yet gets the press and wheel at
             // (10,10), in unshifted coordinates since it has no parent.
             s.c.modal = true;
             s.mouseAll();
             s.mm.HandleMouseDown(10, 10, 0);
             s.mm.HandleMouseScroll(10, 10, 2.0f, false);
         },
         "C.down(10,10,0) C.wheel(2)"},
        {"equal z-orders: the later registration is on top",
         [](Scene& s) {
             s.b.rect = {0, 0, 100, 100};
             s.mm.RegisterTarget(&s.b);
             s.mm.RegisterTarget(&s.c);
             // C's rectangle is changed after registering it and is still hit, because
             // MouseHitTest reads rect at event time.
             s.c.rect = {0, 0, 100, 100};
             s.mm.HandleMouseDown(10, 10, 1);
         },
         "C.down(10,10,1)"},
        {"a higher z-order wins over registration order",
         [](Scene& s) {
             s.b.rect = s.c.rect = {0, 0, 100, 100};
             // B is registered first, but its z of 10 against C's 0 puts it on top.
             s.b.z = 10;
             s.mm.RegisterTarget(&s.b);
             s.mm.RegisterTarget(&s.c);
             s.mm.HandleMouseDown(10, 10, 1);
         },
         "B.down(10,10,1)"},
        {"a captured target that stops receiving mouse loses the capture",
         [](Scene& s) {
             s.mouseAll();
             s.mm.HandleMouseDown(110, 10, 0);
             // Switched off mid-drag: the next move goes by hit-test to C, and B hears nothing
             // more, not even a leave.
             s.b.canMouse = false;
             s.mm.HandleMouseMove(210, 10);
             s.mm.HandleMouseUp(210, 10, 0);
         },
         "B.down(110,10,0) C.move(210,10) C.up(210,10,0)"},
        {"capture is released before the target hears the release",
         [](Scene& s) {
             s.a.reportCapture = true;
             s.mouseAll();
             s.mm.HandleMouseDown(10, 10, 0);
             s.mm.HandleMouseUp(10, 10, 0);
             s.mm.HandleMouseDown(10, 10, 0);
             // Third press with no release in between: A gets a made-up release, already "[free]",
             // before the new press.
             s.mm.HandleMouseDown(10, 10, 0);
         },
         "A.down(5,5,0) A.up(5,5,0)[free] A.down(5,5,0) A.up(5,5,0)[free] A.down(5,5,0)"},
        {"unregistering the captured and hovered target forgets it",
         [](Scene& s) {
             s.mouseAll();
             s.mm.HandleMouseMove(10, 10);
             s.mm.HandleMouseDown(10, 10, 0);
             // A is removed while hovered and captured; the expected log has no A.leave, and the
             // move and release go straight to B.
             s.mm.UnregisterTarget(&s.a);
             s.mm.HandleMouseMove(110, 10);
             s.mm.HandleMouseUp(110, 10, 0);
         },
         "A.move(5,5) A.down(5,5,0) B.move(110,10) B.up(110,10,0)"},
        {"a left press focuses the clicked view, other buttons and empty space do not",
         [](Scene& s) {
             s.mouseAll();
             s.focusAll();
             s.mm.HandleMouseDown(110, 10, 0);
             s.mm.HandleMouseUp(110, 10, 0);
             // A right press on C and a left press on empty space both leave B focused, so the Tab
             // key still reaches B.
             s.mm.HandleMouseDown(210, 10, 1);
             s.mm.HandleMouseDown(500, 500, 0);
             s.fm.RouteKeyDown(kTab);
         },
         "B.focus(1) B.down(110,10,0) B.up(110,10,0) C.down(210,10,1) B.key(21)"},
        {"Tab from the last view goes to the first that can focus",
         [](Scene& s) {
             s.a.canFocus = false;
             s.a.focusOrder = 0;
             s.b.focusOrder = 1;
             s.c.focusOrder = 2;
             s.fm.RegisterFocusable(&s.c);
             s.fm.RegisterFocusable(&s.b);
             // Registered in reverse, yet Tab from C (order 2) wraps past A, which cannot focus,
             // to B (order 1): focus order, not registration, decides.
             s.fm.RegisterFocusable(&s.a);
             s.fm.SetFocus(&s.c);
             s.fm.FocusNext();
         },
         "C.focus(1) C.focus(0) B.focus(1)"},
        {"Shift+Tab from the first view goes to the last",
         [](Scene& s) {
             s.focusAll();
             s.fm.SetFocus(&s.a);
             s.fm.FocusPrevious();
             // With every focus order at 0, the expected path A, C, B is the registration order A,
             // B, C walked backwards with wrap-around.
             s.fm.FocusPrevious();
         },
         "A.focus(1) A.focus(0) C.focus(1) C.focus(0) B.focus(1)"},
        {"Tab with nothing focused starts at the first view",
         [](Scene& s) {
             s.focusAll();
             // With nothing focused, the first view, A, gets the focus.
             s.fm.FocusNext();
         },
         "A.focus(1)"},
        {"a single view keeps the focus on Tab",
         [](Scene& s) {
             s.fm.RegisterFocusable(&s.a);
             s.fm.SetFocus(&s.a);
             s.fm.FocusNext();
             // With one view, neither direction logs a focus change.
             s.fm.FocusPrevious();
         },
         "A.focus(1)"},
        {"modal focus takes all input; Tab does nothing; clearing gives it back",
         [](Scene& s) {
             s.focusAll();
             s.fm.SetFocus(&s.a);
             // C gets focus(1) with no A.focus(0) logged; after ClearModalFocus, A takes keys
             // again without a fresh focus(1). char(120) is L'x'.
             s.fm.SetModalFocus(&s.c);
             s.fm.FocusNext();
             s.fm.RouteKeyDown(kTab);
             s.fm.RouteInputChar(L'x');
             s.fm.ClearModalFocus();
             s.fm.RouteKeyDown(kTab);
         },
         "A.focus(1) C.focus(1) C.key(21) C.char(120) C.focus(0) A.key(21)"},
        {"unregistering the focused view does not tell it",
         [](Scene& s) {
             s.focusAll();
             s.fm.SetFocus(&s.b);
             // No B.focus(0) is logged, the Tab key reaches no view, and FocusNext starts again
             // from A.
             s.fm.UnregisterFocusable(&s.b);
             s.fm.RouteKeyDown(kTab);
             s.fm.FocusNext();
         },
         "B.focus(1) A.focus(1)"},
        {"unregistering the modal view ends its modal focus",
         [](Scene& s) {
             s.focusAll();
             s.fm.SetFocus(&s.a);
             s.fm.SetModalFocus(&s.c);
             // C hears no focus(0); keys return to A, and FocusNext then moves from A to B.
             s.fm.UnregisterFocusable(&s.c);
             s.fm.RouteKeyDown(kTab);
             s.fm.FocusNext();
         },
         "A.focus(1) C.focus(1) A.key(21) A.focus(0) B.focus(1)"},
        {"unregistering the saved view keeps it from getting the focus back",
         [](Scene& s) {
             s.focusAll();
             s.fm.SetFocus(&s.a);
             s.fm.SetModalFocus(&s.c);
             // After clearing, neither A nor anything else gets the focus back, so the Tab key is
             // not logged.
             s.fm.UnregisterFocusable(&s.a);
             s.fm.ClearModalFocus();
             s.fm.RouteKeyDown(kTab);
         },
         "A.focus(1) C.focus(1) C.focus(0)"},
        {"copy goes to the active view only when it copies",
         [](Scene& s) {
             s.focusAll();
             s.fm.SetFocus(&s.a);
             EXPECT_FALSE(s.fm.RouteCopy());
             s.b.copies = true;
             s.fm.SetFocus(&s.b);
             EXPECT_TRUE(s.fm.RouteCopy());
             // B logs no paste and RoutePaste reports false.
             EXPECT_FALSE(s.fm.RoutePaste());
         },
         "A.focus(1) A.focus(0) B.focus(1) B.copy"},
        {"a focus change to a view that cannot focus leaves nothing focused",
         [](Scene& s) {
             s.focusAll();
             s.fm.SetFocus(&s.a);
             s.b.canFocus = false;
             // A loses the focus and B, which cannot focus, gets none, leaving GetFocused null.
             s.fm.SetFocus(&s.b);
             EXPECT_EQ(s.fm.GetFocused(), nullptr);
         },
         "A.focus(1) A.focus(0)"},
    };
    for (const Case& c : cases) {
        Scene scene;
        c.run(scene);
        // The case name is streamed with a failure so the failing scenario can be found.
        EXPECT_EQ(scene.log, c.expected) << c.name;
    }
}

TEST(FocusMouseRouting, EmptyManagersAndNulls) {
    Control root(nullptr);
    FocusManager& fm = *root.GetFocusManager();
    MouseManager& mm = *root.GetMouseManager();
    // Null registrations leave both lists empty, and every root handler reports false when nothing
    // is registered.
    fm.RegisterFocusable(nullptr);
    mm.RegisterTarget(nullptr);
    EXPECT_TRUE(fm.GetFocusables().empty());
    EXPECT_TRUE(mm.GetTargets().empty());
    EXPECT_FALSE(root.HandleKeyDown(kTab));
    EXPECT_FALSE(root.HandleInputChar(L'a'));
    EXPECT_FALSE(root.HandleMouseDown(1, 1, 0));
    EXPECT_FALSE(root.HandleMouseUp(1, 1, 0));
    EXPECT_FALSE(root.HandleMouseMove(1, 1));
    EXPECT_FALSE(root.HandleMouseScroll(1, 1, 1.0f, false));
    EXPECT_FALSE(fm.RouteCopy() || fm.RoutePaste() || fm.RouteSelectAll());
    fm.FocusNext();
    fm.FocusPrevious();
    fm.ClearModalFocus();
    EXPECT_EQ(fm.GetActiveFocus(), nullptr);
}

TEST(FocusMouseRouting, ChildControlReachesTheRootManagers) {
    Control root(nullptr);
    Control child(&root, 10, 10, 50, 50);
    Control grandchild(&child, 1, 1, 5, 5);
    // All controls share the root's managers, so a view registered through the grandchild gets
    // root input; V has no parent, so the press at (2,2) logs unshifted and focuses V before the
    // Tab key.
    EXPECT_EQ(grandchild.GetFocusManager(), root.GetFocusManager());
    EXPECT_EQ(grandchild.GetMouseManager(), root.GetMouseManager());

    std::string log;
    MockView v("V", log);
    v.rect = {0, 0, 10, 10};
    grandchild.GetMouseManager()->RegisterTarget(&v);
    grandchild.GetFocusManager()->RegisterFocusable(&v);
    EXPECT_TRUE(root.HandleMouseDown(2, 2, 0));
    EXPECT_TRUE(root.HandleKeyDown(kTab));
    EXPECT_EQ(log, "V.focus(1) V.down(2,2,0) V.key(21)");
}
