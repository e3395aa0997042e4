// The results list: its rows, selection by keys and mouse, the header and the close box.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "search/panel/search_results_panel.h"
#include "ui/framework/animation_manager.h"
#include "ui/framework/control.h"
#include "ui/framework/input_key.h"
#include "ui/controls/list_view.h"
#include "tests/support/recording_renderer.h"

using namespace wqz_nimbrel;

namespace {

int s(float v) { return Control::ScaleToFont(v, 13); }

SearchResult match(uint64_t offset, uint64_t length = 3) {
    SearchResult r;
    r.offset = offset;
    r.length = length;
    return r;
}

struct ResultsFixture {
    RecordingRenderer* rec = new RecordingRenderer();
    Control root{nullptr, std::unique_ptr<IRenderer>(rec)};
    Control area{&root, 480, 28, 320, 400};
    SearchResultsPanel panel{&area};
    std::vector<std::string> events;

    ResultsFixture() {
        root.SetSize(800, 600);
        panel.onResultSelected = [this](uint64_t offset, uint64_t length) {
            events.push_back("selected " + std::to_string(offset) + "+" + std::to_string(length));
        };
        panel.onResultIndexChanged = [this](int i) { events.push_back("index " + std::to_string(i)); };
        panel.onClose = [this] { events.push_back("close"); };
    }
    void open(size_t count) {
        std::vector<SearchResult> list;
        for (size_t i = 0; i < count; ++i) list.push_back(match(i * 16, 3));
        panel.SetResults(list);
        panel.Open();
        panel.Draw();
    }
    // Local y of the middle of row i (no scrolling).
    int rowY(int i) const { return s(28) + i * Control::ScaleToFont(40, 13) + 5; }
};

}  // namespace

TEST(SearchResultsPanel, RowTexts) {
    struct Case {
        SearchResult result;
        std::wstring first, second;
    } cases[] = {
        {match(255, 2), L"0x000000FF", L"2 bytes"},
        {match(0x123456789AULL, 1), L"0x123456789A", L"1 bytes"},
        {[] {
             SearchResult r = match(16, 4);
             r.exact = true;
             r.encodingLabel = L"HEX";
             r.displayText = L"4D 5A 90 00";
             return r;
         }(),
         L"0x00000010  exact", L"4 bytes  HEX  \u00AB4D 5A 90 00\u00BB"},
        {[] {
             SearchResult r = match(32, 30);
             r.sameIgnoringDiacritics = false;
             r.encodingLabel = L"UTF-8";
             r.detectedForm = NormForm::NFD;
             r.displayText = L"abcdefghijklmnopqrstuvwxy";  // 25 characters
             return r;
         }(),
         L"0x00000020  case", L"30 bytes  UTF-8  NFD \u00ABabcdefghijklmnopqrst\u2026\u00BB"},
        {[] {
             SearchResult r = match(48, 5);
             r.detectedForm = NormForm::All;  // no tag for the exact and "all" forms
             r.displayText = L"Cafe\u0301";
             return r;
         }(),
         L"0x00000030", L"5 bytes  \u00ABCafe\u0301\u00BB"},
    };
    std::vector<SearchResult> list;
    for (const auto& c : cases) {
        EXPECT_EQ(SearchResultsPanel::FirstLine(c.result), c.first);
        EXPECT_EQ(SearchResultsPanel::SecondLine(c.result), c.second);
        list.push_back(c.result);
    }
    // Drawn: the header, the close mark, then two lines per visible row.
    ResultsFixture f;
    f.panel.SetResults(list);
    f.panel.Open();
    f.panel.Draw();
    auto texts = f.rec->CallsOf(RecordingRenderer::Op::Text);
    ASSERT_EQ(texts.size(), 2 + 2 * list.size());
    EXPECT_EQ(texts[0].text, L"Results (5)");
    EXPECT_EQ(texts[1].text, L"X");
    EXPECT_EQ(texts[2].text, cases[0].first);
    EXPECT_EQ(texts[3].text, cases[0].second);
    EXPECT_EQ(texts[3].colour, Control::GetColorFromRGBA(160, 160, 160, 255));
    // Row 0 is selected: a rounded highlight in the selection colour.
    auto rounded = f.rec->CallsOf(RecordingRenderer::Op::RoundedRect);
    ASSERT_EQ(rounded.size(), 1u);
    EXPECT_EQ(rounded[0].colour, f.panel.GetStyle().selectionColor);
    EXPECT_EQ(rounded[0].y, 28 + s(28));  // recorded in root coordinates
}

TEST(SearchResultsPanel, KeysSelectAndReport) {
    ResultsFixture f;
    f.open(0);
    EXPECT_EQ(f.rec->CallsOf(RecordingRenderer::Op::Text).at(0).text, L"Results (0)");
    for (InputKey k : {InputKey::Up, InputKey::Down, InputKey::Enter}) f.panel.OnKeyDown(k);
    EXPECT_TRUE(f.events.empty());
    EXPECT_EQ(f.panel.GetSelectedIndex(), -1);

    f.open(3);
    EXPECT_EQ(f.panel.GetSelectedIndex(), 0);  // opening selects row 0 silently
    EXPECT_TRUE(f.events.empty());
    EXPECT_TRUE(f.panel.OnKeyDown(InputKey::Down));
    EXPECT_EQ(f.events, (std::vector<std::string>{"selected 16+3", "index 1"}));
    f.panel.OnKeyDown(InputKey::Down);
    f.panel.OnKeyDown(InputKey::Down);  // the last row: no wrap, nothing fired
    f.panel.OnKeyDown(InputKey::Enter);
    EXPECT_EQ(f.events, (std::vector<std::string>{"selected 16+3", "index 1", "selected 32+3", "index 2",
                                                  "selected 32+3", "index 2"}));
    // The search bar's stepping moves the selection silently.
    f.events.clear();
    f.panel.SetSelectedResultIndex(0);
    f.panel.SetSelectedResultIndex(7);
    EXPECT_EQ(f.panel.GetSelectedIndex(), 0);
    EXPECT_TRUE(f.events.empty());
    EXPECT_TRUE(f.panel.OnKeyDown(InputKey::Escape));
    EXPECT_FALSE(f.panel.IsOpen());
    EXPECT_EQ(f.events, (std::vector<std::string>{"close"}));
    EXPECT_FALSE(f.panel.OnKeyDown(InputKey::Down));
}

TEST(SearchResultsPanel, Mouse) {
    ResultsFixture f;
    f.open(3);
    // A press on a row selects and reports it once; the release fires nothing.
    EXPECT_TRUE(f.panel.OnMouseDown(50, f.rowY(2), 0));
    EXPECT_TRUE(f.panel.OnMouseUp(50, f.rowY(2), 0));
    EXPECT_EQ(f.events, (std::vector<std::string>{"selected 32+3", "index 2"}));
    EXPECT_FALSE(f.panel.OnMouseDown(50, f.rowY(1), 1));  // only the left button

    // The header between title and close box takes the press and does nothing.
    f.events.clear();
    EXPECT_TRUE(f.panel.OnMouseDown(200, s(10), 0));
    EXPECT_TRUE(f.events.empty());
    EXPECT_TRUE(f.panel.IsOpen());

    // Hover shows while the pointer is over a row and goes when it leaves the panel.
    EXPECT_TRUE(f.panel.OnMouseMove(50, f.rowY(1)));
    EXPECT_TRUE(f.panel.GetList()->hovering);
    EXPECT_TRUE(f.panel.OnMouseMove(-5, f.rowY(1)));
    EXPECT_FALSE(f.panel.GetList()->hovering);
    EXPECT_FALSE(f.panel.OnMouseMove(-5, f.rowY(1)));

    // The close box, edges included.
    const int boxX = 320 - s(6) - s(16), boxY = s(6);
    EXPECT_TRUE(f.panel.OnMouseDown(boxX + s(16), boxY + s(16), 0));
    EXPECT_FALSE(f.panel.IsOpen());
    EXPECT_EQ(f.events, (std::vector<std::string>{"close"}));
    EXPECT_FALSE(f.panel.OnMouseDown(50, f.rowY(0), 0));
    EXPECT_FALSE(f.panel.CanReceiveMouse());
    EXPECT_FALSE(f.panel.CanFocus());
}

TEST(SearchResultsPanel, WheelMovesAtOnceEvenWithAnimations) {
    ResultsFixture f;
    AnimationManager anim;
    f.panel.GetList()->animationManager = &anim;
    f.open(100);
    EXPECT_EQ(f.panel.GetList()->GetScrollPos(), 0);
    EXPECT_TRUE(f.panel.OnMouseScroll(120.0f, false));
    EXPECT_GT(f.panel.GetList()->GetScrollPos(), 0);
    // Hit tests are in root coordinates, over the control's rectangle.
    EXPECT_TRUE(f.panel.HitTest(480, 28));
    EXPECT_FALSE(f.panel.HitTest(479, 28));
    EXPECT_EQ(f.panel.GetPanelWidth(), static_cast<uint32_t>(s(320)));
}
