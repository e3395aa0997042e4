// The real editor under Xvfb: the UI scale, the session across a restart, a shipped schema from
// the "Schemas" menu and the light theme from the palette, each seen on screenshots.
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <cmath>

#include "tests/app/shell/editor_gui.h"

namespace {

using editor_gui::Disk;
using editor_gui::DiskBecomes;
using editor_gui::EditorGui;
using editor_gui::Near;
using editor_gui::Shot;


using editor_gui::TabBarTop;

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
    // Rows are measured on the first painted frame.
    double before = 0;
    ASSERT_TRUE(ShotUntil([&](const Shot& s) { return (before = RowPitch(s)) > 5; }));
    Shot(xid, NIMBREL_SHOT_DIR "/zoom_before.png");
    Keys({"ctrl+equal"});
    double after = 0;
    EXPECT_TRUE(gui::Eventually([&] { return (after = RowPitch(Shot(xid))) > before * 1.05; }))
        << before << " -> " << after;
    Shot(xid, NIMBREL_SHOT_DIR "/zoom_after.png");
    EXPECT_EQ(CloseEditor(), 0);
    const auto user = nlohmann::json::parse(Disk(dir.path() + "/config/Nimbrel/settings_user.json"), nullptr, false);
    EXPECT_EQ(user["uiScale"], 1.1);
}

// A keyboard layout for one test; the display's keymap is shared by every GUI test, so the
// US layout comes back whatever happens.
class KeyboardLayout {
public:
    explicit KeyboardLayout(const std::string& layout) {
        int status = -1;
        gui::Run({"setxkbmap", layout}, &status);
        ok = status == 0;
    }
    ~KeyboardLayout() { gui::Run({"setxkbmap", "us"}); }
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;
    bool ok = false;
};

// On a German layout "+" has a key of its own without Shift (and "*" with it); the keypad's
// plus and minus zoom too.
TEST_F(EditorGui, ZoomKeysOnALayoutWithAnUnshiftedPlus) {
    const std::string path = dir.file("rows.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, nimbrel_test::randomBytes(4096, 3)));
    ASSERT_TRUE(StartEditor({path}));
    const KeyboardLayout german("de");
    ASSERT_TRUE(german.ok);
    const double base = RowPitch(Shot(xid));
    ASSERT_GT(base, 5);
    double pitch = 0;
    auto grows = [&](double from) {
        return gui::Eventually([&] { return (pitch = RowPitch(Shot(xid))) > from * 1.05; });
    };
    auto returns = [&] { return gui::Eventually([&] { return std::abs((pitch = RowPitch(Shot(xid))) - base) < 0.5; }); };
    Keys({"ctrl+plus"});
    EXPECT_TRUE(grows(base)) << "Ctrl and the + key: " << base << " -> " << pitch;
    Keys({"ctrl+KP_Subtract"});
    EXPECT_TRUE(returns()) << "Ctrl and the keypad's -: " << pitch;
    Keys({"ctrl+KP_Add"});
    EXPECT_TRUE(grows(base)) << "Ctrl and the keypad's +: " << pitch;
    Keys({"ctrl+minus"});
    EXPECT_TRUE(returns()) << "Ctrl and -: " << pitch;
    Keys({"ctrl+shift+plus"});  // the + key with Shift types "*"
    EXPECT_TRUE(grows(base)) << "Ctrl, Shift and the + key: " << pitch;
    Shot(xid, NIMBREL_SHOT_DIR "/zoom_german.png");
    EXPECT_EQ(CloseEditor(), 0);
}

TEST_F(EditorGui, QuitWithTwoFilesAndTheNextStartRestoresBothTabsAndTheActiveOne) {
    const std::string a = dir.file("a.bin"), b = dir.file("b.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(a, "aaaa"));
    ASSERT_TRUE(nimbrel_test::writeFile(b, "bbbb"));
    ASSERT_TRUE(StartEditor({a}));
    int oneTab = -1;
    ASSERT_TRUE(ShotUntil([&](const Shot& s) { return (oneTab = editor_gui::TabsEnd(s)) > 0; }));
    ASSERT_EQ(HandOver(b), 0);
    // b.bin's tab is shown and active, then Ctrl+PageUp makes a.bin the active one again: the
    // active tab is not the last one.
    ASSERT_TRUE(ShotUntil([&](const Shot& s) {
        return editor_gui::TabsEnd(s) > oneTab * 3 / 2 && editor_gui::ActiveTabX(s) > oneTab;
    }));
    Focus();
    Keys({"ctrl+Prior"});
    ASSERT_TRUE(ShotUntil([&](const Shot& s) {
        const int x = editor_gui::ActiveTabX(s);
        return x >= 0 && x < oneTab;
    }));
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

// The ELF schema on a 64-bit header: labels to the right of the text column, with values (the
// magic's 0x7F as '.', numbers in decimal, addresses in hex), seen on the screenshot.
TEST_F(EditorGui, TheElfSchemaLabelsItsFieldsWithValues) {
    std::string elf = std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(9, '\0');
    elf += std::string("\x02\x00\x3e\x00\x01\x00\x00\x00", 8);  // executable, x86-64, version 1
    elf += std::string("\x00\x10\x40\x00\x00\x00\x00\x00", 8);  // entry 0x401000
    elf += std::string(40, '\0');
    const std::string path = dir.file("header.elf");
    ASSERT_TRUE(nimbrel_test::writeFile(path, elf));
    ASSERT_TRUE(StartEditor({path}));
    Keys({"ctrl+End"});
    Shot before(xid);
    const int labelsFrom = 450;  // right of the text column
    auto labelPixels = [&](const Shot& shot) {
        int n = 0;
        for (int y = 40; y < 200; ++y)
            for (int x = labelsFrom; x < shot.Width() - 20; ++x) n += !Near(shot.At(x, y), 0x1E, 0x1E, 0x1E, 12);
        return n;
    };
    // File menu: New, Open..., Open Recent, Open JSON Schema..., Schemas (elf, png, zip).
    Keys({"alt+f", "Down", "Down", "Down", "Down", "Right", "Return"});
    int n = 0;
    EXPECT_TRUE(gui::Eventually([&] { return (n = labelPixels(Shot(xid))) > labelPixels(before) + 2000; })) << n;
    Shot(xid, NIMBREL_SHOT_DIR "/schema_elf.png");
    EXPECT_EQ(CloseEditor(), 0);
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
    // Bounded, with room for a loaded machine: a start that hangs shows no window at all.
    std::string found;
    ASSERT_TRUE(gui::Eventually(
        [&] { return !(found = gui::Run({"xdotool", "search", "--onlyvisible", "--name", "^Nimbrel$"})).empty(); },
        std::chrono::seconds(60)));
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
