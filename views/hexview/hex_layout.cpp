/*
 * Holds the arithmetic of the byte grid. It maps an x position to a byte column, turns a byte
 * range into the shapes that fill it over the visible rows, and formats offsets and hex bytes and
 * makes text fit to draw. Hex cells are two digits wide, with one gap cell after each full group;
 * text cells are one character wide.
 */
#include "views/hexview/hex_layout.h"

#include <algorithm>

namespace wqz_nimbrel {

unsigned HexLayout::byteAtHexX(int x) const {
    // Hex cells are counted from hexX; a point left of the column counts as cell 0.
    const int cell = std::max(0, x - hexX) / cw;
    for (unsigned i = 0; i + 1 < bytesPerRow; ++i) {
        // Byte i+1 starts after 2(i+1) digit cells plus one gap per finished group. With groupSize
        // 4, byte 4 starts at cell 9, so cell 8, the gap, still picks byte 3.
        const int next = static_cast<int>(2 * (i + 1) + (i + 1) / groupSize);
        if (cell < next) return i;
    }
    // Anything right of the last boundary is the last byte.
    return bytesPerRow - 1;
}

unsigned HexLayout::byteAtTextX(int x) const {
    const int index = std::max(0, x - textX) / cw;
    // One cell per byte, clamped to the row at both ends.
    return std::min(static_cast<unsigned>(index), bytesPerRow - 1);
}

bool ComputeRegionShapes(const HexLayout& l, uint64_t from, uint64_t to, uint64_t firstRow, uint64_t lastRow,
                         int64_t scrollPos, RegionShape& hex, RegionShape& text) {
    if (from >= to || firstRow >= lastRow) return false;
    const uint64_t bpr = l.bytesPerRow;
    // Only rows that are both in the range and among the visible rows are shaped.
    const uint64_t first = std::max(from / bpr, firstRow);
    const uint64_t last = std::min((to - 1) / bpr, lastRow - 1);
    if (last < first) return false;
    // The columns are exact only on the range's own first and last rows. Where the view cuts the
    // range off, the shape runs from column 0 or to the row's end. endCol is exclusive: a range
    // ending at 40, at 16 per row, ends at column 8 of row 2.
    const unsigned startCol = from / bpr == first ? static_cast<unsigned>(from - first * bpr) : 0;
    const unsigned endCol = (to - 1) / bpr == last ? static_cast<unsigned>(to - last * bpr) : l.bytesPerRow;
    // Only visible rows get here, so their positions fit an int.
    const int top = static_cast<int>(l.margin + static_cast<int64_t>(first) * l.lh - scrollPos);
    const int lastTop = static_cast<int>(l.margin + static_cast<int64_t>(last) * l.lh - scrollPos);
    const int bottom = lastTop + l.lh;

    if (first == last) {
        const unsigned endColumn = std::max(endCol, startCol + 1);
        hex = RegionShape{};
        hex.x = l.hexCellLeft(startCol);
        hex.w = l.hexDigitsEnd(endColumn) - hex.x;
        hex.y = top;
        hex.h = l.lh;
        text = RegionShape{};
        text.x = l.textCellLeft(startCol);
        text.w = l.textCellLeft(endColumn) - text.x;
        text.y = top;
        text.h = l.lh;
        return true;
    }
    // Whole rows from edge to edge make a plain rectangle.
    if (startCol == 0 && endCol == l.bytesPerRow) {
        hex = RegionShape{};
        hex.x = l.hexX;
        hex.w = l.hexColumnWidth;
        hex.y = top;
        hex.h = bottom - top;
        text = RegionShape{};
        text.x = l.textX;
        text.w = l.cw * static_cast<int>(l.bytesPerRow);
        text.y = top;
        text.h = bottom - top;
        return true;
    }
    // A polygon that follows the rows: from the start column along the first row to the right
    // edge, down to the last row, back to the end column, down to the bottom, across to the left
    // edge and up to the first row's bottom. A full first or last row drops its two step corners.
    const bool firstFull = startCol == 0;
    const bool lastFull = endCol == l.bytesPerRow;
    auto build = [&](RegionShape& shape, int left, int right, int startX, int endX) {
        shape = RegionShape{};
        shape.isRect = false;
        PathPoint* p = shape.points;
        size_t n = 0;
        p[n++] = {firstFull ? left : startX, top};
        p[n++] = {right, top};
        if (lastFull) {
            p[n++] = {right, bottom};
        } else {
            p[n++] = {right, lastTop};
            p[n++] = {endX, lastTop};
            p[n++] = {endX, bottom};
        }
        p[n++] = {left, bottom};
        if (!firstFull) {
            p[n++] = {left, top + l.lh};
            p[n++] = {startX, top + l.lh};
        }
        shape.count = n;
    };
    build(hex, l.hexX, l.hexDigitsEnd(l.bytesPerRow), l.hexCellLeft(startCol), l.hexDigitsEnd(std::max(endCol, 1u)));
    build(text, l.textX, l.textCellLeft(l.bytesPerRow), l.textCellLeft(startCol), l.textCellLeft(endCol));
    return true;
}

std::wstring FormatOffset(uint64_t offset) {
    unsigned digits = 8;
    // Eight digits below 2^32. Above that, two digits per byte up to the highest non-zero byte:
    // 2^32 prints as 0x0100000000, which has ten digits.
    if (offset >> 32) {
        unsigned bytes = 5;
        while (bytes < 8 && (offset >> (8 * bytes)) != 0) ++bytes;
        digits = 2 * bytes;
    }
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring out(2 + digits, L'0');
    out[1] = L'x';
    for (unsigned i = 0; i < digits; ++i) out[1 + digits - i] = kDigits[(offset >> (4 * i)) & 0xF];
    return out;
}

std::wstring OffsetWidthSample(uint64_t maxOffset) {
    std::wstring sample = FormatOffset(maxOffset);
    // Zeros replace the digits, so the measured width depends only on how many digits the offset
    // needs.
    std::fill(sample.begin() + 2, sample.end(), L'0');
    return sample;
}

std::wstring FormatHexBytes(const uint8_t* bytes, size_t count, unsigned groupSize) {
    static const wchar_t kDigits[] = L"0123456789abcdef";
    if (groupSize == 0) groupSize = 1;
    std::wstring out;
    out.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        // A space goes before each group but the first: bytes 12 34 56 with groupSize 2 give 1234
        // 56.
        if (i != 0 && i % groupSize == 0) out.push_back(L' ');
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0xF]);
    }
    return out;
}

std::wstring DisplayableText(const std::wstring& text, size_t limit) {
    const size_t count = limit == 0 ? text.size() : std::min(limit, text.size());
    std::wstring out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const wchar_t c = text[i];
        // Text ends at the first NUL, even before limit.
        if (c == 0) break;
        const uint32_t code = static_cast<uint32_t>(c);
        // Surrogate code units and values beyond 0x10FFFF become U+FFFD.
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            out.push_back(L'\uFFFD');
        } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            // Control characters have no glyph: '.', as in the text column.
            out.push_back(L'.');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace wqz_nimbrel
