// Every control drawn through the Cairo renderer at scale 1 and 2. The images go to the build
// folder (snapshots/<control>@<scale>x.png) for anyone to look at; the test checks a few pixels
// of each, so a control that draws nothing, or in the wrong place, fails here.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>

#include "core/file.h"
#include "ui/controls/button.h"
#include "ui/framework/control.h"
#include "ui/cairo/cairo_renderer.h"
#include "ui/controls/edit.h"
#include "ui/framework/input_key.h"
#include "ui/controls/list_view.h"
#include "ui/controls/panel.h"
#include "ui/controls/progress_bar.h"
#include "ui/controls/status_bar.h"
#include "ui/controls/tab_bar.h"

using namespace wqz_nimbrel;

namespace {

// The fields default to -1, so a pixel read that fails never equals a real colour.
struct Rgb {
    int r = -1, g = -1, b = -1;
    bool operator==(const Rgb&) const = default;
};

// A colour 0xAABBGGRR as the opaque pixel it should give.
Rgb Of(uint32_t colour) { return {int(colour & 0xFF), int(colour >> 8 & 0xFF), int(colour >> 16 & 0xFF)}; }

// Lets gtest print both colours when an EXPECT_EQ on Rgb fails.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// One control drawn into its own root control of `w` x `h` content units at `scale`.
class Snapshot {
public:
    // The raw renderer pointer and root's unique_ptr refer to one renderer, which root owns.
    // renderer is declared first, so it is set before root is built from it.
    Snapshot(int w, int h, float scale)
        : renderer(new CairoRenderer()), root(nullptr, std::unique_ptr<IRenderer>(renderer)) {
        ControlWindowHooks hooks;
        // The device scale is the test's parameter, so the same content is rendered at 1x and 2x.
        hooks.deviceScale = [scale] { return scale; };
        root.SetWindowHooks(std::move(hooks));
        root.SetSize(w, h);
        root.SetFontSize(13);
        // Each test asserts ok before drawing. A failed paint setup stops the test there.
        ok = root.preparePaint(nullptr);
    }
    // Pixel at content coordinates (the middle of the device pixels of that unit).
    Rgb At(int x, int y) {
        FrameImage frame = renderer->GetFrame();
        // Takes the device pixel at the middle of the content unit. At scale 2, x 20 becomes (20.5
        // * 2) = 41.
        int px = int((x + 0.5f) * frame.scale), py = int((y + 0.5f) * frame.scale);
        if (!frame.pixels || px < 0 || py < 0 || px >= frame.width || py >= frame.height) return {};
        // Rows are stride bytes apart, which may be more than width * 4.
        uint32_t v = reinterpret_cast<const uint32_t*>(frame.pixels + size_t(py) * frame.stride)[px];
        // The frame word holds red in bits 16 to 23 and blue in the low byte, the reverse of the
        // colours Of unpacks.
        return {int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)};
    }
    void Save(const std::string& name, float scale) {
        // The directory may already exist; the result is not checked.
        mkdir(NIMBREL_SNAPSHOT_DIR, 0755);
        std::string path = std::string(NIMBREL_SNAPSHOT_DIR) + "/" + name + "@" + std::to_string(int(scale)) + "x.png";
        EXPECT_TRUE(renderer->WriteToPng(path)) << path;
    }

    CairoRenderer* renderer;
    Control root;
    bool ok = false;
};

class ControlSnapshots : public ::testing::TestWithParam<float> {};

}  // namespace

TEST_P(ControlSnapshots, TabBar) {
    const float scale = GetParam();
    Snapshot s(900, 43, scale);
    ASSERT_TRUE(s.ok);
    TabBar bar(&s.root, nullptr);
    std::unique_ptr<File> fresh(File::createNew());
    bar.AddTab(nullptr, L"firmware.bin");
    bar.AddTab(nullptr, L"a rather long file name that will not fit on one tab.dat");
    bar.AddTab(fresh.get(), L"(untitled)");
    bar.AddTab(nullptr, L"notes.txt");
    bar.SetActiveTab(0);
    bar.SetTabModified(1, true);
    bar.SetTabModified(2, true);
    bar.style.cornerRadius = 6;
    bar.style.gap = 2;
    bar.style.paddingTop = 5;
    bar.Draw();
    // A hover followed by a second Draw puts the hover colour on the last tab in the image.
    bar.OnMouseMove(bar.GetTabLeftX(3) + 20, 20);  // hover the last tab's body
    bar.Draw();
    s.Save("tab_bar", scale);
    EXPECT_EQ(s.At(880, 20), Of(bar.style.bgColor));
    EXPECT_EQ(s.At(20, 30), Of(bar.style.activeTabBgColor));
    EXPECT_EQ(s.At(20, 2), Of(bar.style.bgColor));  // above the tab: the padding
    EXPECT_EQ(s.At(20, 42), Of(bar.style.borderColor));  // the accent line
    EXPECT_EQ(s.At(bar.GetTabLeftX(1) + 4, 40), Of(bar.style.inactiveTabBgColor));
    EXPECT_EQ(s.At(bar.GetTabLeftX(3) + 4, 40), Of(bar.style.hoverTabBgColor));
}

TEST_P(ControlSnapshots, EditField) {
    const float scale = GetParam();
    Snapshot s(320, 70, scale);
    ASSERT_TRUE(s.ok);
    Edit empty(&s.root, 256);
    empty.SetPlaceholder(L"Search bytes or text");
    // The top field is empty and unfocused, so it shows its placeholder.
    empty.Draw(10, 5, 300, 26, 0xFF3C3C3C, 0xFFFFFFFF, 0xFF8A8A8A, 0xFFFFFFFF, 0xFF7A4A26, L"Menlo", 13, 4);
    Edit edit(&s.root, 256);
    edit.SetFocus(true);
    edit.SetText(L"caf\u00E9 \u20AC 0x7F \u4E2D\u6587 selected");
    edit.SelectAll();
    edit.SetCursorPosition(4);
    // Shift is set through the root's modifier state. The two Right presses then extend a
    // selection from character 4 to character 6.
    s.root.UpdateModifiers(InputKey::Shift, true);
    edit.OnKeyDown(InputKey::Right);
    edit.OnKeyDown(InputKey::Right);
    s.root.UpdateModifiers(InputKey::Shift, false);
    edit.Draw(10, 38, 300, 26, 0xFF3C3C3C, 0xFFFFFFFF, 0xFF8A8A8A, 0xFFFFFFFF, 0xFF7A4A26, L"Menlo", 13, 4);
    s.Save("edit", scale);
    EXPECT_EQ(s.At(305, 18), Of(0xFF3C3C3C));
    EXPECT_EQ(s.At(5, 18), (Rgb{255, 255, 255}));  // outside: the cleared surface
    // The selection lies behind the text right of the caret's start.
    int lo = s.root.GetTextWidth(L"caf\u00E9", L"Menlo", 13, false);
    // The probe point is 2 units past the end of "café", at y 43, just inside the second field's
    // 38-to-64 box.
    EXPECT_EQ(s.At(10 + edit.GetPadding() + lo + 2, 38 + 4 + 1), Of(0xFF7A4A26));
}

TEST_P(ControlSnapshots, ListWithScrollBar) {
    const float scale = GetParam();
    Snapshot s(300, 200, scale);
    ASSERT_TRUE(s.ok);
    ListView list(&s.root);
    list.itemHeight = 24;
    list.SetItemCount(1000);
    list.SetSelectedIndex(2);
    list.DrawScrollbar(290, 0, 8, 200, 200);
    // 24 * 500 puts row 500 at the top, so row 502 is the third slot, from y 48 to 72.
    list.scrollbar->SetScrollPos(24 * 500);
    const int64_t pos = list.GetScrollPos();
    s.root.DrawRect(0xFF252526, 0, 0, 300, 200);
    // Slots every 24 units from 0 to 192 give nine rows in the 200-unit area.
    for (int y = 0; y < 200; y += 24) {
        int item = list.GetItemAtY(pos + y);
        if (item < 0) break;
        int top = int(int64_t(list.GetItemY(size_t(item))) - pos);
        if (item == 502) s.root.DrawRect(0xFF7A4A26, 0, top, 286, 24);
        s.root.Text(L"row " + std::to_wstring(item), 0xFFD4D4D4, 8, top + 4, L"Menlo", 13, false);
    }
    if (list.NeedsScrollbar(200)) list.DrawScrollbar(290, 0, 8, 200, 200);
    s.Save("list_view", scale);
    EXPECT_EQ(s.At(294, 10), Of(list.scrollbar->style.trackColor));
    // The grip (30 high, the minimum) sits half-way down.
    EXPECT_EQ(s.At(294, 100), Of(list.scrollbar->style.gripColor));
    EXPECT_EQ(s.At(200, 48 + 12), Of(0xFF7A4A26));  // row 502 at the third slot
}

TEST_P(ControlSnapshots, ButtonsPanelAndProgress) {
    const float scale = GetParam();
    Snapshot s(360, 120, scale);
    ASSERT_TRUE(s.ok);
    Panel panel(&s.root);
    panel.height = 120;
    panel.Open();
    panel.Draw();
    Button plain(&s.root), toggle(&s.root);
    plain.SetText(L"Find All");
    toggle.SetText(L"Aa");
    toggle.SetToggle(true);
    toggle.SetToggleState(true);
    plain.Draw(10, 10, 100, 28, 0xFF3C3C3C, 0xFFFFFFFF, 0xFF505050, L"Menlo", 13, 4);
    toggle.Draw(120, 10, 40, 28, 0xFF3C3C3C, 0xFFFFFFFF, 0xFF7A4A26, L"Menlo", 13, 4);
    ProgressBar bar(&s.root);
    // 0.6 * 340 = 204, so the fill ends at x 214. The probe at 200 is inside it and the one at 260
    // is outside.
    bar.SetProgress(0.6);
    bar.Draw(10, 60, 340, 10, 0xFF3C3C3C, 0xFFCC7A00, 4);
    ProgressBar tiny(&s.root);
    // 1 % of 300 is 3 units, raised to 8, so the fill ends at x 18. It covers the probe at 14 and
    // not the one at 20.
    tiny.SetProgress(0.01);
    tiny.Draw(10, 90, 300, 10, 0xFF3C3C3C, 0xFFCC7A00, 4);
    s.Save("button_panel_progress", scale);
    EXPECT_EQ(s.At(200, 0), Of(panel.borderColor));
    EXPECT_EQ(s.At(200, 45), Of(panel.backgroundColor));
    EXPECT_EQ(s.At(14, 24), Of(0xFF3C3C3C));
    EXPECT_EQ(s.At(124, 24), Of(0xFF7A4A26));   // a toggle that is on is lit
    EXPECT_EQ(s.At(200, 65), Of(0xFFCC7A00));   // 60 % of 340 is 204
    EXPECT_EQ(s.At(260, 65), Of(0xFF3C3C3C));
    EXPECT_EQ(s.At(14, 95), Of(0xFFCC7A00));    // 1 % raised to twice the radius
    EXPECT_EQ(s.At(20, 95), Of(0xFF3C3C3C));
}

TEST_P(ControlSnapshots, StatusBar) {
    const float scale = GetParam();
    Snapshot s(640, 32, scale);
    ASSERT_TRUE(s.ok);
    StatusBar bar(&s.root);
    bar.AddSection(StatusBarSectionWidth::Fill, 0);
    bar.AddSection(StatusBarSectionWidth::Fixed, 150);
    bar.AddSection(StatusBarSectionWidth::Fixed, 100);
    bar.style.borderColor = 0xFF9E5A00;
    bar.SetText(0, L"Offset 0x00001F40 (8000)");
    bar.SetText(1, L"Size 1.2 MiB");
    bar.SetText(2, L"OVR");
    bar.Draw();
    s.Save("status_bar", scale);
    // Asks the bar for the widths it used at 640 units. The first separator is expected at
    // widths[0].
    std::vector<int> widths = bar.ComputeSectionWidths(640);
    EXPECT_EQ(s.At(widths[0], 20), Of(bar.style.borderColor));  // the first separator
    EXPECT_EQ(s.At(widths[0] + 2, 28), Of(bar.style.bgColor));
    EXPECT_EQ(s.At(300, 0), Of(bar.style.borderColor));
}

// Names the two runs Scale1 and Scale2.
INSTANTIATE_TEST_SUITE_P(Scales, ControlSnapshots, ::testing::Values(1.0f, 2.0f),
                         [](const ::testing::TestParamInfo<float>& info) {
                             return "Scale" + std::to_string(int(info.param));
                         });
