// Geometry, text forms and the range index of the hex view, without a view.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "views/hexview/hex_layout.h"
#include "views/hexview/range_index.h"

using namespace wqz_nimbrel;

namespace {

// 16 bytes in groups of one, 7-pixel cells, 16-pixel lines, as a recording renderer measures.
HexLayout MakeLayout() {
    HexLayout l;
    l.cw = 7;
    l.lh = 16;
    l.margin = 8;
    l.bytesPerRow = 16;
    l.groupSize = 1;
    l.offsetX = 8;
    l.hexX = 8 + 70 + 16;
    l.hexColumnWidth = 7 * 47;
    l.textX = l.hexX + l.hexColumnWidth + 16;
    l.textColumnWidth = 7 * 16;
    l.labelX = l.textX + l.textColumnWidth + 16;
    return l;
}

}  // namespace

TEST(HexTextForms, Offsets) {
    struct Case {
        uint64_t offset;
        const wchar_t* text;
    } cases[] = {
        {0, L"0x00000000"},
        {0x10, L"0x00000010"},
        {0xFFFFFFFFull, L"0xffffffff"},
        {1ull << 32, L"0x0100000000"},
        {0xFFFFFFFFFFull, L"0xffffffffff"},
        {1ull << 40, L"0x010000000000"},
        {1ull << 56, L"0x0100000000000000"},
        {~0ull, L"0xffffffffffffffff"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatOffset(c.offset), c.text) << c.offset;
    EXPECT_EQ(OffsetWidthSample(100), L"0x00000000");
    EXPECT_EQ(OffsetWidthSample(1ull << 32), L"0x0000000000");
}

TEST(HexTextForms, BytesAndDisplayText) {
    const uint8_t bytes[] = {0xDE, 0xAD, 0xBE, 0xEF};
    EXPECT_EQ(FormatHexBytes(bytes, 4, 1), L"de ad be ef");
    EXPECT_EQ(FormatHexBytes(bytes, 4, 2), L"dead beef");
    EXPECT_EQ(FormatHexBytes(bytes, 0, 1), L"");
    EXPECT_EQ(PrintableChar(0), L'.');
    EXPECT_EQ(PrintableChar('A'), L'A');
    EXPECT_EQ(PrintableChar(127), L'.');
    EXPECT_EQ(PrintableChar(0xE9), L'.');

    // Text from a file: cut at the NUL, escapes and surrogates made displayable.
    std::wstring raw = L"ab";
    raw.push_back(static_cast<wchar_t>(0xDC80 + 0xFF));
    raw.push_back(static_cast<wchar_t>(0x110000));
    raw.push_back(L'c');
    raw.push_back(L'\0');
    raw += L"hidden";
    EXPECT_EQ(DisplayableText(raw), L"ab\uFFFD\uFFFDc");
    EXPECT_EQ(DisplayableText(raw, 3), L"ab\uFFFD");
}

TEST(HexLayout, ByteUnderThePointerAtColumnEdges) {
    const HexLayout l = MakeLayout();
    struct Case {
        int x;
        unsigned hexByte;
    } cases[] = {
        {l.hexX, 0},                       // first digit of byte 0
        {l.hexX + 2 * 7 - 1, 0},           // end of its digits
        {l.hexX + 2 * 7, 0},               // the space after byte 0 belongs to it
        {l.hexX + 3 * 7, 1},               // first digit of byte 1
        {l.hexX + 3 * 7 - 1, 0},           // last pixel before it
        {l.hexX + 45 * 7, 15},             // digits of the last byte
        {l.hexX + l.hexColumnWidth, 15},   // right edge of the column
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(l.inHexColumn(c.x)) << c.x;
        EXPECT_EQ(l.byteAtHexX(c.x), c.hexByte) << c.x - l.hexX;
    }
    EXPECT_FALSE(l.inHexColumn(l.hexX - 1));
    EXPECT_FALSE(l.inHexColumn(l.hexX + l.hexColumnWidth + 1));
    EXPECT_EQ(l.byteAtTextX(l.textX), 0u);
    EXPECT_EQ(l.byteAtTextX(l.textX + 6), 0u);
    EXPECT_EQ(l.byteAtTextX(l.textX + 7), 1u);
    EXPECT_EQ(l.byteAtTextX(l.textX + l.textColumnWidth), 15u);  // right edge: the last byte

    // Groups of four: the gap after every fourth byte belongs to that byte.
    HexLayout g = l;
    g.groupSize = 4;
    EXPECT_EQ(g.hexCellLeft(4), g.hexX + 7 * 9);
    EXPECT_EQ(g.byteAtHexX(g.hexX + 7 * 8), 3u);
    EXPECT_EQ(g.byteAtHexX(g.hexX + 7 * 9), 4u);
}

TEST(HexLayout, RegionShapes) {
    const HexLayout l = MakeLayout();
    RegionShape hex, text;
    // Within one row: a rectangle over the digits of bytes 2..4 and their gaps.
    ASSERT_TRUE(ComputeRegionShapes(l, 2, 5, 0, 10, 0, hex, text));
    EXPECT_TRUE(hex.isRect);
    EXPECT_EQ(hex.x, l.hexX + 6 * 7);
    EXPECT_EQ(hex.w, 8 * 7);
    EXPECT_EQ(hex.y, 8);
    EXPECT_EQ(hex.h, 16);
    EXPECT_TRUE(text.isRect);
    EXPECT_EQ(text.x, l.textX + 14);
    EXPECT_EQ(text.w, 21);

    // Whole rows: one rectangle per column.
    ASSERT_TRUE(ComputeRegionShapes(l, 16, 48, 0, 10, 0, hex, text));
    EXPECT_TRUE(hex.isRect);
    EXPECT_EQ(hex.x, l.hexX);
    EXPECT_EQ(hex.w, l.hexColumnWidth);
    EXPECT_EQ(hex.y, 8 + 16);
    EXPECT_EQ(hex.h, 32);
    EXPECT_EQ(text.w, 7 * 16);

    struct Case {
        uint64_t from, to;
        size_t corners;
    } cases[] = {
        {5, 37, 8},   // mid-row to mid-row
        {16, 37, 6},  // row start to mid-row
        {5, 48, 6},   // mid-row to a row end
        {14, 18, 8},  // two rows whose parts do not overlap
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ComputeRegionShapes(l, c.from, c.to, 0, 10, 0, hex, text));
        EXPECT_FALSE(hex.isRect);
        EXPECT_EQ(hex.count, c.corners) << c.from << ".." << c.to;
        EXPECT_EQ(text.count, c.corners) << c.from << ".." << c.to;
    }
    // 5..37 in the text column: starts at column 5 of row 0 and ends after column 4 of row 2.
    ASSERT_TRUE(ComputeRegionShapes(l, 5, 37, 0, 10, 0, hex, text));
    const std::vector<std::pair<int, int>> expected = {
        {l.textX + 35, 8},  {l.textX + 112, 8}, {l.textX + 112, 40}, {l.textX + 35, 40},
        {l.textX + 35, 56}, {l.textX, 56},      {l.textX, 24},       {l.textX + 35, 24},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(text.points[i].x, expected[i].first) << i;
        EXPECT_EQ(text.points[i].y, expected[i].second) << i;
    }

    // Cut to the visible rows 10..20 with the view scrolled by 10 lines: a range from row 2 to
    // row 12 starts at the top of row 10, as a full row there.
    ASSERT_TRUE(ComputeRegionShapes(l, 40, 200, 10, 20, 160, hex, text));
    EXPECT_FALSE(hex.isRect);
    EXPECT_EQ(hex.count, 6u);
    EXPECT_EQ(hex.points[0].x, l.hexX);
    EXPECT_EQ(hex.points[0].y, 8);
    // Entirely outside, or empty: nothing.
    EXPECT_FALSE(ComputeRegionShapes(l, 0, 160, 10, 20, 160, hex, text));
    EXPECT_FALSE(ComputeRegionShapes(l, 400, 500, 10, 20, 160, hex, text));
    EXPECT_FALSE(ComputeRegionShapes(l, 7, 7, 0, 10, 0, hex, text));
}

TEST(HexLayout, RowTopsFarAwayDoNotWrap) {
    EXPECT_EQ(HexRowTop(3, 16, 8, 0), 56);
    EXPECT_EQ(HexRowTop(3, 16, 8, 40), 16);
    EXPECT_GT(HexRowTop(~0ull / 16, 16, 8, 0), int64_t{1} << 40);
}

TEST(RangeIndex, AgreesWithANaiveScan) {
    std::mt19937_64 rng(7);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::pair<uint64_t, uint64_t>> ranges(rng() % 700);
        for (auto& r : ranges) {
            r.first = rng() % 10000;
            const uint64_t kind = rng() % 10;
            r.second = r.first + (kind == 0 ? rng() % 5000 : kind == 1 ? 0 : rng() % 20);
        }
        std::stable_sort(ranges.begin(), ranges.end(), [](auto& a, auto& b) { return a.first < b.first; });
        RangeIndex index;
        index.build(ranges.size(), [&](size_t p) { return ranges[p].second; });
        for (int q = 0; q < 50; ++q) {
            const uint64_t from = rng() % 11000;
            const uint64_t to = from + 1 + rng() % 300;
            std::vector<size_t> got, want;
            index.forEachOverlapping(
                from, to, [&](size_t p) { return ranges[p].first; }, [&](size_t p) { return ranges[p].second; },
                [&](size_t p) { got.push_back(p); });
            for (size_t p = 0; p < ranges.size(); ++p)
                if (ranges[p].first < to && ranges[p].second > from) want.push_back(p);
            ASSERT_EQ(got, want) << "round " << round << " window " << from << ".." << to;
        }
    }
}
