// The hex view in a real window under X: a probe program shows a document with a schema,
// xdotool types, drags and turns the wheel, import takes a screenshot whose pixels show the
// schema's regions. Runs under xvfb-run, one GUI test at a time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/cairo_screen_shot.h"
#include "tests/support/gui_probe.h"
#include "tests/support/temp_dir.h"

namespace {

// The number after "key=" in a line of the probe; -1 when the line has none.
long long Field(const std::string& line, const std::string& key) {
    const std::string text = gui::Field(line, key);
    return text.empty() ? -1 : std::stoll(text, nullptr, 0);
}

// Screen colours within this of the schema's colours count as those colours.
constexpr int kTolerance = 30;

class HexViewGui : public gui::ProbeTest {
protected:
    void Start(const std::string& file, const std::string& schema) {
        ASSERT_TRUE(probe.Start({NIMBREL_HEXVIEW_PROBE}, {"PROBE_FILE=" + file, "PROBE_SCHEMA=" + schema}));
        ASSERT_EQ(probe.WaitFor("SCHEMA"), "SCHEMA 1");
        ASSERT_TRUE(WaitReady()) << "the probe did not come up";
        probe.Send("geometry");
        const std::string geometry = probe.WaitFor("GEOMETRY");
        cw = Field(geometry, "cw");
        lh = Field(geometry, "lh");
        hexX = Field(geometry, "hexX");
        textX = Field(geometry, "textX");
        ASSERT_GT(cw, 0);
        ASSERT_GT(lh, 0);
    }

    // The middle of byte `col`'s digits, and of row `row`, with the view at the top.
    double ByteX(int col) const { return hexX + 3.0 * cw * col + cw; }
    double RowY(int row) const { return 8 + double(lh) * row + lh / 2.0; }

    // Waits for a state report that satisfies `condition`; the last one seen otherwise.
    std::string WaitState(const std::function<bool(const std::string&)>& condition) {
        std::string last;
        for (;;) {
            const std::string line = probe.WaitFor("STATE");
            if (line.empty()) return last;
            last = line;
            if (condition(line)) return line;
        }
    }

    long long cw = 0, lh = 0, hexX = 0, textX = 0;
};

}  // namespace

TEST_F(HexViewGui, ShowsSchemaRegionsTypesSelectsAndScrolls) {
    nimbrel_test::TempDir dir;
    std::vector<uint8_t> bytes(64 * 1024);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    ASSERT_TRUE(nimbrel_test::writeFile(dir.file("doc.bin"), bytes));
    ASSERT_TRUE(nimbrel_test::writeFile(dir.file("schema.json"), std::string(R"({"version": 1, "tags": [
        {"name": "header", "start_offset": 0, "length": 32, "color": "C00000"},
        {"name": "body", "start_offset": 48, "length": 40, "color": "00A000"}]})")));
    Start(dir.file("doc.bin"), dir.file("schema.json"));

    // The regions, in a gap between digits where no glyph is drawn: the header on row 1, the
    // body on row 3, and the view's background beyond the text column.
    {
        const std::string keep = std::string(NIMBREL_SHOT_DIR) + "/hexview_schema.png";
        const double gap = 2.5 * cw;  // the empty cell after a byte's two digits
        gui::Pixel header, body, background;
        // The first frame may still be on its way to the screen.
        gui::Eventually([&] {
            const gui::ScreenShot shot(0, 0, window.DevX(1000), window.DevY(600), keep);
            auto at = [&](double x, double y) { return shot.At(window.DevX(x), window.DevY(y)); };
            header = at(hexX + gap + 3 * cw, RowY(1));
            body = at(hexX + gap + 6 * cw, RowY(3));
            background = at(hexX + gap + 6 * cw, RowY(6));
            return gui::Near(header, 0xC0, 0, 0, kTolerance) && gui::Near(body, 0, 0xA0, 0, kTolerance) &&
                   gui::Near(background, 0x1E, 0x1E, 0x1E, kTolerance);
        });
        EXPECT_TRUE(gui::Near(header, 0xC0, 0, 0, kTolerance)) << header.r << " " << header.g << " " << header.b;
        EXPECT_TRUE(gui::Near(body, 0, 0xA0, 0, kTolerance)) << body.r << " " << body.g << " " << body.b;
        EXPECT_TRUE(gui::Near(background, 0x1E, 0x1E, 0x1E, kTolerance));
        probe.Send("png " + std::string(NIMBREL_SHOT_DIR) + "/hexview_frame.png");
        EXPECT_EQ(probe.WaitFor("PNG"), "PNG 1");
    }

    // Keyboard focus on the window (no window manager hands it out), then four hex digits.
    ASSERT_TRUE(FocusWindow(900, 500)) << "the probe did not get the keyboard focus";
    gui::Run({"xdotool", "type", "--delay", "30", "4142"});
    EXPECT_NE(WaitState([](const std::string& s) { return Field(s, "caret") == 2; }).find("caret=2"),
              std::string::npos);
    probe.Send("bytes 0 3");
    EXPECT_EQ(probe.WaitFor("BYTES"), "BYTES 41420e");

    // A drag from byte 3 of row 1 to byte 10 of row 2 selects 19 to 42. Each step waits for
    // the probe's report of it, never for time.
    auto dragState = [](long long caret, int drag) {
        return [=](const std::string& s) { return Field(s, "caret") == caret && Field(s, "drag") == drag; };
    };
    gui::Run({"xdotool", "mousemove", DevX(ByteX(3)), DevY(RowY(1))});
    gui::Run({"xdotool", "mousedown", "1"});
    EXPECT_EQ(Field(WaitState(dragState(19, 1)), "size"), 1);
    gui::Run({"xdotool", "mousemove", DevX(ByteX(6)), DevY(RowY(2))});
    EXPECT_EQ(Field(WaitState(dragState(38, 1)), "size"), 20);
    gui::Run({"xdotool", "mousemove", DevX(ByteX(10)), DevY(RowY(2))});
    EXPECT_EQ(Field(WaitState(dragState(42, 1)), "size"), 24);
    gui::Run({"xdotool", "mouseup", "1"});
    const std::string selected = WaitState(dragState(42, 0));
    EXPECT_EQ(Field(selected, "start"), 19);
    EXPECT_EQ(Field(selected, "size"), 24);

    // Three wheel notches toward the user scroll three times 72 units down, smoothly.
    gui::Run({"xdotool", "click", "--repeat", "3", "--delay", "20", "5"});
    const std::string scrolled = WaitState([](const std::string& s) { return Field(s, "scroll") == 216; });
    EXPECT_EQ(Field(scrolled, "scroll"), 216);
    EXPECT_EQ(Field(scrolled, "start"), 19);  // the wheel leaves the selection alone

    probe.Send("quit");
    EXPECT_EQ(probe.Wait(), 0);
}
