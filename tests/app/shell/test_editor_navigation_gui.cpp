// The palette and the switcher in the real editor under Xvfb: three files open, Ctrl+P and part
// of a name switch tabs, Ctrl+G with an offset moves the caret, Ctrl+Shift+P and "new" add an
// "Untitled" tab. Screenshots of both overlays go to the build folder.
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "tests/app/shell/editor_gui.h"

namespace {

using editor_gui::Disk;
using editor_gui::DiskBecomes;
using editor_gui::EditorGui;
using editor_gui::Shot;

using editor_gui::Units;

class NavigationGui : public EditorGui {
protected:
    // Waits for the overlay over the editor: the box in the theme's palette colour and, beside
    // it, the editor showing through dimmed to about half; the last shot is kept.
    void ExpectOverlay(const Shot& before, const std::string& name) {
        const int top = editor_gui::TabBarTop(before);
        ASSERT_GT(top, 0);
        const int boxY = top + Units(35) + Units(8);
        editor_gui::Pixel inBox{}, plain{}, dimmed{};
        auto shown = [&](const Shot& shot) {
            const int boxX = (shot.Width() - std::min(Units(500), shot.Width())) / 2;
            inBox = shot.At(boxX + 3, boxY + Units(32) + 4);
            plain = before.At(20, boxY + 40);
            dimmed = shot.At(20, boxY + 40);
            // The shipped dark theme's "paletteBgColor".
            return editor_gui::Near(inBox, 0x26, 0x28, 0x2F, 6) && std::abs(dimmed.g - plain.g / 2) <= 8;
        };
        const bool ok = ShotUntil(shown);
        Shot(xid, std::string(NIMBREL_SHOT_DIR) + "/" + name);
        EXPECT_TRUE(ok) << name << ": box " << inBox.r << "," << inBox.g << "," << inBox.b << "; beside "
                        << dimmed.g << " of " << plain.g;
    }
};

TEST_F(NavigationGui, PaletteAndSwitcherDriveTheEditor) {
    const std::string alpha = dir.file("alpha.bin"), beta = dir.file("beta.bin"), gamma = dir.file("gamma.bin");
    for (const std::string& path : {alpha, beta, gamma})
        ASSERT_TRUE(nimbrel_test::writeFile(path, std::string(128, 'x')));
    ASSERT_TRUE(StartEditor({alpha}));
    int oneTab = -1;
    ASSERT_TRUE(ShotUntil([&](const Shot& s) { return (oneTab = editor_gui::TabsEnd(s)) > 0; }));
    for (const std::string& path : {beta, gamma}) {
        gui::Process second;
        ASSERT_TRUE(second.Start({NIMBREL_PROGRAM, path}, Env(), true));
        second.CloseInput();
        ASSERT_EQ(second.Wait(), 0);
    }
    Focus();
    // The handed-over tabs are shown at the next frames: three labels of about one width each.
    ASSERT_TRUE(ShotUntil([&](const Shot& s) { return editor_gui::TabsEnd(s) > oneTab * 5 / 2; })) << "three tabs";
    Shot before(xid);
    ASSERT_TRUE(before.Valid());

    // Ctrl+P, part of a name, Enter: alpha.bin becomes the active tab. The name is typed once
    // the switcher is there to take it.
    Keys({"ctrl+p"});
    ExpectOverlay(before, "editor_switcher.png");
    ASSERT_TRUE(TypeUntilAlone("alp", editor_gui::kSwitcherRow));
    Keys({"Return", "1", "2", "ctrl+s"});
    EXPECT_TRUE(DiskBecomes(alpha, "\x12" + std::string(127, 'x'))) << Disk(alpha).substr(0, 4);

    // Ctrl+G starts with "@": the offset moves the caret there.
    Keys({"ctrl+g"});
    gui::Run({"xdotool", "type", "--delay", "30", "0x40"});
    Keys({"Return", "3", "4", "ctrl+s"});
    std::string expected = "\x12" + std::string(127, 'x');
    expected[0x40] = '\x34';
    EXPECT_TRUE(DiskBecomes(alpha, expected));
    EXPECT_EQ(Disk(beta), std::string(128, 'x'));

    // Ctrl+Shift+P, "new", Enter: a new "Untitled" tab, which holds what is typed next.
    Keys({"ctrl+shift+p"});
    ExpectOverlay(before, "editor_palette.png");
    const int threeTabs = editor_gui::TabsEnd(before);
    ASSERT_TRUE(TypeUntilAlone("new"));
    Keys({"Return"});
    ASSERT_TRUE(ShotUntil([&](const Shot& s) { return editor_gui::TabsEnd(s) > threeTabs; })) << "a fourth tab";
    // What is typed shows in the new tab's first cell before the close is asked for.
    const int top = editor_gui::TabBarTop(before);
    auto firstCell = [&](const Shot& shot) {
        std::vector<int> ink;
        for (int y = top + 30; y < top + 60; ++y)
            for (int x = 80; x < 140; ++x) ink.push_back(shot.At(x, y).g);
        return ink;
    };
    std::vector<int> empty;
    ASSERT_TRUE(ShotUntil([&](const Shot& s) {
        const bool settled = firstCell(s) == empty;
        empty = firstCell(s);
        return settled;
    }));
    Keys({"5", "6"});
    ASSERT_TRUE(ShotUntil([&](const Shot& s) { return firstCell(s) != empty; })) << "typed byte shown";
    SendWmDeleteWindow(xid);
    ASSERT_TRUE(AnswerDialog("^Do you want to save changes to \"Untitled\"\\?$", {"Tab", "Return"}));
    EXPECT_EQ(editor.Wait(), 0);
}

}  // namespace
