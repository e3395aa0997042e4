// The real editor under Xvfb: started on a file, driven with keys and answered dialogs, closed
// through the window manager's close request.
#include <sys/stat.h>

#include "tests/app/shell/editor_gui.h"

namespace {

using editor_gui::EditorGui;
using editor_gui::Near;
using editor_gui::Shot;

TEST_F(EditorGui, StartsOnAFileWithMenuTabRowsAndStatusBar) {
    const std::string path = dir.file("sample.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, nimbrel_test::randomBytes(3000, 7)));
    ASSERT_TRUE(StartEditor({path}));
    Shot shot(xid, NIMBREL_SHOT_DIR "/editor_start.png");
    ASSERT_TRUE(shot.Valid());
    const int w = shot.Width(), h = shot.Height();
    EXPECT_GE(w, 800);

    // From the top: the toolkit's light menu bar, then the dark tab bar.
    EXPECT_GT(shot.At(w - 20, 4).r, 180) << "menu bar";
    int firstDark = -1;
    for (int y = 0; y < h && firstDark < 0; ++y)
        if (shot.At(w - 20, y).r < 80) firstDark = y;
    EXPECT_GT(firstDark, 10) << "the tab bar sits below the menu bar";
    // The active tab with its accent line, and the bar's background beside it.
    EXPECT_TRUE(Near(shot.At(w - 20, firstDark + 4), 0x25, 0x25, 0x26, 12));

    // At the bottom the status bar.
    EXPECT_TRUE(Near(shot.At(w / 2, h - 4), 0xCC, 0x7A, 0x00));

    // Rows of bytes: many light glyph pixels in the hex column.
    int glyphPixels = 0;
    for (int y = firstDark + 40; y < h - 40; ++y)
        for (int x = 130; x < 600; ++x)
            if (shot.At(x, y).r > 150) ++glyphPixels;
    EXPECT_GT(glyphPixels, 2000);

    EXPECT_EQ(CloseEditor(), 0);
}

}  // namespace
