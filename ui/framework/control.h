// A rectangle of the user interface. Its drawing operations add the control's position and call
// the renderer. A root control (no parent) owns the renderer and holds the input managers that
// route mouse and keyboard input to the registered views; child controls are rectangles inside
// the root that share its renderer.
//
// A root control works without a window: the window layer attaches itself through SetWindow and
// SetWindowHooks; without them the scale is 1, the modifier flags are the control's own, and
// there is no paint target.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/framework/component_registry.h"
#include "ui/framework/event_handler.h"
#include "ui/framework/input_key.h"
#include "ui/framework/native_types.h"
#include "ui/framework/renderer.h"

namespace wqz_nimbrel {

class BaseControl;
class Window;

// The window services a root control uses. An empty member means "no window" for that service.
struct ControlWindowHooks {
    std::function<float()> deviceScale;         // the window's DPI scale
    std::function<float()> contentScale;        // the user's scale on top of it
    std::function<PaintTarget()> paintTarget;   // the target of the paint in progress
    std::function<bool()> isShiftDown;
    std::function<bool()> isCtrlDown;
    std::function<bool()> invalidate;           // asks for a repaint of the whole client area
};

class Control : public IEventHandler {
public:
    // A root control on a native window; it owns `renderer` (which may be given later).
    explicit Control(NativeWindowHandle hwnd, std::unique_ptr<IRenderer> renderer = nullptr);
    // A child rectangle of `parent`, in root coordinates. Negative sizes count as 0.
    Control(Control* parent, int x, int y, int w, int h);
    ~Control() override;

    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // IEventHandler: mouse to the root's mouse manager, keys and characters to its focus manager.
    bool HandleMouseDown(int x, int y, int button) override;
    bool HandleMouseUp(int x, int y, int button) override;
    bool HandleMouseMove(int x, int y) override;
    bool HandleMouseScroll(int x, int y, float delta, bool precise) override;
    bool HandleMouseHScroll(int x, int y, float delta) override;
    bool HandleKeyDown(InputKey key) override;
    bool HandleKeyUp(InputKey key) override;
    bool HandleInputChar(wchar_t character) override;

    // Geometry and tree. Sizes are clamped to 0..65535 instead of wrapping.
    bool SetSize(int w, int h);
    void SetRect(int x, int y, int w, int h);
    unsigned GetWidth() const { return width; }
    unsigned GetHeight() const { return height; }
    int GetPosX() const { return x; }
    int GetPosY() const { return y; }
    Control* GetRoot();
    const Control* GetRoot() const;
    bool SetBaseControl(BaseControl* view);
    BaseControl* GetBaseControl() const { return baseControl; }
    void SetFontSize(uint8_t points);
    uint8_t GetFontSize() const { return fontSize; }
    FocusManager* GetFocusManager();
    MouseManager* GetMouseManager();

    // Renderer and window.
    IRenderer* GetRenderer() const { return renderer; }
    // Root only: replaces the owned renderer and gives it the control's font size. Children keep
    // the pointer they were created with, so set it before creating them.
    void SetRenderer(std::unique_ptr<IRenderer> renderer);
    NativeWindowHandle GetNativeHandle() const { return hwnd; }
    void SetWindow(Window* window) { this->window = window; }
    Window* GetWindow() const { return window; }
    void SetWindowHooks(ControlWindowHooks hooks) { this->hooks = std::move(hooks); }

    // Drawing in the control's coordinates; false (or nothing) without a renderer.
    bool Text(const std::wstring& text, uint32_t colour, int x, int y, const std::wstring& fontName,
              uint8_t fontSize, bool bold);
    bool DrawRect(uint32_t colour, int x, int y, int w, int h);
    bool DrawRoundedRect(uint32_t colour, int x, int y, int w, int h, uint8_t radius, float borderWidth,
                         uint32_t borderColour);
    bool DrawLine(uint32_t colour, int x1, int y1, int x2, int y2, float width);
    bool DrawPath(uint32_t colour, const PathPoint* points, size_t count, uint8_t radius, float borderWidth,
                  uint32_t borderColour);
    void PushClipRect(int x, int y, int w, int h);
    void PopClipRect();

    // Text metrics; without a renderer width 0 and height 16.
    int GetTextWidth(const std::wstring& text, const std::wstring& fontName, uint8_t fontSize, bool bold);
    float GetTextWidthF(const std::wstring& text, const std::wstring& fontName, uint8_t fontSize, bool bold);
    int GetTextHeight(const std::wstring& text, const std::wstring& fontName, uint8_t fontSize);
    int GetCharWidthW() const { return 7; }

    // A length designed for a 12-point font, scaled to `fontSize`.
    static int ScaleToFont(float value, uint8_t fontSize);
    static int ScaleToDpi(float value);

    // Painting: size the renderer's surface, remember the paint target, clear to white. False
    // when the surface cannot be set up; the caller then skips the paint.
    bool preparePaint(PaintTarget target);
    // The same with the window's paint target; false without one.
    bool preparePaint();
    // Finishes the frame and presents it.
    bool endPaint();
    float GetDeviceScale() const;
    float GetContentScale() const;
    bool ForceRepaint();

    static uint32_t GetColorFromRGB(uint8_t r, uint8_t g, uint8_t b) { return IRenderer::GetColorFromRGB(r, g, b); }
    static uint32_t GetColorFromRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        return IRenderer::GetColorFromRGBA(r, g, b, a);
    }
    static uint32_t SwapBGR(uint32_t colour) { return IRenderer::SwapBGR(colour); }
    static uint32_t GetColorFromHEX(const std::wstring& text) { return IRenderer::GetColorFromHEX(text); }

    // Modifier state: the root's window decides; without one, the root's own flags.
    bool getIsShiftPressed() const;
    bool getIsCtrlPressed() const;
    bool getIsCommandPressed() const { return getIsCtrlPressed(); }

    // Forwards of already translated native input to the attached view; a handled key or mouse
    // event asks for a repaint. UpdateModifiers tracks Shift and Ctrl in the control's own flags.
    InputKey UpdateModifiers(InputKey key, bool down);
    bool KeyDownUp(InputKey key, bool down);
    bool InputChar(wchar_t character);
    bool MouseDown(int x, int y, int button);
    bool MouseUp(int x, int y, int button);
    bool MouseMove(int x, int y);
    // True when an attached view has a scroll bar.
    bool UpdateScrollInfo();
    // Scroll codes of a native scroll message: 0 moves the position one unit up, 1 one down.
    bool DoScroll(uint64_t wParam, int64_t lParam);
    // A native wheel message: the delta (120 a notch) is the signed high word of wParam's low
    // 32 bits; a notch scrolls 3 lines of 24 units, partial deltas carry over to the next call.
    bool DoWheel(uint64_t wParam, int64_t lParam);

private:
    Control* parent = nullptr;
    Window* window = nullptr;
    int x = 0;
    int y = 0;
    ComponentRegistry registry;
    BaseControl* baseControl = nullptr;
    NativeWindowHandle hwnd = nullptr;
    uint8_t fontSize = 10;
    IRenderer* renderer = nullptr;
    std::unique_ptr<IRenderer> ownedRenderer;
    PaintTarget hdc = nullptr;
    unsigned height = 0;
    unsigned width = 0;
    bool shiftPressed = false;
    bool ctrlPressed = false;
    ControlWindowHooks hooks;
};

}  // namespace wqz_nimbrel
