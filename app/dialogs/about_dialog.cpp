/*
 * Manages the one about window. OpenAboutDialog creates it in g_aboutDialog, and
 * ProcessAboutDialogStep pumps it each frame and deletes it once it has closed. Open builds the
 * dialog window with RenderContent as its paint function. Update dispatches events, handles Escape
 * and repaints, and Close ends the modal state and releases the window.
 */
#include "app/dialogs/about_dialog.h"

#include "app/cli/program_version.h"
#include "app/dialogs/dialog_window.h"
#include "core/text_convert.h"

namespace wqz_nimbrel {

std::unique_ptr<AboutDialog> g_aboutDialog;

bool OpenAboutDialog(const DialogHost& host) {
    // A second open while one is shown is refused; a closed instance still waiting for deletion is
    // simply replaced.
    if (g_aboutDialog && g_aboutDialog->IsOpen()) return false;
    g_aboutDialog = std::make_unique<AboutDialog>(host);
    g_aboutDialog->Open();
    return g_aboutDialog->IsOpen();
}

void ProcessAboutDialogStep() {
    if (!g_aboutDialog) return;
    if (g_aboutDialog->IsOpen()) {
        g_aboutDialog->Update();
    } else {
        g_aboutDialog.reset();
    }
}

AboutDialog::AboutDialog(const DialogHost& host_) : host(host_) {}

AboutDialog::~AboutDialog() {
    // After Close has released both pointers they are null, and this second call does nothing.
    Close();
    CloseDialogWindow(window, rootControl);
}

void AboutDialog::Open() {
    if (isOpen) return;
    DialogWindowConfig config;
    config.title = "About Nimbrel";
    config.width = host.ScaleDialogSize(400);
    config.height = host.ScaleDialogSize(300);
    if (!OpenDialogWindow(host, config, [this] { RenderContent(); }, window, rootControl)) return;
    window->SetModal(true);
    window->externalEventLoop = true;
    isOpen = true;
}

void AboutDialog::HandleInput() {
    if (isOpen && window && window->IsKeyPressed(InputKey::Escape)) Close();
}

void AboutDialog::Update() {
    if (!isOpen || !window) return;
    // Events are pumped only while the window lives and no close is pending. HandleInput may close
    // the dialog, so isOpen is checked again before repainting.
    if (window->IsOpen() && !window->IsCloseRequested()) {
        window->ProcessEvents();
        HandleInput();
        if (isOpen) RepaintDialogWindow(*window);
    }
    // A close asked for through the window system becomes a full Close here, which also clears the
    // modal state.
    if (isOpen && (!window->IsOpen() || window->IsCloseRequested())) Close();
}

void AboutDialog::Close() {
    if (!isOpen) return;
    isOpen = false;
    if (window) window->SetModal(false);
    CloseDialogWindow(window, rootControl);
}

void AboutDialog::RenderContent() {
    if (!rootControl) return;
    Control& c = *rootControl;
    const AppTheme& st = host.GetTheme();
    auto S = [this](int v) { return host.ScaleDialogSize(v); };
    auto F = [this](int v) { return host.ScaleDialogFontSize(v); };
    const int W = static_cast<int>(c.GetWidth());
    const int H = static_cast<int>(c.GetHeight());
    const std::wstring& font = host.fontName;
    // Centres text horizontally: a text 200 units wide in a 400-unit root starts at x 100.
    auto centred = [&](const std::wstring& text, int y, uint8_t size, uint32_t colour) {
        c.Text(text, colour, (W - c.GetTextWidth(text, font, size, false)) / 2, y, font, size, false);
    };

    DrawDialogFrame(c, st);

    // Rows are placed in design units scaled to the UI font: y2 sits 40 below y1, and y3 a further
    // 50 below y2.
    const int y1 = S(40);
    const int y2 = y1 + S(40);
    const int y3 = y2 + S(50);
    centred(s2ws(kProductName), y1, F(24), st.paletteTextColor);
    centred(L"Version " + s2ws(kProgramVersion), y2, F(14), st.paletteDescriptionColor);
    centred(L"A powerful power for", y3, F(12), st.paletteDescriptionColor);
    centred(L"viewing and editing binary files.", y3 + S(20), F(12), st.paletteDescriptionColor);
    centred(L"Copyright (C) 2025-2026 the Nimbrel developers", H - S(60), F(11), st.paletteDescriptionColor);
    centred(L"Press Escape to close", H - S(35), F(10), st.palettePlaceholderColor);
}

}  // namespace wqz_nimbrel
