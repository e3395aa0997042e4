// The palette and the switcher drawn through the Cairo renderer over a white window. The images
// go to the build folder (snapshots/*.png) for anyone to look at; the test checks the pixels that
// show the overlay is where and how it should be: the dimmed window, the box, the selected row.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "ui/cairo/cairo_renderer.h"
#include "ui/controls/tab_bar.h"
#include "ui/framework/control.h"
#include "views/navigation/command_palette.h"
#include "views/navigation/file_switcher.h"

using namespace wqz_nimbrel;

namespace {

// Colour channels read from a frame or a style; each channel defaults to -1, so the empty Rgb that
// At returns for a missed pixel can never equal a real colour, whose channels are masked to
// 0..255.
struct Rgb {
    int r = -1, g = -1, b = -1;
    bool operator==(const Rgb&) const = default;
};

// Lets gtest print an Rgb in the message of a failing EXPECT_EQ.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Style colours keep red in the low byte and blue in bits 16-23, so 0x00332211 becomes (0x11,
// 0x22, 0x33).
Rgb Of(uint32_t colour) { return {int(colour & 0xFF), int(colour >> 8 & 0xFF), int(colour >> 16 & 0xFF)}; }

// White under black at half opacity.
const Rgb kDimmedWhite{127, 127, 127};

// The renderer is declared before root so that it exists when root is built; root receives it in a
// unique_ptr, and the raw pointer is kept only to read frames back.
struct Snapshot {
    CairoRenderer* renderer = new CairoRenderer();
    Control root{nullptr, std::unique_ptr<IRenderer>(renderer)};
    bool ok = false;

    // ok records whether preparePaint succeeded; each test asserts it before drawing anything.
    Snapshot() {
        root.SetSize(900, 560);
        root.SetFontSize(13);
        ok = root.preparePaint(nullptr);
    }
    // Samples the middle of a logical pixel in device pixels: at scale 1.5, x = 5 gives int(5.5 *
    // 1.5) = 8.
    Rgb At(int x, int y) {
        FrameImage frame = renderer->GetFrame();
        int px = int((x + 0.5f) * frame.scale), py = int((y + 0.5f) * frame.scale);
        if (!frame.pixels || px < 0 || py < 0 || px >= frame.width || py >= frame.height) return {};
        // stride counts bytes per row, so the row is found in bytes before indexing 32-bit words;
        // these words hold red in bits 16-23, the reverse of Of's order.
        uint32_t v = reinterpret_cast<const uint32_t*>(frame.pixels + size_t(py) * frame.stride)[px];
        return {int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)};
    }
    // mkdir fails harmlessly when the folder exists; a failed PNG write is only an EXPECT, so the
    // pixel checks still run.
    void Save(const std::string& name) {
        mkdir(NIMBREL_SNAPSHOT_DIR, 0755);
        EXPECT_TRUE(renderer->WriteToPng(std::string(NIMBREL_SNAPSHOT_DIR) + "/" + name + ".png"));
    }
};

PaletteStyle InterfaceStyle() {
    PaletteStyle style;
    style.fontName = L"Segoe UI";
    return style;
}

}  // namespace

TEST(NavigationSnapshots, Palette) {
    Snapshot s;
    ASSERT_TRUE(s.ok);
    ActionRegistry registry;
    registry.RegisterAction({L"file.new", L"New File", L"Ctrl+N", [] {}});
    registry.RegisterAction({L"file.open", L"Open File...", L"Ctrl+O", [] {}});
    registry.RegisterAction({L"file.save", L"Save", L"Ctrl+S", [] {}});
    registry.RegisterAction({L"file.saveas", L"Save As...", L"Ctrl+Shift+S", [] {}});
    registry.RegisterAction({L"view.zoomIn", L"Zoom In", L"Ctrl+=", [] {}});
    CommandPalette palette(&s.root, &registry);
    palette.SetStyle(InterfaceStyle());
    palette.Open();
    for (wchar_t c : std::wstring(L"sa")) palette.OnInputChar(c);
    palette.Draw();
    s.Save("command_palette");

    // Scaled(32) is the height of the input field, and Scaled(8) is the padding between the field
    // and the list.
    const int row = palette.Scaled(24);
    const int listTop = palette.boxY + palette.Scaled(32) + palette.Scaled(8);
    // (5, 5) lies outside the box, on the dimmed window.
    EXPECT_EQ(s.At(5, 5), kDimmedWhite);
    // Three pixels inside the bottom-left corner, clear of any row.
    EXPECT_EQ(s.At(palette.boxX + 3, palette.boxY + palette.boxHeight - 3), Of(palette.style.bgColor));
    // The middle of the first row, just past the left padding, shows the selection.
    EXPECT_EQ(s.At(palette.boxX + palette.Scaled(8) + 2, listTop + row / 2), Of(palette.style.selectionColor));
    EXPECT_EQ(s.At(palette.boxX + palette.Scaled(8) + 2, listTop + row + row / 2), Of(palette.style.bgColor));
    EXPECT_EQ(palette.boxHeight, palette.Scaled(32) + 2 * palette.Scaled(8) + 2 * row);  // Save As... and Save
}

TEST(NavigationSnapshots, Switcher) {
    Snapshot s;
    ASSERT_TRUE(s.ok);
    TabBar tabs(&s.root, nullptr);
    tabs.AddTab(nullptr, L"firmware.bin");
    tabs.AddTab(nullptr, L"notes.txt");
    tabs.AddTab(nullptr, L"image.png");
    // Activating tab 2 and then tab 0 sets up an order of recent use for the switcher to list.
    tabs.SetActiveTab(2);
    tabs.SetActiveTab(0);
    tabs.SetTabModified(1, true);
    FileSwitcher switcher(&s.root, &tabs);
    switcher.SetStyle(InterfaceStyle());
    // Previews go through SetActiveTabNoMRU rather than SetActiveTab.
    switcher.onPreviewTab = [&tabs](int t) { tabs.SetActiveTabNoMRU(t); };
    switcher.Open();
    switcher.OnInputChar(L'n');
    switcher.Draw();
    s.Save("file_switcher");
    const int listTop = switcher.boxY + switcher.Scaled(32) + switcher.Scaled(8);
    // Rows are 44 scaled units tall here, against 24 in the palette.
    const int row = switcher.Scaled(44);
    EXPECT_EQ(s.At(5, 5), kDimmedWhite);
    EXPECT_EQ(s.At(switcher.boxX + switcher.Scaled(8) + 2, listTop + row / 2), Of(switcher.style.selectionColor));

    // Tag mode: two-line rows with the place of each tag.
    switcher.tagProvider = [] {
        // far_record sits at 5 << 30, an offset that does not fit in 32 bits.
        return std::vector<FileSwitcher::TagItem>{{L"header", L"", 0, 64},
                                                  {L"magic", L"NIMB", 0, 4},
                                                  {L"far_record", L"7", 5ull << 30, 32}};
    };
    switcher.SetPrefix(L"@");
    // The root is prepared again so that the new frame is not drawn over the previous one.
    s.root.preparePaint(nullptr);
    switcher.Draw();
    s.Save("file_switcher_tags");
    EXPECT_EQ(switcher.boxHeight, switcher.Scaled(32) + 2 * switcher.Scaled(8) + 3 * row);
    // In tag mode the test expects the first row to show the background colour, not the selection.
    EXPECT_EQ(s.At(switcher.boxX + switcher.Scaled(8) + 2, listTop + row / 2), Of(switcher.style.bgColor));

    // "@offset" alone: only the field.
    switcher.SetPrefix(L"@0x40");
    s.root.preparePaint(nullptr);
    switcher.Draw();
    s.Save("file_switcher_offset");
    // With no rows the box is only the field and its two paddings.
    EXPECT_EQ(switcher.boxHeight, switcher.Scaled(32) + 2 * switcher.Scaled(8));
    // Three pixels below the shrunk box the window is still dimmed, so nothing is drawn past the
    // new height.
    EXPECT_EQ(s.At(switcher.boxX + 3, switcher.boxY + switcher.boxHeight + 3), kDimmedWhite);
}
