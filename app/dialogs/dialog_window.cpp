/*
 * Window plumbing shared by the dialogs. OpenDialogWindow builds the window, attaches a root
 * control with a renderer, and installs a paint callback that runs the dialog's drawing.
 * RepaintDialogWindow paints on demand, and CloseDialogWindow undoes the wiring before releasing
 * both objects.
 */
#include "app/dialogs/dialog_window.h"

#include "ui/cairo/cairo_renderer.h"
#include "ui/gtk/root_control.h"

namespace wqz_nimbrel {

bool OpenDialogWindow(const DialogHost& host, const DialogWindowConfig& config, std::function<void()> render,
                      std::unique_ptr<Window>& window, std::unique_ptr<Control>& rootControl) {
    WindowConfig wc;
    wc.title = config.title;
    wc.width = config.width;
    wc.height = config.height;
    wc.reservedFlag1 = config.reservedFlag1;
    wc.parent = host.mainWindow;
    wc.contentScale = host.uiScale;
    // Any previous window and root are released first, so after a failed Create both outputs are
    // null.
    window.reset();
    rootControl.reset();
    auto created = std::make_unique<Window>(host.windowLinks);
    if (!created->Create(wc)) return false;
    std::unique_ptr<IRenderer> renderer = host.makeRenderer ? host.makeRenderer() : nullptr;
    if (!renderer) renderer = std::make_unique<CairoRenderer>();
    rootControl = AttachRootControl(*created, std::move(renderer));
    rootControl->SetSize(config.width, config.height);
    created->eventHandler = rootControl.get();
    Window* w = created.get();
    Control* root = rootControl.get();
    // The captured raw pointers stay in use until CloseDialogWindow clears this callback, which it
    // does before it frees the root.
    created->onPaint = [w, root, render = std::move(render)] {
        root->SetSize(w->GetContentWidth(), w->GetContentHeight());
        if (!root->preparePaint()) return;
        render();
        root->endPaint();
    };
    window = std::move(created);
    return true;
}

void RepaintDialogWindow(Window& window) {
    if (!window.NeedsRepaint()) return;
    window.BeginDraw();
    window.EndDraw();
    window.Refresh();
    window.SetNeedsRepaint(false);
}

void DrawDialogFrame(Control& c, const AppTheme& st) {
    const int W = static_cast<int>(c.GetWidth());
    const int H = static_cast<int>(c.GetHeight());
    c.DrawRect(st.panelBgColor, 0, 0, W, H);
    c.DrawRect(st.panelBorderColor, 0, 0, W, 1);
    c.DrawRect(st.panelBorderColor, 0, H - 1, W, 1);
    c.DrawRect(st.panelBorderColor, 0, 0, 1, H);
    c.DrawRect(st.panelBorderColor, W - 1, 0, 1, H);
}

void CloseDialogWindow(std::unique_ptr<Window>& window, std::unique_ptr<Control>& rootControl) {
    if (window) {
        // The handler and paint callback are cleared before the root control is destroyed, so no
        // event or paint reaches it during teardown.
        window->eventHandler = nullptr;
        window->onPaint = nullptr;
    }
    rootControl.reset();
    if (window) window->Close();
    window.reset();
}

}  // namespace wqz_nimbrel
