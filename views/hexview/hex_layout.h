// The geometry of the hex view in one frame or one mouse event: the x positions of the columns,
// the cells of the bytes, the byte under a pointer, the shapes of a painted byte range, and the
// text forms of offsets and bytes. Painting and the mouse use the same numbers, so a press lands
// on the byte that is drawn under it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "ui/framework/renderer.h"

namespace wqz_nimbrel {

struct HexLayout {
    int cw = 1;  // character width, never 0
    int lh = 1;  // line height, never 0
    int margin = 8;
    unsigned bytesPerRow = 16;
    unsigned groupSize = 1;
    int offsetX = 0;
    int hexX = 0;
    int textX = 0;
    int labelX = 0;
    int hexColumnWidth = 0;
    int textColumnWidth = 0;

    // Left edge of the digits of byte `col` of a row.
    int hexCellLeft(unsigned col) const { return hexX + cw * static_cast<int>(2 * col + col / groupSize); }
    // Right end of the digits of the byte before column `col` (col >= 1).
    int hexDigitsEnd(unsigned col) const { return hexCellLeft(col - 1) + 2 * cw; }
    int textCellLeft(unsigned col) const { return textX + cw * static_cast<int>(col); }

    bool inHexColumn(int x) const { return x >= hexX && x <= hexX + hexColumnWidth; }
    bool inTextColumn(int x) const { return x >= textX && x <= textX + textColumnWidth; }
    // The byte of a row under x in the hexadecimal column: a byte owns its two digits and the
    // space after them; at or past the last digits, the last byte. x must not lie left of hexX.
    unsigned byteAtHexX(int x) const;
    // The byte under x in the text column, at most the row's last byte.
    unsigned byteAtTextX(int x) const;
};

// Top of row `row` in view coordinates, saturated so that rows far from the view stay far from
// it instead of wrapping into it.
inline int64_t HexRowTop(uint64_t row, int lh, int margin, int64_t scrollPos) {
    constexpr int64_t kFar = std::numeric_limits<int64_t>::max() / 4;
    if (row > static_cast<uint64_t>(kFar / lh)) return kFar;
    return margin + static_cast<int64_t>(row) * lh - scrollPos;
}

// One column's shape of a painted byte range: a rounded rectangle or a polygon of 6 or 8 corners.
struct RegionShape {
    bool isRect = true;
    int x = 0, y = 0, w = 0, h = 0;
    PathPoint points[8];
    size_t count = 0;
};

// The shapes of the range [from, to) in the hexadecimal and the text column, cut to the rows
// [firstRow, lastRow). Row r's top lies at margin + r x lh - scrollPos. False when nothing of the
// range is visible.
bool ComputeRegionShapes(const HexLayout& layout, uint64_t from, uint64_t to, uint64_t firstRow, uint64_t lastRow,
                         int64_t scrollPos, RegionShape& hex, RegionShape& text);

// "0x" and lower-case digits: 8 below 2^32, else 2 per byte of the smallest count of 5 to 8
// bytes that holds the offset.
std::wstring FormatOffset(uint64_t offset);
// The widest offset text up to maxOffset with every digit 0; the offset column is measured on it.
std::wstring OffsetWidthSample(uint64_t maxOffset);
// Two lower-case digits per byte, a space before every byte whose index is a non-zero multiple
// of groupSize.
std::wstring FormatHexBytes(const uint8_t* bytes, size_t count, unsigned groupSize);
// The character shown for a byte in the text column: itself for 32-126, else '.'.
inline wchar_t PrintableChar(uint8_t byte) { return byte >= 32 && byte <= 126 ? static_cast<wchar_t>(byte) : L'.'; }

// Text that came from a file (tag names, string values) made fit to draw: cut at its first NUL,
// with escaped bytes, surrogates and values past U+10FFFF shown as U+FFFD and control
// characters as '.'. Reads at most `limit` characters of it (0: all).
std::wstring DisplayableText(const std::wstring& text, size_t limit = 0);

}  // namespace wqz_nimbrel
