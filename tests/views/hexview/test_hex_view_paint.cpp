// What the hex view draws, read back from a recording renderer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "hex_view_fixture.h"

using namespace hexview_test;
using Op = RecordingRenderer::Op;
using Call = RecordingRenderer::Call;

namespace {

const HexViewStyle kStyle;

// Rounded rectangles of one fill colour, in drawing order.
std::vector<Call> RectsOf(const ViewFixture& f, uint32_t colour) {
    std::vector<Call> out;
    for (const Call& c : f.rec->CallsOf(Op::RoundedRect))
        if (c.colour == colour) out.push_back(c);
    return out;
}

std::vector<Call> PathsOf(const ViewFixture& f, uint32_t colour) {
    std::vector<Call> out;
    for (const Call& c : f.rec->CallsOf(Op::Path))
        if (c.colour == colour) out.push_back(c);
    return out;
}

// Shapes (rectangles and paths) outlined in a colour, in the hexadecimal column only.
size_t HexOutlines(const ViewFixture& f, uint32_t border) {
    size_t n = 0;
    for (const Call& c : f.rec->calls) {
        if ((c.op != Op::RoundedRect && c.op != Op::Path) || c.borderColour != border || c.width != 1.0f) continue;
        const int x = c.op == Op::Path ? c.points[0].x : c.x;
        if (x >= kHexX && x < kTextX) ++n;
    }
    return n;
}

const Call* TextCall(const ViewFixture& f, const std::wstring& text, int y) {
    for (const Call& c : f.rec->calls)
        if (c.op == Op::Text && c.text == text && c.y == y) return &c;
    return nullptr;
}

std::string WriteSchema(ViewFixture& f, const std::string& tags) {
    const std::string path = f.dir.file("schema.json");
    nimbrel_test::writeFile(path, R"({"version": 1, "tags": )" + tags + "}");
    return path;
}

// A sparse file of `size` bytes, opened mapped.
File* OpenSparse(ViewFixture& f, uint64_t size) {
    const std::string path = f.dir.file("sparse.bin");
    if (!nimbrel_test::writeFile(path, std::vector<uint8_t>{})) return nullptr;
    if (truncate(path.c_str(), static_cast<off_t>(size)) != 0) return nullptr;
    return f.openPath(path, true);
}

}  // namespace

TEST(HexViewPaint, EmptyDocumentShowsTheOffsetAndTheAppendCell) {
    ViewFixture f;
    File* doc = f.openEmpty();
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(f.view.repaint(nullptr));
    ASSERT_TRUE(f.view.repaint(doc));
    ASSERT_TRUE(f.paint());
    std::vector<std::wstring> texts;
    for (const Call& c : f.texts()) texts.push_back(c.text);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"0x00000000"}));
    const auto cells = RectsOf(f, kStyle.selectionActiveBgColor);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].x, kHexX);
    EXPECT_EQ(cells[0].y, kMargin);
    EXPECT_EQ(cells[0].w, 2 * kCw);
    EXPECT_EQ(cells[0].h, kLh);
    EXPECT_EQ(f.view.GetScrollbar()->GetContentHeight(), static_cast<uint64_t>(kLh + 2 * kMargin));
    // In the text column the cell is one character wide.
    f.key(InputKey::Tab);
    ASSERT_TRUE(f.paint());
    const auto textCell = RectsOf(f, kStyle.selectionActiveBgColor);
    ASSERT_EQ(textCell.size(), 1u);
    EXPECT_EQ(textCell[0].x, kTextX);
    EXPECT_EQ(textCell[0].w, kCw);
}

TEST(HexViewPaint, RowsAndTheAppendPosition) {
    struct Case {
        size_t size;
        int appendX, appendY;
        uint64_t contentRows;
    } cases[] = {
        {16, kHexX, kMargin + kLh, 2},          // a new row for the append position
        {17, kHexX + 3 * kCw, kMargin + kLh, 2},  // right after the one byte of the second row
        {32, kHexX, kMargin + 2 * kLh, 3},
    };
    for (const Case& c : cases) {
        ViewFixture f;
        ASSERT_NE(f.open(Iota(c.size)), nullptr);
        f.view.SetSelection(c.size - 1, c.size - 1);
        f.key(InputKey::Right);
        ASSERT_TRUE(f.paint());
        const std::wstring offset = FormatOffset((c.size / 16) * 16);
        EXPECT_NE(TextCall(f, offset, c.appendY), nullptr) << c.size;
        const auto cells = RectsOf(f, kStyle.selectionActiveBgColor);
        ASSERT_FALSE(cells.empty());
        EXPECT_EQ(cells.back().x, c.appendX) << c.size;
        EXPECT_EQ(cells.back().y, c.appendY) << c.size;
        EXPECT_EQ(f.view.GetScrollbar()->GetContentHeight(), c.contentRows * kLh + 2 * kMargin) << c.size;
    }
    // 17 bytes: the second row holds one byte.
    ViewFixture f;
    ASSERT_NE(f.open(Iota(17)), nullptr);
    ASSERT_TRUE(f.paint());
    EXPECT_EQ(f.textsAt(kMargin + kLh), (std::vector<std::wstring>{L"0x00000010", L"10", L"."}));
    EXPECT_EQ(f.textsAt(kMargin).size(), 33u);
    EXPECT_EQ(f.view.GetScrollbar()->GetContentHeight(), static_cast<uint64_t>(2 * kLh + 2 * kMargin));
}

TEST(HexViewPaint, PartlyVisibleLastRowIsDrawn) {
    ViewFixture f;
    ASSERT_NE(f.open(Iota(4096)), nullptr);
    f.area.SetSize(800, 96);  // a whole number of lines
    ASSERT_TRUE(f.paint());
    f.view.GetScrollbar()->SetScrollPos(10 * kLh);
    ASSERT_TRUE(f.paint());
    // Row 15's top lies at 8 + 15 x 16 - 160 = 88: its upper half shows.
    EXPECT_NE(TextCall(f, L"0x000000f0", 88), nullptr);
    EXPECT_EQ(TextCall(f, L"0x00000100", 104), nullptr);
    // The row cut by the top is drawn too.
    EXPECT_NE(TextCall(f, L"0x00000090", -8), nullptr);
}

TEST(HexViewPaint, ZeroBytesAndSearchSelectionColours) {
    ViewFixture f;
    ASSERT_NE(f.open({0x00, 0x41, 0x01}), nullptr);
    ASSERT_TRUE(f.paint());
    auto colourOf = [&](const std::wstring& text, int x) {
        for (const Call& c : f.texts())
            if (c.text == text && c.x == x) return c.colour;
        return 0u;
    };
    EXPECT_EQ(colourOf(L"00", kHexX), kStyle.zeroBytesTextColor);
    EXPECT_EQ(colourOf(L".", kTextX), kStyle.zeroBytesTextColor);
    EXPECT_EQ(colourOf(L"41", kHexX + 3 * kCw), kStyle.editorTextColor);
    EXPECT_EQ(colourOf(L".", kTextX + 2 * kCw), kStyle.editorTextColor);  // not printable, not zero
    f.view.style.highlightZeroBytes = false;
    ASSERT_TRUE(f.paint());
    EXPECT_EQ(colourOf(L"00", kHexX), kStyle.editorTextColor);

    f.view.SetSearchSelection(1, 2);
    ASSERT_TRUE(f.paint());
    EXPECT_EQ(colourOf(L"41", kHexX + 3 * kCw), kStyle.searchSelectionTextColor);
    EXPECT_EQ(colourOf(L"00", kHexX), kStyle.editorTextColor);
    const auto fills = RectsOf(f, kStyle.searchSelectionBgColor);
    ASSERT_EQ(fills.size(), 2u);  // both columns, outlined
    EXPECT_EQ(fills[0].borderColour, kStyle.searchSelectionBorderColor);
    EXPECT_EQ(fills[0].width, 1.0f);
}

TEST(HexViewPaint, SelectionShapesFollowTheRows) {
    ViewFixture f;
    ASSERT_NE(f.open(Iota(256)), nullptr);
    struct Case {
        uint64_t a, b;
        size_t corners;  // 0: a rectangle
    } cases[] = {{5, 36, 8}, {16, 36, 6}, {5, 47, 6}, {16, 47, 0}, {3, 9, 0}};
    for (const Case& c : cases) {
        f.view.SetSelection(c.a, c.b);
        ASSERT_TRUE(f.paint());
        const uint32_t active = kStyle.selectionActiveBgColor, inactive = kStyle.selectionInactiveBgColor;
        if (c.corners == 0) {
            EXPECT_EQ(RectsOf(f, active).size(), 1u) << c.a;
            EXPECT_EQ(RectsOf(f, inactive).size(), 1u) << c.a;
            continue;
        }
        const auto hex = PathsOf(f, active);
        const auto text = PathsOf(f, inactive);
        ASSERT_EQ(hex.size(), 1u) << c.a;
        ASSERT_EQ(text.size(), 1u) << c.a;
        EXPECT_EQ(hex[0].points.size(), c.corners) << c.a;
        EXPECT_EQ(text[0].points.size(), c.corners) << c.a;
        EXPECT_GE(text[0].points[0].x, kTextX);
    }
}

TEST(HexViewPaint, OtherOccurrencesOfTheSelection) {
    ViewFixture f;
    // 01 02 occurs at 0, 2, 4 and 9; 01 01 01 01 at 12 holds two windows of 01 01, not three.
    ASSERT_NE(f.open({1, 2, 1, 2, 1, 2, 9, 9, 9, 1, 2, 9, 1, 1, 1, 1, 7, 7}), nullptr);
    f.view.SetSelection(0, 0);
    ASSERT_TRUE(f.paint());
    EXPECT_EQ(HexOutlines(f, kStyle.selectionMatchBorderColor), 0u);  // one byte: below the minimum
    f.view.SetSelection(0, 1);
    ASSERT_TRUE(f.paint());
    EXPECT_EQ(HexOutlines(f, kStyle.selectionMatchBorderColor), 3u);  // 2, 4 and 9; not 0 itself
    f.view.SetSelection(12, 13);
    ASSERT_TRUE(f.paint());
    EXPECT_EQ(HexOutlines(f, kStyle.selectionMatchBorderColor), 1u);  // 14..15; never overlapping
    f.view.style.highlightMatches = 0;
    ASSERT_TRUE(f.paint());
    EXPECT_EQ(HexOutlines(f, kStyle.selectionMatchBorderColor), 0u);
    f.view.style.highlightMatches = 2;

    // A selection that takes in the append position matches nothing.
    f.view.SetSelection(17, 17);
    f.key(InputKey::Right, true);
    ASSERT_EQ(f.view.GetSelectionSize(), 2u);
    ASSERT_TRUE(f.paint());
    EXPECT_EQ(HexOutlines(f, kStyle.selectionMatchBorderColor), 0u);

    // With search hits shown, the hits are drawn instead of the occurrences.
    f.view.SetSelection(0, 1);
    f.view.SetSearchHighlights({{9, 2}, {5000, 3}});
    ASSERT_TRUE(f.paint());
    EXPECT_EQ(HexOutlines(f, kStyle.selectionMatchBorderColor), 3u);  // not shown yet
    f.view.showSearchHighlights = true;
    ASSERT_TRUE(f.paint());
    EXPECT_EQ(HexOutlines(f, kStyle.selectionMatchBorderColor), 0u);
    EXPECT_EQ(HexOutlines(f, kStyle.searchMatchBorderColor), 1u);
    const auto hits = RectsOf(f, kStyle.searchMatchBgColor);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].x, kHexX + 9 * 3 * kCw);
    f.view.ClearSearchHighlights();
    ASSERT_TRUE(f.paint());
    EXPECT_EQ(HexOutlines(f, kStyle.selectionMatchBorderColor), 3u);
}

TEST(HexViewPaint, SearchHitsAcrossALargeListAreFoundByPosition) {
    ViewFixture f;
    ASSERT_NE(f.open(Iota(64 * 1024)), nullptr);
    std::vector<std::pair<uint64_t, uint64_t>> hits;
    for (uint64_t at = 100; at < 64 * 1024; at += 50) hits.push_back({at, 4});
    hits.push_back({20000, 30000});  // long, starts far above the view and reaches into it
    std::reverse(hits.begin(), hits.end());  // unordered input
    f.view.SetSearchHighlights(hits);
    f.view.showSearchHighlights = true;
    ASSERT_TRUE(f.paint());
    f.view.GetScrollbar()->SetScrollPos(2000 * kLh);  // rows 2000.. (offset 32000..)
    ASSERT_TRUE(f.paint());
    size_t drawn = 0, longOne = 0;
    for (const Call& c : f.rec->calls) {
        if (c.colour != kStyle.searchMatchBgColor) continue;
        ++drawn;
        if (c.op == Op::RoundedRect && c.x == kHexX && c.w == 47 * kCw) ++longOne;
    }
    EXPECT_GE(longOne, 1u);  // the long hit covers whole visible rows
    // About 37 rows of 16 bytes are visible: hits every 50 bytes, two shapes each, plus the
    // long one; nothing far from the view.
    EXPECT_LT(drawn, 2u * 40 + 2);
    EXPECT_GT(drawn, 2u * 8);
}

TEST(HexViewPaint, TagRegionsFromAboveTheViewAndTheirLabels) {
    ViewFixture f;
    std::vector<uint8_t> bytes = Iota(4096);
    bytes[0] = 0x01;
    bytes[1] = 0x00;
    ASSERT_NE(f.open(bytes), nullptr);
    const std::string schema = WriteSchema(f, R"([
        {"name": "ver", "start_offset": 0, "length": 2, "format": "oct", "endian": "big", "color": "FF0000"},
        {"name": "blob", "start_offset": 16, "length": 20, "format": "hex"},
        {"name": "big", "start_offset": 64, "length": 3000, "color": "00FF00"},
        {"name": "early", "start_offset": 80, "length": 8},
        {"name": "shown", "start_offset": 40, "length": 1, "display": "fixed"}])");
    ASSERT_TRUE(f.view.LoadSchemaFromFile(schema));
    ASSERT_TRUE(f.paint());
    ASSERT_EQ(f.view.GetNumEvaluatedTags(), 5u);
    const EvaluatedTagList* tags = f.view.GetEvaluatedTags();
    std::wstring value;
    f.view.GetTagDisplayValue(tags->tags[0], value, 0);
    EXPECT_EQ(value, L"256");
    f.view.GetTagDisplayValue(tags->tags[1], value, 0);
    EXPECT_EQ(value, L"10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f\u2026");
    f.view.GetTagDisplayValue(tags->tags[1], value, 10);
    EXPECT_EQ(value, L"10 11 12\u2026");
    f.view.GetTagDisplayValue(tags->tags[4], value, 3);
    EXPECT_EQ(value, L"fix\u2026");

    // Labels: name and value beside the tag's row, in the tag's colour.
    const Call* name = TextCall(f, L"ver", kMargin);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->x, kLabelX + 4);
    EXPECT_EQ(name->colour, kStyle.tagDefCaptionColor);
    const Call* val = TextCall(f, L"256", kMargin);
    ASSERT_NE(val, nullptr);
    EXPECT_EQ(val->x, kLabelX + 4 + 3 * kCw + 4);
    EXPECT_EQ(RectsOf(f, 0xFF0000FFu).size(), 3u);  // two columns and the label
    const auto labelBox = RectsOf(f, 0xFF0000FFu).back();
    EXPECT_EQ(labelBox.x, kLabelX);
    EXPECT_EQ(labelBox.w, 12 + 6 * kCw);

    // Scrolled to row 100: "big" (64..3064) started above and is painted from the top of the
    // first visible row, although "early" started after it and ended long before.
    f.view.GetScrollbar()->SetScrollPos(100 * kLh);
    ASSERT_TRUE(f.paint());
    const auto big = RectsOf(f, 0xFF00FF00u);
    ASSERT_GE(big.size(), 2u);
    EXPECT_EQ(big[0].x, kHexX);
    EXPECT_EQ(big[0].y, kMargin + 99 * kLh - 100 * kLh);
    EXPECT_EQ(TextCall(f, L"ver", kMargin - 100 * kLh), nullptr);  // labels far above are skipped
}

TEST(HexViewPaint, LabelsNeedRoomAndShowFileTextSafely) {
    ViewFixture f;
    ASSERT_NE(f.open({'A', 0xFF, 'B', 0, 'x', 'y', 'z', 'w'}), nullptr);
    const std::string schema = WriteSchema(f, R"([{"name": "s", "type": "string", "length": 3}])");
    ASSERT_TRUE(f.view.LoadSchemaFromFile(schema));
    // Plug-in tags may carry anything, NULs included.
    std::vector<std::unique_ptr<TagEntity>> entities;
    entities.push_back(std::make_unique<TagEntity>());
    entities.back()->name = std::wstring(L"pl\0ug", 5);
    entities.back()->type = TagType::String;
    EvaluatedTag tag;
    tag.entity = entities.back().get();
    tag.start = 4;
    tag.end = 8;
    tag.text = std::wstring(L"ab\0cd", 5);
    f.view.GetTagEngine()->StorePluginTags(f.view.GetFile(), entities, {tag});
    ASSERT_TRUE(f.paint());
    EXPECT_NE(TextCall(f, L"A\uFFFDB", kMargin), nullptr);
    EXPECT_NE(TextCall(f, L"pl", kMargin), nullptr);
    EXPECT_NE(TextCall(f, L"ab", kMargin), nullptr);
    for (const Call& c : f.texts()) {
        EXPECT_EQ(c.text.find(L'\0'), std::wstring::npos);
        for (wchar_t ch : c.text) EXPECT_FALSE(ch >= 0xD800 && ch <= 0xDFFF);
    }

    // Without room for a character right of the text column there are no labels at all.
    f.area.SetSize(kLabelX + kMargin + kCw - 1, 600);
    ASSERT_TRUE(f.paint());
    EXPECT_EQ(TextCall(f, L"pl", kMargin), nullptr);
    EXPECT_EQ(TextCall(f, L"A\uFFFDB", kMargin), nullptr);
    f.area.SetSize(kLabelX + kMargin + 2 * kCw, 600);
    ASSERT_TRUE(f.paint());
    EXPECT_NE(TextCall(f, L"A\uFFFD\u2026", kMargin), nullptr);  // cut to the room there is
}

// Control characters in a label (the ELF magic's 0x7F, a tab, a C1 control) are drawn as the
// text column draws them: as '.'.
TEST(HexViewPaint, LabelsShowControlCharactersAsDots) {
    ViewFixture f;
    ASSERT_NE(f.open({0x7F, 'E', 'L', 'F', '\t', 'a', 0xC2, 0x85}), nullptr);
    const std::string schema = WriteSchema(f, R"([{"name": "magic", "type": "string", "length": 8}])");
    ASSERT_TRUE(f.view.LoadSchemaFromFile(schema));
    ASSERT_TRUE(f.paint());
    EXPECT_NE(TextCall(f, L".ELF.a.", kMargin), nullptr);
    for (const Call& c : f.texts())
        for (wchar_t ch : c.text) EXPECT_FALSE(ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) << static_cast<int>(ch);
}

TEST(HexViewPaint, OffsetsPast4GiBWidenTheOffsetColumn) {
    ViewFixture f;
    const uint64_t size = (1ull << 32) + 16;
    File* doc = OpenSparse(f, size);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(f.paint());
    const int hexX = kMargin + 12 * kCw + 16;  // "0x" and ten digits
    EXPECT_NE(TextCall(f, L"00", kMargin), nullptr);
    bool atWideX = false;
    for (const Call& c : f.texts()) atWideX |= c.text == L"00" && c.x == hexX;
    EXPECT_TRUE(atWideX);
    // The mouse uses the same geometry: the first digit of byte 1 on the wider layout.
    ASSERT_TRUE(f.view.OnMouseDown(hexX + 3 * kCw, RowY(0), 0));
    EXPECT_EQ(f.view.GetCaretPos(), 1u);
    f.view.OnMouseUp(hexX + 3 * kCw, RowY(0), 0);

    // The append position, a new row far below: nothing of it is drawn at the top.
    f.view.SetSelection(size - 1, size - 1);
    f.key(InputKey::Right);
    ASSERT_TRUE(f.paint());  // scrolls to the caret
    EXPECT_NE(TextCall(f, L"0x0100000000", kMargin + ((size - 16) / 16) * kLh - f.view.GetScrollbar()->GetScrollPos()),
              nullptr);
    const int64_t bottom = f.view.GetScrollbar()->GetScrollPos();
    f.view.GetScrollbar()->SetScrollPos(0);
    f.view.OnMouseScroll(0, true);  // the wheel keeps the view where it is
    ASSERT_TRUE(f.paint());
    EXPECT_GT(bottom, int64_t{1} << 31);
    EXPECT_TRUE(RectsOf(f, kStyle.selectionActiveBgColor).empty());
    for (const Call& c : f.texts()) EXPECT_NE(c.text, L"0x0100000010");
}

TEST(HexViewPaint, ZeroMetricsAndNoRendererDoNotDivideByZero) {
    ViewFixture f;
    ASSERT_NE(f.open(Iota(100)), nullptr);
    f.rec->charWidth = 0;
    f.rec->lineHeight = 0;
    EXPECT_TRUE(f.paint());
    EXPECT_TRUE(f.view.OnMouseDown(50, 50, 0));
    f.view.OnMouseMove(60, 900);
    f.view.UpdateDragAutoScroll();
    f.view.OnMouseUp(60, 900, 0);
    f.view.SetSelection(90, 95);
    EXPECT_TRUE(f.view.OnMouseScroll(40, false));

    // A view of no height scrolled to the end of a document that ends mid-row.
    ASSERT_NE(f.open(Iota(17)), nullptr);
    f.rec->charWidth = 7;
    f.rec->lineHeight = 16;
    f.area.SetSize(800, 0);
    EXPECT_TRUE(f.paint());
    f.view.GetScrollbar()->SetScrollPos(1000);
    EXPECT_TRUE(f.paint());
    EXPECT_TRUE(f.texts().empty());

    Control bare(nullptr);
    Control area(&bare, 0, 0, 400, 300);
    HexView view(&area);
    view.SetFile(f.view.GetFile());
    EXPECT_TRUE(view.repaint(f.view.GetFile()));
    EXPECT_TRUE(view.OnMouseDown(200, 40, 0));
}
