// A small program for the controls' window tests: it opens a real window and hosts one control
// (argv[1]: "tabs", "edit" or "list") the way the application hosts it, on the real frame loop
// and the Cairo renderer. It prints what the control reports, one flushed line each, and answers
// commands given one per line on standard input.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/text_convert.h"
#include "tests/support/gtk_probe_app.h"
#include "tests/support/gtk_probe_io.h"
#include "ui/controls/edit.h"
#include "ui/controls/list_view.h"
#include "ui/controls/tab_bar.h"
#include "ui/framework/focus_manager.h"
#include "ui/framework/input_key.h"
#include "ui/framework/mouse_manager.h"
#include "ui/framework/mouse_target.h"
#include "ui/window/accelerator.h"

using namespace wqz_nimbrel;
using probe::Say;

namespace {

// Mouse routing for an edit field, as its owners do it: presses inside, moves and releases while
// a selection runs.
class EditMouse : public IMouseTarget {
public:
    // Keeps a non-owning pointer to the edit. HarnessApp declares editMouse after edit, so the
    // adapter is destroyed first and never outlives the field.
    explicit EditMouse(Edit* edit) : edit(edit) {}
    // While a drag runs, the hit test also reports true outside the field. Moves and the release
    // past its edge then still reach the edit, so the selection can finish there.
    bool MouseHitTest(int x, int y) const override { return edit->HitTest(x, y) || edit->IsDragging(); }
    bool CanReceiveMouse() const override { return true; }
    // No parent control is named here. ListMouse names its area and hit-tests against that area's
    // 0-based size instead.
    Control* GetMouseParentControl() const override { return nullptr; }
    bool OnMouseDown(int x, int y, int b) override { return edit->OnMouseDown(x, y, b); }
    bool OnMouseUp(int x, int y, int b) override { return edit->OnMouseUp(x, y, b); }
    bool OnMouseMove(int x, int y) override { return edit->OnMouseMove(x, y); }

private:
    Edit* edit;
};

// The list's owner: rows on the left, the scroll bar in the right-hand column.
class ListMouse : public IMouseTarget {
public:
    // barX is where the scroll bar column starts, in the area's coordinates. The harness passes
    // kWidth - 12, which is 588.
    ListMouse(ListView* list, Control* area, int barX) : list(list), area(area), barX(barX) {}
    bool MouseHitTest(int x, int y) const override {
        // Covers the whole area rectangle, so every point in the 600 x 300 list area reaches this
        // target.
        return x >= 0 && y >= 0 && x < int(area->GetWidth()) && y < int(area->GetHeight());
    }
    bool CanReceiveMouse() const override { return true; }
    Control* GetMouseParentControl() const override { return area; }
    bool OnMouseDown(int x, int y, int b) override {
        // Presses at or right of barX go to the scroll bar whatever the button. Presses on the
        // rows count only for button 0.
        if (x >= barX) return list->ScrollbarOnMouseDown(x, y, b);
        return b == 0 && list->OnMouseDown(x, y, area->GetHeight());
    }
    bool OnMouseMove(int x, int y) override {
        // Once a scroll bar drag has started, moves go to the bar even when the pointer is over
        // the rows.
        if (list->scrollbar->IsDragging()) return list->ScrollbarOnMouseMove(x, y);
        return list->OnMouseMove(x, y, area->GetHeight());
    }
    bool OnMouseUp(int x, int y, int b) override {
        // The release ends a scroll bar drag wherever it happens, before any row handling.
        if (list->scrollbar->IsDragging()) return list->ScrollbarOnMouseUp(x, y, b);
        return b == 0 && list->OnMouseUp(x, y);
    }
    // A notch moves three rows; turning the wheel away from the user scrolls up.
    bool OnMouseScroll(float delta, bool precise) override {
        // With itemHeight 24, one notch is 3 * 24 = 72 units, and two notches are 144.
        return list->OnScroll(-delta * 3.0f * float(list->itemHeight), precise);
    }

private:
    ListView* list;
    Control* area;
    int barX;
};

// Window size in content units, also used to size the list area and place its scroll bar.
constexpr int kWidth = 600;
constexpr int kHeight = 300;
// At 24 units a row, the content is 24,000,000 units high. The largest scroll position is
// 24,000,000 - 300 = 23,999,700.
constexpr int kRows = 1000000;

class HarnessApp : public probe::ProbeApp {
public:
    explicit HarnessApp(std::string kind) : ProbeApp("Nimbrel Controls", kWidth, kHeight), kind(std::move(kind)) {}

protected:
    bool OnProbeStart(Window& window) override;
    void OnProbeInput(Window& window) override;
    void OnProbePaint() override;
    bool OnCommand(const std::string& name, const std::string& arg) override;

private:
    // Chooses what OnProbeStart builds. Anything other than "tabs" or "edit" gets the list.
    std::string kind;
    // Points at the app's root control. It is set at the start of OnProbeStart and is null before
    // that.
    Control* root = nullptr;
    std::unique_ptr<Control> area;
    // Kept as a member because its address is handed to SetAcceleratorTable.
    AcceleratorTable accelerators;
    // Only the controls for the chosen kind are created; the rest stay null. OnProbePaint and
    // OnCommand test for that. Each mouse adapter is declared after its control.
    std::unique_ptr<TabBar> tabBar;
    std::unique_ptr<Edit> edit;
    std::unique_ptr<EditMouse> editMouse;
    std::unique_ptr<ListView> list;
    std::unique_ptr<ListMouse> listMouse;
};

bool HarnessApp::OnProbeStart(Window& window) {
    root = &Root();
    root->SetFontSize(13);
    window.eventHandler = root;
    // The clipboard shortcuts are the application's accelerators: taken at the key press, with
    // that press's modifiers, and turned into the focus manager's commands.
    accelerators = [this](const AcceleratorKey& key) {
        // Only Ctrl with neither Shift nor Alt is taken. Any other combination returns false and
        // goes on as a normal key.
        if (!key.ctrl || key.shift || key.alt) return false;
        FocusManager* focus = root->GetFocusManager();
        bool done = false;
        if (key.key == InputKey::C) done = focus->RouteCopy();
        else if (key.key == InputKey::V) done = focus->RoutePaste();
        else if (key.key == InputKey::A) done = focus->RouteSelectAll();
        else return false;
        // For C, V and A the key counts as handled whether or not the focus manager acted. A
        // repaint is asked for only when it did act.
        if (done) RequestRepaint();
        return true;
    };
    SetAcceleratorTable(&accelerators);
    window.onCloseRequest = [] { return true; };
    // Shared by the tab bar and the list, whose slides and glides the "animating" command reports.
    AnimationManager* anim = &GetAnimationManager();

    if (kind == "tabs") {
        // A parentless tab bar is made only to read the bar's height, so the area is exactly one
        // bar high.
        TabBar probe(nullptr, nullptr);
        area = std::make_unique<Control>(root, 0, 0, kWidth, int(probe.GetHeight()));
        tabBar = std::make_unique<TabBar>(area.get(), anim);
        tabBar->style.activeTabBgColor = 0xFF00C000;    // green
        tabBar->style.inactiveTabBgColor = 0xFFC00000;  // blue
        tabBar->style.hoverTabBgColor = 0xFF0000C0;     // red
        for (const wchar_t* title : {L"tab-A", L"tab-B", L"tab-C", L"tab-D"}) tabBar->AddTab(nullptr, title);
        tabBar->SetActiveTab(0);
        // The callbacks apply the change through SetActiveTab or CloseTab and then print it. A
        // drag that only reorders tabs prints MOVED and no SELECTED.
        tabBar->onTabSelected = [this](int i) {
            tabBar->SetActiveTab(i);
            Say("SELECTED %d", i);
        };
        tabBar->onTabClose = [this](int i) {
            tabBar->CloseTab(i);
            Say("CLOSED %d", i);
        };
        tabBar->onTabMoved = [](int from, int to) { Say("MOVED %d %d", from, to); };
        root->GetMouseManager()->RegisterTarget(tabBar.get());
    } else if (kind == "edit") {
        edit = std::make_unique<Edit>(root, 10240);
        edit->SetPlaceholder(L"Type here");
        edit->onTextChanged = [] { Say("CHANGED"); };
        edit->onSubmit = [this] { Say("SUBMIT %s", ws2sDisplay(edit->GetText()).c_str()); };
        editMouse = std::make_unique<EditMouse>(edit.get());
        // Registered and focused at once, so typed keys and the Ctrl shortcuts reach the field
        // without a click.
        root->GetFocusManager()->RegisterFocusable(edit.get());
        root->GetFocusManager()->SetFocus(edit.get());
        root->GetMouseManager()->RegisterTarget(editMouse.get());
    } else {
        area = std::make_unique<Control>(root, 0, 0, kWidth, kHeight);
        list = std::make_unique<ListView>(area.get());
        list->animationManager = anim;
        list->itemHeight = 24;
        list->SetScrollbarStyle({0xFF303030, 0xFFFFFFFF, 4});
        list->SetItemCount(kRows);
        list->onSelectionChanged = [](int i) { Say("SELECTED %d", i); };
        list->onItemActivated = [](int i) { Say("ACTIVATED %d", i); };
        // Draws the bar once before the first frame, at x 588, 10 wide, over the full 300-unit
        // height.
        list->DrawScrollbar(kWidth - 12, 0, 10, kHeight, kHeight);
        // Uses the same x as the scroll bar, so presses from 588 rightwards go to the bar.
        listMouse = std::make_unique<ListMouse>(list.get(), area.get(), kWidth - 12);
        root->GetMouseManager()->RegisterTarget(listMouse.get());
    }
    return true;
}

void HarnessApp::OnProbeInput(Window&) {
    // Called on each input round. While a drag selection runs past the field's edge, the edit
    // moves its text and a repaint follows.
    if (edit && edit->UpdateDragAutoScroll()) RequestRepaint();
}

void HarnessApp::OnProbePaint() {
    // Clears the whole window each frame, so nothing from the last frame shows through.
    root->DrawRect(0xFF202020, 0, 0, int(root->GetWidth()), int(root->GetHeight()));
    if (tabBar) {
        // Brings the scroll offset back into range before drawing, since closing tabs can shrink
        // it.
        tabBar->ClampScrollOffset();
        tabBar->Draw();
    }
    if (edit) {
        // The field spans x 20 to 320 and y 20 to 48. The GUI test's drag at y 34 falls inside it.
        edit->Draw(20, 20, 300, 28, 0xFF3C3C3C, 0xFFFFFFFF, 0xFF8A8A8A, 0xFFFFFFFF, 0xFF7A4A26, L"Menlo", 13, 4);
    }
    if (list) {
        const int64_t pos = list->GetScrollPos();
        const int height = int(area->GetHeight());
        // The first slot starts above the top by the part of a row already scrolled past. At pos
        // 100, y starts at -4 and the row shown is 100 / 24 = 4, whose top is 96 - 100 = -4.
        for (int y = -int(pos % list->itemHeight); y < height; y += int(list->itemHeight)) {
            // Negative y is looked up at pos itself, which keeps the query inside the content.
            int item = list->GetItemAtY(pos + (y < 0 ? 0 : y));
            // A negative index means there are no more rows, which ends the loop at the bottom of
            // the list.
            if (item < 0) break;
            int top = int(int64_t(list->GetItemY(size_t(item))) - pos);
            // The highlight stops at x 586, short of the scroll bar column at 588.
            if (item == list->selectedIndex) area->DrawRect(0xFF7A4A26, 0, top, kWidth - 14, int(list->itemHeight));
            area->Text(L"row " + std::to_wstring(item), 0xFFD4D4D4, 8, top + 4, L"Menlo", 13, false);
        }
        // The bar is drawn only when the rows are taller than the area.
        if (list->NeedsScrollbar(unsigned(height)))
            list->DrawScrollbar(kWidth - 12, 0, 10, unsigned(height), unsigned(height));
    }
}

// Returns false for an unknown command, or when the control it asks about is not hosted.
bool HarnessApp::OnCommand(const std::string& name, const std::string& arg) {
    if (name == "animating") {
        Say("ANIMATING %d", GetAnimationManager().HasAnimations() ? 1 : 0);
    } else if (name == "tabs" && tabBar) {
        std::string out = "TABS";
        for (int i = 0; i < tabBar->GetTabCount(); ++i) {
            // Each tab prints as title:left:width, for example "tab-B:116:116".
            out += " " + ws2sDisplay(tabBar->GetTab(i).title) + ":" + std::to_string(tabBar->GetTabLeftX(i)) + ":" +
                   std::to_string(tabBar->GetTab(i).width);
        }
        Say("%s active=%d", out.c_str(), tabBar->GetActiveTab());
    } else if (name == "text" && edit) {
        Say("TEXT %s|caret=%u", ws2sDisplay(edit->GetText()).c_str(), edit->GetCursorPosition());
    } else if (name == "charx" && edit) {
        // Where the caret stands before character N, in window content units.
        const unsigned n = unsigned(std::strtoul(arg.c_str(), nullptr, 10));
        const std::wstring prefix = edit->GetText().substr(0, n);
        // The caret x is the field's left, plus its padding, plus the prefix width, minus the
        // horizontal scroll.
        Say("CHARX %d", edit->rectX + edit->GetPadding() + root->GetTextWidth(prefix, L"Menlo", 13, false) -
                            edit->GetScrollOffset());
    } else if (name == "pos" && list) {
        Say("POS %lld max=%llu selected=%d", static_cast<long long>(list->GetScrollPos()),
            static_cast<unsigned long long>(list->scrollbar->GetMaxScrollPos()), list->selectedIndex);
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Without an argument the harness hosts the tab bar.
    HarnessApp app(argc > 1 ? argv[1] : "tabs");
    return probe::RunProbe(app, argc, argv);
}
