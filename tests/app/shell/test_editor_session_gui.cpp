// The real editor under Xvfb: the UI scale, the session across a restart, a shipped schema from
// the "Schemas" menu and the light theme from the palette, each seen on screenshots.
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "tests/app/shell/editor_gui.h"

namespace {

using editor_gui::Disk;
using editor_gui::DiskBecomes;
using editor_gui::EditorGui;
using editor_gui::Near;
using editor_gui::Shot;


// The first row below the menu bar that is dark: the top of the tab bar.
int TabBarTop(const Shot& shot) {
    for (int y = 0; y < shot.Height(); ++y)
        if (shot.At(shot.Width() - 20, y).r < 80) return y;
    return -1;
}

// The tops of the text rows in the offset column, below the tab bar and above the status bar.
std::vector<int> OffsetRowTops(const Shot& shot) {
    std::vector<int> tops;
    bool inRow = false;
    for (int y = TabBarTop(shot) + 45; y < shot.Height() - 40; ++y) {
        bool ink = false;
        for (int x = 4; x < 90 && !ink; ++x) ink = shot.At(x, y).r > 110;
        if (ink && !inRow) tops.push_back(y);
        inRow = ink;
    }
    return tops;
}

double RowPitch(const Shot& shot) {
    const std::vector<int> tops = OffsetRowTops(shot);
    if (tops.size() < 11) return 0;
    return (tops[10] - tops[0]) / 10.0;
}

TEST_F(EditorGui, CtrlEqualsEnlargesTheRowsAndTheScaleIsKept) {
    const std::string path = dir.file("rows.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, nimbrel_test::randomBytes(4096, 3)));
    ASSERT_TRUE(StartEditor({path}));
    const double before = RowPitch(Shot(xid, NIMBREL_SHOT_DIR "/zoom_before.png"));
    ASSERT_GT(before, 5);
    Keys({"ctrl+equal"});
    double after = 0;
    EXPECT_TRUE(gui::Eventually([&] { return (after = RowPitch(Shot(xid))) > before * 1.05; }))
        << before << " -> " << after;
    Shot(xid, NIMBREL_SHOT_DIR "/zoom_after.png");
    EXPECT_EQ(CloseEditor(), 0);
    const auto user = nlohmann::json::parse(Disk(dir.path() + "/config/Nimbrel/settings_user.json"), nullptr, false);
    EXPECT_EQ(user["uiScale"], 1.1);
}

TEST_F(EditorGui, QuitWithTwoFilesAndTheNextStartRestoresBothTabsAndTheActiveOne) {
    const std::string a = dir.file("a.bin"), b = dir.file("b.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(a, "aaaa"));
    ASSERT_TRUE(nimbrel_test::writeFile(b, "bbbb"));
    ASSERT_TRUE(StartEditor({a}));
    ASSERT_EQ(HandOver(b), 0);
    Focus();
    Keys({"ctrl+Prior"});  // back to a.bin: the active tab is not the last one
    EXPECT_EQ(CloseEditor(), 0);

    // Started without a file: both tabs are back and a.bin is the active one.
    ASSERT_TRUE(StartEditor({}));
    Keys({"1", "2", "ctrl+s"});
    EXPECT_TRUE(DiskBecomes(a, "\x12" "aaa")) << Disk(a);
    Keys({"ctrl+Next", "3", "4", "ctrl+s"});
    EXPECT_TRUE(DiskBecomes(b, "\x34" "bbb")) << Disk(b);
    Shot(xid, NIMBREL_SHOT_DIR "/session_restored.png");
    EXPECT_EQ(CloseEditor(), 0);
}

TEST_F(EditorGui, AShippedSchemaFromTheSchemasMenuColoursTheSample) {
    // A PNG signature, an IHDR chunk and IEND: the schema colours every byte of it.
    std::string png = "\x89PNG\r\n\x1a\n";
    png += std::string("\0\0\0\x0dIHDR", 8) + std::string("\0\0\x02\x80\0\0\x01\xe0\x08\x06\0\0\0", 13) + "CRC!";
    png += std::string("\0\0\0\0IEND", 8) + "\xae\x42\x60\x82";
    const std::string path = dir.file("sample.png");
    ASSERT_TRUE(nimbrel_test::writeFile(path, png));
    ASSERT_TRUE(StartEditor({path}));
    Keys({"ctrl+End"});  // the caret past the end, so its selection colours nothing in the first rows
    Shot before(xid, NIMBREL_SHOT_DIR "/schema_before.png");
    const std::vector<int> tops = OffsetRowTops(before);
    ASSERT_GE(tops.size(), 3u);
    // Pixels of the first two rows of bytes that showed the plain background before and show a
    // strong colour now: region fills (the glyphs' own edges are coloured by subpixel smoothing).
    const editor_gui::Pixel background = before.At(before.Width() / 2, before.Height() / 2);
    auto colouredPixels = [&](const Shot& shot) {
        int coloured = 0;
        for (int y = tops[0] - 1; y < tops[2] - 1; ++y)
            for (int x = 95; x < 430; ++x) {
                if (!Near(before.At(x, y), background.r, background.g, background.b, 3)) continue;
                const auto p = shot.At(x, y);
                coloured += std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 30;
            }
        return coloured;
    };
    EXPECT_EQ(colouredPixels(before), 0);

    // File menu: New, Open..., Open Recent, Open JSON Schema..., Schemas (elf, png, zip).
    Keys({"alt+f", "Down", "Down", "Down", "Down", "Right", "Down", "Return"});
    int coloured = 0;
    EXPECT_TRUE(gui::Eventually([&] { return (coloured = colouredPixels(Shot(xid))) > 1500; })) << coloured;
    Shot(xid, NIMBREL_SHOT_DIR "/schema_png.png");
    EXPECT_EQ(CloseEditor(), 0);
    const auto history = nlohmann::json::parse(Disk(dir.path() + "/config/Nimbrel/schema_history.json"), nullptr, false);
    ASSERT_TRUE(history.is_object());
    EXPECT_EQ(history["files"][0]["path"], path);
}

TEST_F(EditorGui, TheLightThemeFromThePaletteRepaintsEveryPart) {
    const std::string path = dir.file("small.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, "0123456789abcdef"));
    ASSERT_TRUE(StartEditor({path}));
    Shot dark(xid, NIMBREL_SHOT_DIR "/theme_dark.png");
    const int w = dark.Width(), h = dark.Height(), tabTop = TabBarTop(dark);
    // Probes: the view below the rows, the tab bar right of the tabs, the status bar's left end.
    const int viewX = w / 2, viewY = h / 2, tabX = w - 20, tabY = tabTop + 4, statusX = 2, statusY = h - 3;
    EXPECT_TRUE(Near(dark.At(viewX, viewY), 0x1E, 0x1F, 0x24, 4));
    EXPECT_TRUE(Near(dark.At(tabX, tabY), 0x18, 0x19, 0x1D, 4));

    Keys({"ctrl+shift+p"});
    gui::Run({"xdotool", "type", "--delay", "30", "Theme: Light"});
    Keys({"Return"});
    // The file's values of "bgColor", "tabBarBgColor" and "statusBarBgColor".
    EXPECT_TRUE(gui::Eventually([&] { return Near(Shot(xid).At(viewX, viewY), 0xFC, 0xFC, 0xFA, 4); }));
    Shot light(xid, NIMBREL_SHOT_DIR "/theme_light.png");
    EXPECT_TRUE(Near(light.At(tabX, tabY), 0xE4, 0xE6, 0xEA, 4));
    EXPECT_TRUE(Near(light.At(statusX, statusY), 0xED, 0xEE, 0xF1, 4));
    EXPECT_EQ(CloseEditor(), 0);
    const auto user = nlohmann::json::parse(Disk(dir.path() + "/config/Nimbrel/settings_user.json"), nullptr, false);
    EXPECT_EQ(user["theme"], "theme_light.json");
}

// A FIFO named like the user's settings once hung the start before the window, for ever; a
// session with one bad byte restored nothing and was overwritten at exit with an empty one. Now
// the window comes and the readable part of the session is back, and saved again.
TEST_F(EditorGui, AFifoForSettingsAndABadByteInTheSessionStillStartTheEditor) {
    const std::string a = dir.file("a.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(a, "aaaa"));
    const std::string data = dir.path() + "/config/Nimbrel";
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((data + "/settings_user.json").c_str(), 0600), 0);
    const std::string session = "{\"openFiles\": [\"/gone\xff.bin\", \"" + a + "\"], \"activeTabIndex\": 1e400}";
    ASSERT_TRUE(nimbrel_test::writeFile(data + "/session.json", session));

    ASSERT_TRUE(editor.Start({NIMBREL_PROGRAM}, Env(), true));
    editor.CloseInput();
    // Bounded: a start that hangs shows no window at all.
    std::string found;
    ASSERT_TRUE(gui::Eventually(
        [&] { return !(found = gui::Run({"xdotool", "search", "--onlyvisible", "--name", "^Nimbrel$"})).empty(); }));
    xid = std::stoul(found.substr(0, found.find('\n')));
    gui::Eventually([&] { return Shot(xid).Valid(); });
    Focus();
    Keys({"1", "2", "ctrl+s"});
    EXPECT_TRUE(DiskBecomes(a, "\x12" "aaa")) << Disk(a);
    EXPECT_EQ(CloseEditor(), 0);
    const auto saved = nlohmann::json::parse(Disk(data + "/session.json"), nullptr, false);
    EXPECT_EQ(saved["openFiles"], nlohmann::json::array({a}));
}

}  // namespace
