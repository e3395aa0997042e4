// The example plug-in in the real editor under Xvfb, with the system's Python installed as the
// editor's runtime (a home of links in its local data folder): the command palette finds the
// plug-in's command, and running it on the selection shows the digest in the status bar.
#include <unistd.h>

#include <algorithm>

#include "tests/app/plugins/python_home_fixture.h"
#include "tests/app/shell/editor_gui.h"

namespace {

using editor_gui::EditorGui;
using editor_gui::Shot;

// Light (text) pixels of the status bar between the columns from and to.
int StatusTextPixels(const Shot& shot, int from, int to) {
    int count = 0;
    for (int y = shot.Height() - 18; y < shot.Height() - 3; ++y) {
        for (int x = std::max(from, 0); x < std::min(to, shot.Width()); ++x) {
            const editor_gui::Pixel p = shot.At(x, y);
            if (p.r > 200 && p.g > 200 && p.b > 200) ++count;
        }
    }
    return count;
}

// The rightmost column with a light pixel in the status bar, -1 when none.
int StatusTextRight(const Shot& shot) {
    for (int x = shot.Width() - 1; x >= 0; --x)
        if (StatusTextPixels(shot, x, x + 1) > 0) return x;
    return -1;
}

TEST_F(EditorGui, TheExamplePluginsCommandRunsFromThePaletteAndReportsInTheStatusBar) {
    if (!nimbrel_test::MakeFakePythonHome(dir.path() + "/data/Nimbrel")) GTEST_SKIP() << "no system Python 3.11";
    const std::string path = dir.file("abc.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, "abc"));
    ASSERT_TRUE(StartEditor({path}));
    // At rest the first section is empty and the last one ends with the cursor's offset; the
    // first painted frame shows it.
    ASSERT_TRUE(ShotUntil([&](const Shot& s) { return StatusTextRight(s) > 0; }));
    Shot(xid, NIMBREL_SHOT_DIR "/editor_plugin_before.png");

    Keys({"ctrl+a"});
    RunFromPalette("SHA-256 of Selection", NIMBREL_SHOT_DIR "/editor_plugin_palette.png");
    ASSERT_FALSE(HasFatalFailure());
    // "SHA-256 of 3 bytes: " and 64 digits fill the first section far to the right, which
    // neither the palette's row nor the short "Running: ..." text does (at the shipped 9-point
    // UI font the short text ends before x = 250).
    EXPECT_TRUE(gui::Eventually([&] {
        Shot shot(xid, NIMBREL_SHOT_DIR "/editor_plugin_status.png");
        return StatusTextPixels(shot, 300, 480) > 20;
    })) << "no long status text; see editor_plugin_status.png";
    EXPECT_EQ(CloseEditor(), 0);
}

}  // namespace
