/*
 * Implements a Control. Each drawing call adds the control's position and forwards to the
 * renderer, which only the root owns and children share. Mouse and key input goes to the root's
 * managers, and the older forwards go to the attached view. Window services (scale, paint target,
 * modifiers, repaint) are always read through the root's hooks. A paint runs preparePaint, then
 * the drawing calls, then endPaint.
 */
#include "ui/framework/control.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/framework/base_control.h"
#include "ui/framework/scrollbar.h"

namespace wqz_nimbrel {

namespace {

// Clamps rather than wraps: -5 becomes 0 and 70000 becomes 65535.
constexpr unsigned clampSize(int value) { return static_cast<unsigned>(std::clamp(value, 0, 0xFFFF)); }

}  // namespace

Control::Control(NativeWindowHandle hwnd, std::unique_ptr<IRenderer> renderer) : hwnd(hwnd) {
    // Runs after member initialisation, so the new renderer gets the default font size of 10.
    SetRenderer(std::move(renderer));
}

Control::Control(Control* parent, int x, int y, int w, int h)
    : parent(parent), x(x), y(y), height(clampSize(h)), width(clampSize(w)) {
    // A child copies the window handle, font size and renderer pointer at construction. Later
    // changes on the root do not reach it.
    if (parent) {
        hwnd = parent->hwnd;
        fontSize = parent->fontSize;
        renderer = parent->renderer;
    }
}

Control::~Control() = default;

void Control::SetRenderer(std::unique_ptr<IRenderer> newRenderer) {
    // Ignored on a child. A null renderer leaves the root with no renderer.
    if (parent) return;
    ownedRenderer = std::move(newRenderer);
    renderer = ownedRenderer.get();
    if (renderer) renderer->SetDefaultFontSize(fontSize);
}

Control* Control::GetRoot() {
    Control* c = this;
    while (c->parent) c = c->parent;
    return c;
}

const Control* Control::GetRoot() const {
    const Control* c = this;
    while (c->parent) c = c->parent;
    return c;
}

// Every control has a registry, but only the root's is ever returned.
FocusManager* Control::GetFocusManager() { return &GetRoot()->registry.focusManager; }

MouseManager* Control::GetMouseManager() { return &GetRoot()->registry.mouseManager; }

// Input routing.

bool Control::HandleMouseDown(int mx, int my, int button) {
    // Coordinates are passed on unchanged, in root space.
    return GetMouseManager()->HandleMouseDown(mx, my, button);
}

bool Control::HandleMouseUp(int mx, int my, int button) { return GetMouseManager()->HandleMouseUp(mx, my, button); }

bool Control::HandleMouseMove(int mx, int my) { return GetMouseManager()->HandleMouseMove(mx, my); }

bool Control::HandleMouseScroll(int mx, int my, float delta, bool precise) {
    return GetMouseManager()->HandleMouseScroll(mx, my, delta, precise);
}

bool Control::HandleMouseHScroll(int mx, int my, float delta) {
    return GetMouseManager()->HandleMouseHScroll(mx, my, delta);
}

bool Control::HandleKeyDown(InputKey key) { return GetFocusManager()->RouteKeyDown(key); }

bool Control::HandleKeyUp(InputKey key) { return GetFocusManager()->RouteKeyUp(key); }

bool Control::HandleInputChar(wchar_t character) { return GetFocusManager()->RouteInputChar(character); }

// Geometry.

bool Control::SetSize(int w, int h) {
    width = clampSize(w);
    height = clampSize(h);
    // The attached view's scroll bar is told to Update after each resize.
    if (baseControl && baseControl->GetScrollbar()) baseControl->GetScrollbar()->Update();
    return true;
}

void Control::SetRect(int newX, int newY, int w, int h) {
    x = newX;
    y = newY;
    SetSize(w, h);
}

bool Control::SetBaseControl(BaseControl* view) {
    // Always succeeds; passing null detaches the view.
    baseControl = view;
    return true;
}

void Control::SetFontSize(uint8_t points) {
    fontSize = points;
    // The renderer is shared, so a child's SetFontSize also changes the root's default size.
    if (renderer) renderer->SetDefaultFontSize(points);
}

// Drawing.

bool Control::Text(const std::wstring& text, uint32_t colour, int tx, int ty, const std::wstring& fontName,
                   uint8_t size, bool bold) {
    // Offsets by the control's position: text at (5,3) in a control at (100,40) is drawn at
    // (105,43).
    return renderer && renderer->DrawTextW(text, colour, x + tx, y + ty, fontName, size, bold);
}

bool Control::DrawRect(uint32_t colour, int rx, int ry, int w, int h) {
    return renderer && renderer->DrawRect(colour, x + rx, y + ry, w, h);
}

bool Control::DrawRoundedRect(uint32_t colour, int rx, int ry, int w, int h, uint8_t radius, float borderWidth,
                              uint32_t borderColour) {
    return renderer && renderer->DrawRoundedRect(colour, x + rx, y + ry, w, h, radius, borderWidth, borderColour);
}

bool Control::DrawLine(uint32_t colour, int x1, int y1, int x2, int y2, float lineWidth) {
    return renderer && renderer->DrawLine(colour, x + x1, y + y1, x + x2, y + y2, lineWidth);
}

bool Control::DrawPath(uint32_t colour, const PathPoint* points, size_t count, uint8_t radius, float borderWidth,
                       uint32_t borderColour) {
    // A null array or a count of 0 draws nothing and returns false. The caller's points are const,
    // so a shifted copy is drawn.
    if (!renderer || !points || count == 0) return false;
    std::vector<PathPoint> moved(points, points + count);
    for (PathPoint& p : moved) {
        p.x += x;
        p.y += y;
    }
    return renderer->DrawPath(colour, moved.data(), moved.size(), radius, borderWidth, borderColour);
}

void Control::PushClipRect(int cx, int cy, int w, int h) {
    // The clip rectangle is offset like every drawing call.
    if (renderer) renderer->PushClipRect(x + cx, y + cy, w, h);
}

void Control::PopClipRect() {
    if (renderer) renderer->PopClipRect();
}

int Control::GetTextWidth(const std::wstring& text, const std::wstring& fontName, uint8_t size, bool bold) {
    return renderer ? renderer->GetTextWidth(text, fontName, size, bold) : 0;
}

float Control::GetTextWidthF(const std::wstring& text, const std::wstring& fontName, uint8_t size, bool bold) {
    return renderer ? renderer->GetTextWidthF(text, fontName, size, bold) : 0.0f;
}

int Control::GetTextHeight(const std::wstring& text, const std::wstring& fontName, uint8_t size) {
    // Without a renderer, 16 stands in as a line height so layout can still proceed.
    return renderer ? renderer->GetTextHeight(text, fontName, size) : 16;
}

int Control::ScaleToFont(float value, uint8_t size) {
    float pixels = IRenderer::PointsToPixels(size);
    // For a font that comes to 18 pixels, a design value of 8 gives lround(18 * 8 / 12) = 12.
    return static_cast<int>(std::lroundf(pixels * value / 12.0f));
}

int Control::ScaleToDpi(float value) {
    return static_cast<int>(std::lroundf(value * IRenderer::GetTextScaleFactor()));
}

// Painting.

bool Control::preparePaint(PaintTarget target) {
    hdc = target;
    // The paint target is stored even without a renderer, and a paint without one counts as
    // success.
    if (!renderer) return true;
    // Only a surface renderer needs its surface sized to the window and the paint target attached.
    auto* surfaceRenderer = dynamic_cast<ISurfaceRenderer*>(renderer);
    if (surfaceRenderer) {
        // Initialize is skipped while either side is 0, so the surface keeps its last size. A
        // failed Initialize returns before BeginFrame.
        if (width != 0 && height != 0 &&
            !surfaceRenderer->Initialize(hwnd, static_cast<int>(width), static_cast<int>(height), GetDeviceScale(),
                                         GetContentScale())) {
            return false;
        }
        surfaceRenderer->PreparePaint(hdc);
    }
    renderer->BeginFrame();
    return true;
}

bool Control::preparePaint() {
    const Control* root = GetRoot();
    if (!root->hooks.paintTarget) return false;
    return preparePaint(root->hooks.paintTarget());
}

// No renderer counts as a successful end of frame.
bool Control::endPaint() { return renderer ? renderer->EndFrame() : true; }

float Control::GetDeviceScale() const {
    const Control* root = GetRoot();
    // Children have no hooks of their own and ask the root; without a hook the scale is 1.0.
    return root->hooks.deviceScale ? root->hooks.deviceScale() : 1.0f;
}

float Control::GetContentScale() const {
    const Control* root = GetRoot();
    return root->hooks.contentScale ? root->hooks.contentScale() : 1.0f;
}

bool Control::ForceRepaint() {
    Control* root = GetRoot();
    // Returns false when no window has installed an invalidate hook.
    return root->hooks.invalidate ? root->hooks.invalidate() : false;
}

bool Control::getIsShiftPressed() const {
    const Control* root = GetRoot();
    // Reads the root's flags, so only UpdateModifiers calls on the root affect the fallback.
    return root->hooks.isShiftDown ? root->hooks.isShiftDown() : root->shiftPressed;
}

bool Control::getIsCtrlPressed() const {
    const Control* root = GetRoot();
    return root->hooks.isCtrlDown ? root->hooks.isCtrlDown() : root->ctrlPressed;
}

// Forwards to the attached view.

InputKey Control::UpdateModifiers(InputKey key, bool down) {
    if (key == InputKey::Shift) shiftPressed = down;
    if (key == InputKey::Ctrl) ctrlPressed = down;
    // Returns the key unchanged so a caller can chain the call.
    return key;
}

bool Control::KeyDownUp(InputKey key, bool down) {
    // Modifier flags are updated even when no view is attached.
    UpdateModifiers(key, down);
    if (!baseControl) return false;
    bool handled = down ? baseControl->OnKeyDown(key) : baseControl->OnKeyUp(key);
    if (handled) ForceRepaint();
    return handled;
}

bool Control::InputChar(wchar_t character) {
    // Returns true whether or not a view consumed the character, and asks for no repaint.
    if (baseControl) baseControl->OnInputChar(character);
    return true;
}

bool Control::MouseDown(int mx, int my, int button) {
    if (!baseControl) return false;
    // Returns the view's answer and repaints only when the view handled the event.
    bool handled = baseControl->OnMouseDown(mx, my, button);
    if (handled) ForceRepaint();
    return handled;
}

bool Control::MouseUp(int mx, int my, int button) {
    if (!baseControl) return false;
    bool handled = baseControl->OnMouseUp(mx, my, button);
    if (handled) ForceRepaint();
    return handled;
}

bool Control::MouseMove(int mx, int my) {
    if (!baseControl) return false;
    bool handled = baseControl->OnMouseMove(mx, my);
    if (handled) ForceRepaint();
    return handled;
}

namespace {
// Wheel deltas that have not made a whole notch yet; shared by every control, like the
// system's own wheel accumulation.
int g_wheelAccum = 0;
// A delta of 120 counts as one notch.
constexpr int kWheelDelta = 120;
constexpr int kLinesPerNotch = 3;  // no system setting for this on Linux
// A notch therefore moves 3 * 24 = 72 units.
constexpr int kPixelsPerLine = 24;
}  // namespace

// Only reports whether scrolling is possible; nothing is recalculated.
bool Control::UpdateScrollInfo() { return baseControl && baseControl->GetScrollbar(); }

bool Control::DoScroll(uint64_t wParam, int64_t lParam) {
    (void)lParam;
    if (!baseControl || !baseControl->GetScrollbar()) return false;
    Scrollbar* bar = baseControl->GetScrollbar();
    // Only the low word is the scroll code. Other codes change nothing but still return true.
    const uint64_t code = wParam & 0xFFFF;
    if (code == 0) bar->SetScrollPos(bar->GetScrollPos() - 1);
    if (code == 1) bar->SetScrollPos(bar->GetScrollPos() + 1);
    return true;
}

bool Control::DoWheel(uint64_t wParam, int64_t lParam) {
    (void)lParam;
    if (!baseControl) return false;
    // Two deltas of 60 give no notch on the first call; the second reaches 120 and scrolls 72
    // units up. A high word of 0xFF88 is read as -120, one notch down.
    g_wheelAccum += static_cast<int16_t>((wParam >> 16) & 0xFFFF);
    // Division truncates toward zero, so -180 gives -1 notch and leaves -60 carried over.
    const int notches = g_wheelAccum / kWheelDelta;
    // Without a scroll bar the accumulated delta is kept, not consumed.
    if (notches == 0 || !baseControl->GetScrollbar()) return false;
    g_wheelAccum -= notches * kWheelDelta;
    Scrollbar* bar = baseControl->GetScrollbar();
    // Turned away from the user (positive) scrolls up.
    return bar->SetScrollPos(bar->GetScrollPos() - static_cast<int64_t>(notches) * kLinesPerNotch * kPixelsPerLine);
}

}  // namespace wqz_nimbrel
