// Renders a demo scene through the control tree and the Cairo renderer to a PNG file, so anyone
// can look at what the renderer draws: render_demo out.png [scale]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ui/cairo/cairo_renderer.h"
#include "ui/framework/control.h"

using namespace wqz_nimbrel;

namespace {

void drawScene(Control& root) {
    const uint32_t panel = Control::GetColorFromHEX(L"F3F3F3");
    const uint32_t accent = Control::GetColorFromHEX(L"007ACC");
    const uint32_t text = Control::GetColorFromHEX(L"1E1E1E");
    const uint32_t grey = Control::GetColorFromHEX(L"808080");
    const uint32_t border = Control::GetColorFromHEX(L"C8C8C8");

    // A tab bar: tabs are paths with rounded top corners.
    Control tabs(&root, 0, 0, 640, 32);
    tabs.DrawRect(panel, 0, 0, 640, 32);
    const wchar_t* names[] = {L"firmware.bin", L"\u65E5\u672C\u8A9E.dat", L"(empty)"};
    int x = 8;
    for (int i = 0; i < 3; ++i) {
        // Each tab is its label's width plus 12 pixels of padding on each side. Tabs start at x =
        // 8 and sit 4 pixels apart.
        int w = tabs.GetTextWidth(names[i], L"Segoe UI", 10, false) + 24;
        PathPoint shape[] = {{x, 32}, {x, 6}, {x + w, 6}, {x + w, 32}};
        tabs.DrawPath(i == 0 ? Control::GetColorFromRGB(255, 255, 255) : panel, shape, 4, 6, 1.0f, border);
        tabs.Text(names[i], i == 0 ? text : grey, x + 12, 10, L"Segoe UI", 10, i == 0);
        x += w + 4;
    }
    // The underline at y = 31 spans the first tab, measured with bold set because that tab's label
    // is drawn bold.
    tabs.DrawLine(accent, 8, 31, 8 + tabs.GetTextWidth(names[0], L"Segoe UI", 10, true) + 24, 31, 2.0f);

    // A hex view: offsets, bytes, text, a selection and a coloured region.
    Control hex(&root, 0, 40, 640, 200);
    const int cell = hex.GetTextWidth(L"0", L"Consolas", 10, false);
    // A row is the font's line height plus 2 pixels. cell is one digit's width, so each byte takes
    // 3 cells: two digits and a gap.
    const int row = hex.GetTextHeight(L"", L"Consolas", 10) + 2;
    // The selection starts at the first byte column of the third row and spans six bytes (3 * 6
    // cells).
    hex.DrawRect(Control::GetColorFromRGBA(255, 200, 0, 90), 10 * cell, 2 * row, 3 * cell * 6, row);
    // The rounded region starts at byte 8 and covers bytes 8 to 11 over the first two rows.
    hex.DrawRoundedRect(Control::GetColorFromRGBA(0, 122, 204, 60), 10 * cell + 3 * cell * 8, 0,
                        3 * cell * 4, row * 2, 3, 1.0f, accent);
    for (int r = 0; r < 8; ++r) {
        wchar_t buf[16];
        std::swprintf(buf, 16, L"%08X", r * 16);
        hex.Text(buf, grey, 0, r * row, L"Consolas", 10, false);
        for (int c = 0; c < 16; ++c) {
            // The bytes are made up. Row 1, column 2 gives (37 + 22) & 0xFF = 59 (0x3B), shown in
            // the text column as ';'. Row 0, column 0 gives 0, drawn grey and shown as '.'.
            unsigned byte = (r * 37 + c * 11) & 0xFF;
            std::swprintf(buf, 16, L"%02X", byte);
            hex.Text(buf, byte == 0 ? grey : text, 10 * cell + c * 3 * cell, r * row, L"Consolas", 10, false);
            wchar_t ch[2] = {byte >= 0x20 && byte < 0x7F ? wchar_t(byte) : L'.', 0};
            // The text column begins after 10 offset cells, 48 byte cells and one gap cell, with
            // one cell per byte.
            hex.Text(ch, text, 10 * cell + 49 * cell + c * cell, r * row, L"Consolas", 10, false);
        }
    }

    // A panel clipped to its rectangle, with text that runs past it.
    Control side(&root, 0, 250, 640, 110);
    side.DrawRoundedRect(panel, 8, 0, 300, 100, 8, 1.0f, border);
    side.PushClipRect(8, 0, 300, 100);
    side.Text(L"Mixed scripts: Latin, \u4E2D\u6587, \u2605 \U0001F600 and a long tail that is clipped",
              text, 16, 10, L"Segoe UI", 10, false);
    side.Text(L"Bold 14 pt", accent, 16, 36, L"Segoe UI", 14, true);
    side.Text(L"Invalid byte: [\xDC80]", text, 16, 68, L"Consolas", 10, false);
    side.PopClipRect();

    // Shapes: a rounded triangle, a star, a circle-like rounded square, lines of several widths.
    PathPoint triangle[] = {{340, 340}, {400, 260}, {460, 340}};
    root.DrawPath(Control::GetColorFromHEX(L"CC3333"), triangle, 3, 10, 2.0f, text);
    PathPoint star[10];
    for (int i = 0; i < 10; ++i) {
        // Ten points 36 degrees apart, starting straight up, alternate between radius 42 (tips)
        // and 18 (inner corners). Point 0 is (540, 258), and int() truncates toward zero.
        double a = -3.14159265 / 2 + i * 3.14159265 / 5;
        double radius = i % 2 ? 18 : 42;
        star[i] = {int(540 + radius * std::cos(a)), int(300 + radius * std::sin(a))};
    }
    root.DrawPath(Control::GetColorFromHEX(L"E0B000"), star, 10, 3, 1.0f, text);
    root.DrawRoundedRect(accent, 590, 260, 40, 40, 20, 0.0f, 0);
    // Draws four lines of widths 0.5, 1.5, 2.5 and 3.5, each from (580, 320 + 10i) to (630, 310 +
    // 12i).
    for (int i = 0; i < 4; ++i) root.DrawLine(text, 580, 320 + i * 10, 630, 310 + i * 12, 0.5f + i);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s out.png [scale]\n", argv[0]);
        return 2;
    }
    // strtof gives 0 for text that is not a number, which the range check refuses. The negated
    // form also refuses NaN.
    float scale = argc > 2 ? std::strtof(argv[2], nullptr) : 1.0f;
    if (!(scale > 0.0f && scale <= 8.0f)) {
        std::fprintf(stderr, "scale must be between 0 and 8\n");
        return 2;
    }
    // Ownership passes to root; the raw pointer is kept only to call WriteToPng after painting.
    auto* renderer = new CairoRenderer();
    Control root(nullptr, std::unique_ptr<IRenderer>(renderer));
    root.SetSize(640, 370);
    ControlWindowHooks hooks;
    hooks.deviceScale = [scale] { return scale; };
    root.SetWindowHooks(hooks);
    // Size and hooks are set before preparePaint, and all drawing happens between it and endPaint.
    if (!root.preparePaint(nullptr)) {
        std::fprintf(stderr, "cannot create a surface\n");
        return 1;
    }
    drawScene(root);
    root.endPaint();
    // Called after endPaint, so the saved image holds the finished drawing.
    if (!renderer->WriteToPng(argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
