// A small program for the hex view's window tests: it shows one document in a HexView in a real
// window, routes the window's input to the view the way the application's frame does, and
// reports the view's state on standard output, one flushed line each. Commands come one per line
// on standard input.
//
// Environment: PROBE_FILE (the document), PROBE_SCHEMA (optional schema), PROBE_SIZE=WxH.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/file.h"
#include "core/text_convert.h"
#include "tests/support/gtk_probe_app.h"
#include "tests/support/gtk_probe_io.h"
#include "ui/framework/focus_manager.h"
#include "ui/framework/input_key.h"
#include "ui/framework/mouse_manager.h"
#include "ui/framework/scrollbar.h"
#include "ui/controls/tab_state.h"
#include "views/hexview/hex_view.h"

using namespace wqz_nimbrel;
using probe::Say;

namespace {

constexpr InputKey kNavKeys[] = {InputKey::Left,   InputKey::Right,    InputKey::Up,   InputKey::Down,
                                 InputKey::PageUp, InputKey::PageDown, InputKey::Home, InputKey::End,
                                 InputKey::Tab,    InputKey::Escape};

class HexProbe : public probe::ProbeApp {
public:
    HexProbe() : ProbeApp("Nimbrel Hex View Probe", 1000, 600) {}

protected:
    bool OnProbeStart(Window& window) override;
    void OnProbeInput(Window& window) override;
    void OnProbePaint() override;
    bool OnCommand(const std::string& name, const std::string& arg) override;

private:
    void ReportState();

    Control* root = nullptr;
    std::unique_ptr<Control> area;
    std::unique_ptr<HexView> view;
    std::unique_ptr<File> file;
    std::string lastState;
};

bool HexProbe::OnProbeStart(Window& window) {
    const int width = window.GetConfig().width, height = window.GetConfig().height;
    root = &Root();
    root->SetSize(width, height);
    area = std::make_unique<Control>(root, 0, 0, width, height);
    view = std::make_unique<HexView>(area.get());
    view->style.fontName = L"Menlo";
    view->animationManager = &GetAnimationManager();
    root->GetFocusManager()->RegisterFocusable(view.get());
    root->GetFocusManager()->SetFocus(view.get());
    root->GetMouseManager()->RegisterTarget(view.get());

    file = std::make_unique<File>();
    const char* path = std::getenv("PROBE_FILE");
    if (!path || file->fileOpen(s2ws(path), 10ull << 20) > FileOpenMissing) {
        Say("NO_FILE");
        Quit();
        return false;
    }
    view->SetFile(file.get());
    if (const char* schema = std::getenv("PROBE_SCHEMA")) Say("SCHEMA %d", view->LoadSchemaFromFile(schema) ? 1 : 0);
    return true;
}

// The application's input stage: navigation keys, the frame's characters, the mouse buttons,
// the pointer, the wheel (72 content units a notch, turned away from the user scrolls up) and
// the drag auto-scroll.
void HexProbe::OnProbeInput(Window& window) {
    bool repaint = false;
    FocusManager* focus = root->GetFocusManager();
    MouseManager* mouse = root->GetMouseManager();
    for (InputKey key : kNavKeys)
        if (window.IsKeyPressed(key)) repaint |= focus->RouteKeyDown(key);
    if (!window.IsCtrlDown())
        for (wchar_t c : window.GetInputChars())
            if (c >= 32 && c != 127) repaint |= focus->RouteInputChar(c);
    window.ConsumeInputChar();
    const int x = window.GetMouseX(), y = window.GetMouseY();
    const float wheel = window.GetScrollDeltaY();
    if (wheel != 0.0f) {
        mouse->HandleMouseScroll(x, y, window.IsScrollPrecise() ? -wheel : -wheel * 72.0f, window.IsScrollPrecise());
        repaint = true;
    }
    for (int b = 0; b < kMouseButtonCount; ++b) {
        if (window.IsMouseButtonPressed(static_cast<MouseButton>(b))) repaint |= mouse->HandleMouseDown(x, y, b);
        if (window.IsMouseButtonReleased(static_cast<MouseButton>(b))) repaint |= mouse->HandleMouseUp(x, y, b);
    }
    repaint |= mouse->HandleMouseMove(x, y);
    repaint |= view->UpdateDragAutoScroll();
    if (repaint) RequestRepaint();
}

void HexProbe::OnProbePaint() {
    area->SetSize(root->GetWidth(), root->GetHeight());
    view->repaint(file.get());
    ReportState();
}

// Reports the state when it changed since the last report.
void HexProbe::ReportState() {
    TabState tab;
    view->SaveState(tab);
    char line[256];
    std::snprintf(line, sizeof line,
                  "STATE caret=%llu start=%llu size=%llu hex=%d scroll=%lld filesize=%llu drag=%d",
                  static_cast<unsigned long long>(view->GetCaretPos()),
                  static_cast<unsigned long long>(view->GetSelectionStart()),
                  static_cast<unsigned long long>(view->GetSelectionSize()), view->IsHexColumnActive() ? 1 : 0,
                  static_cast<long long>(view->GetScrollbar()->GetScrollPos()),
                  static_cast<unsigned long long>(file->getSize()), tab.dragging ? 1 : 0);
    if (lastState == line) return;
    lastState = line;
    Say("%s", line);
}

bool HexProbe::OnCommand(const std::string& name, const std::string& arg) {
    if (name == "geometry") {
        // The columns as the view lays them out: the same metrics of the same font.
        const int cw = view->CharWidth();
        const int lh = std::max(1, area->GetTextHeight(L"Wp", view->style.fontName, view->style.fontSize));
        const int offsetWidth = area->GetTextWidth(L"0x00000000", view->style.fontName, view->style.fontSize, false);
        const int hexX = 8 + offsetWidth + 16;
        Say("GEOMETRY cw=%d lh=%d hexX=%d textX=%d margin=8", cw, lh, hexX, hexX + 47 * cw + 16);
    } else if (name == "bytes") {
        unsigned long long offset = 0, count = 0;
        std::sscanf(arg.c_str(), "%llu %llu", &offset, &count);
        std::string hex;
        for (unsigned long long i = 0; i < count; ++i) {
            uint8_t b = 0;
            char buf[3];
            if (!file->getByte(offset + i, b)) break;
            std::snprintf(buf, sizeof buf, "%02x", b);
            hex += buf;
        }
        Say("BYTES %s", hex.c_str());
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    HexProbe app;
    return probe::RunProbe(app, argc, argv);
}
