// The GTK half of Window: a GtkWindow holding a vertical box with a drawing area. Frames are
// rendered at frame time and presented to the window, whose "draw" handler only copies the last
// finished surface; nothing renders inside a GTK callback. Input events are recorded into the
// window's InputState and become the snapshot at the next frame.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/text_convert.h"
#include "ui/framework/event_handler.h"
#include "ui/gtk/gtk_key_table.h"
#include "ui/gtk/gtk_services.h"
#include "ui/window/platform_dialogs.h"
#include "ui/gtk/window.h"
#include "ui/gtk/window_manager.h"

namespace wqz_nimbrel {

namespace {

// The DPI scale is GTK's integer scale factor times the screen resolution over 96. For example,
// factor 2 at a resolution of 144 gives 2 × 1.5 = 3. A resolution that is not positive leaves the
// integer factor alone.
double DpiScaleOf(GtkWidget* widget) {
    double scale = gtk_widget_get_scale_factor(widget);
    const double resolution = gdk_screen_get_resolution(gtk_widget_get_screen(widget));
    if (resolution > 0) scale *= resolution / 96.0;
    return scale;
}

// The key of a GDK key event. Shifted digits and the letters of non-Latin layouts fall back to
// the unshifted symbol of the same key in the first layout, so Shift+1 is still Digit1 and
// Ctrl+C is still C on a Cyrillic keymap.
InputKey KeyFromEvent(const GdkEventKey* e) {
    // The keyval is tried first as GDK reports it, which means shifted and in the active layout.
    // The fallback below is only consulted when this gives no key.
    InputKey key = TranslateKeyCode(e->keyval);
    if (key != InputKey::None) return key;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(e->window));
    guint base = 0;
    // Asks what the same hardware key produces with no modifiers in group 0. If the keymap cannot
    // tell, the event has no key.
    if (!gdk_keymap_translate_keyboard_state(keymap, e->hardware_keycode, GdkModifierType(0), 0, &base, nullptr,
                                             nullptr, nullptr))
        return InputKey::None;
    const InputKey fallback = TranslateKeyCode(base);
    const auto code = static_cast<unsigned>(fallback);
    // Only letters and digits are taken from the fallback. The range tests rely on A..Z and
    // Digit0..Digit9 being contiguous in InputKey.
    const bool letter = code >= unsigned(InputKey::A) && code <= unsigned(InputKey::Z);
    const bool digit = code >= unsigned(InputKey::Digit0) && code <= unsigned(InputKey::Digit9);
    return letter || digit ? fallback : InputKey::None;
}

// GDK numbers the buttons 1 left, 2 middle and 3 right. Any other button gives -1, which OnButton
// ignores.
int ButtonIndex(guint button) {
    switch (button) {
        case 1: return static_cast<int>(MouseButton::Left);
        case 3: return static_cast<int>(MouseButton::Right);
        case 2: return static_cast<int>(MouseButton::Middle);
        default: return -1;
    }
}

}  // namespace

// The native state of one Window. It is also the paint target that GetHDC hands to renderers, so
// their frames arrive through Present. The Window owns it, and the static handlers receive it as
// their user data.
struct Window::PlatformData : IPaintTarget {
    explicit PlatformData(Window* owner) : owner(owner) {}
    // Drops the reference to the last presented frame.
    ~PlatformData() override { ReleaseFrame(); }

    bool Present(const FrameImage& image) override;
    void ReleaseFrame() {
        if (frame) cairo_surface_destroy(frame);
        frame = nullptr;
    }
    // Falls back to 1 once the window is gone, so size and position conversions still give a
    // value.
    int WidgetScale() const { return window ? gtk_widget_get_scale_factor(window) : 1; }
    // Event coordinates are in GTK's logical pixels.
    int ToContent(double logical) const { return owner->NativeToContentPos(logical * WidgetScale()); }
    // Records the modifier state carried by a mouse event, so the snapshot matches the keys held
    // at the click or move.
    void Modifiers(guint state) {
        owner->input.SetModifiers(state & GDK_SHIFT_MASK, state & GDK_CONTROL_MASK, state & GDK_MOD1_MASK);
    }
    // With a window manager linked, it decides whether this window takes input. Without one, every
    // event is taken.
    bool Accepts() const { return !owner->links.windows || owner->links.windows->ShouldReceiveEvents(owner); }

    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
    static gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer self);
    static void OnCommit(GtkIMContext*, const char* text, gpointer self);
    static gboolean OnButton(GtkWidget*, GdkEventButton* e, gpointer self);
    static gboolean OnMotion(GtkWidget*, GdkEventMotion* e, gpointer self);
    static gboolean OnScroll(GtkWidget*, GdkEventScroll* e, gpointer self);
    static gboolean OnFocus(GtkWidget*, GdkEventFocus* e, gpointer self);
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
    static void OnDestroy(GtkWidget*, gpointer self);
    static void OnSizeAllocate(GtkWidget*, GdkRectangle*, gpointer self);
    static void OnScaleChanged(GObject*, GParamSpec*, gpointer self);
    static void OnDrop(GtkWidget*, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint, guint time,
                       gpointer self);

    // The Window that owns this object; not owned.
    Window* owner;
    GtkWidget* window = nullptr;
    GtkWidget* box = nullptr;
    GtkWidget* area = nullptr;
    // Holds its own reference, released in OnDestroy.
    GtkIMContext* im = nullptr;
    GtkWidget* menuBar = nullptr;
    int contentW = 0, contentH = 0;  // the drawing area's size asked for at creation, in widget units
    cairo_surface_t* frame = nullptr;  // the last presented frame, device pixels
    // Whether the drawing area is currently a drop target, so UpdateDropAcceptance sets or unsets
    // it only on a change.
    bool dropEnabled = false;
};

// Returns false without a drawing area (before Create or after destruction) or for an empty image;
// the previous frame then stays in place.
bool Window::PlatformData::Present(const FrameImage& image) {
    if (!area || !image.pixels || image.width <= 0 || image.height <= 0) return false;
    cairo_surface_t* surface = nullptr;
    if (image.nativeSurface) {
        // The renderer's own Cairo surface: keep a reference instead of copying the pixels.
        surface = cairo_surface_reference(static_cast<cairo_surface_t*>(image.nativeSurface));
    } else {
        // Otherwise the pixels are copied into a new ARGB32 image surface of the frame's size.
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return false;
        }
        // Flushes before writing to the surface's memory directly, as Cairo requires.
        cairo_surface_flush(surface);
        unsigned char* dst = cairo_image_surface_get_data(surface);
        const int dstStride = cairo_image_surface_get_stride(surface);
        // Copies width × 4 bytes per row because the two strides may differ. For example, width
        // 100 copies 400 bytes, and any padding in a source stride of 416 is skipped.
        const size_t rowBytes = static_cast<size_t>(image.width) * 4;
        for (int row = 0; row < image.height; ++row)
            std::memcpy(dst + static_cast<size_t>(row) * dstStride, image.pixels + static_cast<size_t>(row) * image.stride,
                        rowBytes);
        // Tells Cairo the pixels changed behind its back.
        cairo_surface_mark_dirty(surface);
    }
    // The old frame is released only once the new one is ready, so a failed copy leaves the last
    // frame shown.
    ReleaseFrame();
    frame = surface;
    // Schedules OnDraw, which copies this frame to the screen.
    gtk_widget_queue_draw(area);
    return true;
}

// Works in device pixels: the allocation is multiplied by the widget scale and the context is
// scaled down to match.
gboolean Window::PlatformData::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
    auto* pd = static_cast<PlatformData*>(self);
    const int scale = gtk_widget_get_scale_factor(widget);
    const int w = gtk_widget_get_allocated_width(widget) * scale;
    const int h = gtk_widget_get_allocated_height(widget) * scale;
    int fw = 0, fh = 0;
    if (pd->frame) {
        fw = cairo_image_surface_get_width(pd->frame);
        fh = cairo_image_surface_get_height(pd->frame);
    }
    cairo_save(cr);
    cairo_scale(cr, 1.0 / scale, 1.0 / scale);  // one surface pixel per device pixel
    // The white fill runs only when the frame falls short in either dimension. For example, a
    // 640×600 frame in an 800×600 device-pixel area leaves a white strip 160 wide; with no frame,
    // fw and fh are 0, so the whole area is white.
    if (fw < w || fh < h) {
        // Until the next frame catches up with a larger window, the rest is blank.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    if (pd->frame) {
        cairo_set_source_surface(cr, pd->frame, 0, 0);
        // SOURCE copies the frame's pixels as they are instead of blending them over the white.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_rectangle(cr, 0, 0, fw, fh);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    // TRUE stops other draw handlers from painting over the frame.
    return TRUE;
}

// Connected to both key presses and key releases of the top-level window.
gboolean Window::PlatformData::OnKey(GtkWidget*, GdkEventKey* e, gpointer self) {
    auto* pd = static_cast<PlatformData*>(self);
    // A refused key is still swallowed, so GTK does not act on it either.
    if (!pd->Accepts()) return TRUE;
    const bool down = e->type == GDK_KEY_PRESS;
    const InputKey key = KeyFromEvent(e);
    const bool shift = e->state & GDK_SHIFT_MASK, ctrl = e->state & GDK_CONTROL_MASK, alt = e->state & GDK_MOD1_MASK;
    if (down) {
        // The keyval is upper-cased so that Ctrl+c and Ctrl+C make the same chord.
        AcceleratorKey chord{gdk_keyval_to_upper(e->keyval), key, shift, ctrl, alt};
        chord.symbol = gdk_keyval_to_unicode(e->keyval);
        guint unshifted = 0;
        // The same hardware key in the same group with Shift and Caps Lock removed from the state.
        // On a US layout, Shift+1 has symbol '!' and unshifted symbol '1'.
        if (gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gtk_widget_get_display(pd->window)),
                                                e->hardware_keycode,
                                                static_cast<GdkModifierType>(e->state & ~(GDK_SHIFT_MASK | GDK_LOCK_MASK)),
                                                e->group, &unshifted, nullptr, nullptr, nullptr))
            chord.unshiftedSymbol = gdk_keyval_to_unicode(unshifted);
        // A chord taken by the accelerator check is not recorded as input and never reaches the
        // input method.
        if (pd->owner->links.accelerator && pd->owner->links.accelerator(pd->window, chord)) return TRUE;
        // The menu bar's access letters (Alt+letter) and F10 open its menus.
        if (pd->menuBar && ((alt && !ctrl) || e->keyval == GDK_KEY_F10)) return FALSE;
    }
    pd->owner->input.SetModifiers(shift, ctrl, alt);
    if (down) {
        pd->owner->input.KeyDown(key);
    } else {
        pd->owner->input.KeyUp(key);
    }
    // Characters, dead keys and compose sequences come back through "commit".
    if (pd->im) gtk_im_context_filter_keypress(pd->im, e);
    // Other keys end here: GTK's own key handling (focus moves) must not see them.
    return TRUE;
}

// Converts the committed UTF-8 text with s2ws and records each resulting character in order.
void Window::PlatformData::OnCommit(GtkIMContext*, const char* text, gpointer self) {
    auto* pd = static_cast<PlatformData*>(self);
    if (!text || !pd->Accepts()) return;
    for (wchar_t c : s2ws(text)) pd->owner->input.Char(c);
}

// Connected to both button presses and releases of the drawing area.
gboolean Window::PlatformData::OnButton(GtkWidget* widget, GdkEventButton* e, gpointer self) {
    auto* pd = static_cast<PlatformData*>(self);
    // Double and triple clicks arrive as extra events after the ordinary presses.
    if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;
    const int button = ButtonIndex(e->button);
    if (button < 0 || !pd->Accepts()) return TRUE;
    // A press moves focus to the drawing area, so the keys typed after a click go to it.
    if (e->type == GDK_BUTTON_PRESS) gtk_widget_grab_focus(widget);
    pd->Modifiers(e->state);
    // The position is converted from logical pixels to content units through ToContent.
    pd->owner->input.MouseButton(button, e->type == GDK_BUTTON_PRESS, pd->ToContent(e->x), pd->ToContent(e->y));
    return TRUE;
}

gboolean Window::PlatformData::OnMotion(GtkWidget*, GdkEventMotion* e, gpointer self) {
    auto* pd = static_cast<PlatformData*>(self);
    if (!pd->Accepts()) return TRUE;
    pd->Modifiers(e->state);
    pd->owner->input.MouseMove(pd->ToContent(e->x), pd->ToContent(e->y));
    return TRUE;
}

gboolean Window::PlatformData::OnScroll(GtkWidget*, GdkEventScroll* e, gpointer self) {
    auto* pd = static_cast<PlatformData*>(self);
    if (!pd->Accepts()) return TRUE;
    // Notches, positive away from the user and to the right.
    double dx = 0, dy = 0;
    // Discrete events count one notch each. Smooth deltas pass through as they are, with y negated
    // because GDK's delta_y grows downward: delta_y 1.5 becomes dy -1.5.
    switch (e->direction) {
        case GDK_SCROLL_UP: dy = 1; break;
        case GDK_SCROLL_DOWN: dy = -1; break;
        case GDK_SCROLL_LEFT: dx = -1; break;
        case GDK_SCROLL_RIGHT: dx = 1; break;
        case GDK_SCROLL_SMOOTH:
            dx = e->delta_x;
            dy = -e->delta_y;
            break;
    }
    pd->Modifiers(e->state);
    // The pointer position is recorded before the scroll, so the snapshot holds where the wheel
    // turned.
    pd->owner->input.MouseMove(pd->ToContent(e->x), pd->ToContent(e->y));
    pd->owner->input.Scroll(static_cast<float>(dx), static_cast<float>(dy));
    return TRUE;
}

// Keeps the input method's focus in step with the window's. Only a focus-out tells InputState that
// focus was lost.
gboolean Window::PlatformData::OnFocus(GtkWidget*, GdkEventFocus* e, gpointer self) {
    auto* pd = static_cast<PlatformData*>(self);
    if (e->in) {
        if (pd->im) gtk_im_context_focus_in(pd->im);
    } else {
        if (pd->im) gtk_im_context_focus_out(pd->im);
        pd->owner->input.FocusLost();
    }
    // FALSE leaves GTK's own focus handling in place.
    return FALSE;
}

// Every branch returns TRUE, so GTK never destroys the window by itself. Destruction happens only
// through DestroyPlatformWindow.
gboolean Window::PlatformData::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* pd = static_cast<PlatformData*>(self);
    Window* w = pd->owner;
    // While a dialog runs for this program, its windows do not close underneath it.
    if (PlatformDialogs::IsDialogRunning() || !pd->Accepts()) return TRUE;
    // onCloseRequest returning false keeps the window open and leaves closeRequested unchanged.
    if (w->onCloseRequest && !w->onCloseRequest()) return TRUE;
    // Set before destruction. DestroyPlatformWindow nulls the window pointer first, so OnDestroy
    // does not set the flag a second time.
    w->closeRequested = true;
    w->DestroyPlatformWindow();
    return TRUE;
}

void Window::PlatformData::OnDestroy(GtkWidget*, gpointer self) {
    auto* pd = static_cast<PlatformData*>(self);
    // Also reached when the native window is destroyed from outside the program.
    if (pd->window) pd->owner->closeRequested = true;
    if (pd->im) {
        // The input method is detached from the drawing area's GdkWindow before its reference is
        // dropped.
        gtk_im_context_set_client_window(pd->im, nullptr);
        g_object_unref(pd->im);
        pd->im = nullptr;
    }
    // With these cleared, the Window methods that check them do nothing and Present returns false.
    pd->window = nullptr;
    pd->box = nullptr;
    pd->area = nullptr;
    pd->menuBar = nullptr;
    pd->dropEnabled = false;
    pd->ReleaseFrame();
}

// Marks the window for repaint so the next frame renders at the new size, which GetContentWidth
// and GetContentHeight now report.
void Window::PlatformData::OnSizeAllocate(GtkWidget*, GdkRectangle*, gpointer self) {
    auto* pd = static_cast<PlatformData*>(self);
    pd->owner->needsRepaint = true;
    if (pd->owner->onResize) pd->owner->onResize();
}

// A new scale factor changes the device-pixel size, so the frame is rendered again.
void Window::PlatformData::OnScaleChanged(GObject*, GParamSpec*, gpointer self) {
    static_cast<PlatformData*>(self)->owner->needsRepaint = true;
}

void Window::PlatformData::OnDrop(GtkWidget*, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint,
                                  guint time, gpointer self) {
    auto* pd = static_cast<PlatformData*>(self);
    std::vector<std::string> paths;
    // The loop also copes with a null list.
    gchar** uris = gtk_selection_data_get_uris(data);
    for (gchar** uri = uris; uri && *uri; ++uri) {
        // Only local files: anything else has no path to open.
        gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
        if (path) paths.emplace_back(path);
        g_free(path);
    }
    g_strfreev(uris);
    // The paths are gathered in any case, but only an accepting window queues them for
    // ProcessEvents.
    if (pd->Accepts()) pd->owner->DropFiles(std::move(paths));
    // The drag is always finished and reported as a success, even when no local path was found.
    gtk_drag_finish(ctx, TRUE, FALSE, time);
}

// PlatformData exists from construction with a back pointer to this window, so methods that check
// its widgets can run before Create.
Window::Window(WindowLinks links) : platformData(std::make_unique<PlatformData>(this)), links(std::move(links)) {}

// Close destroys the widgets before platformData goes away, so no signal handler can reach a freed
// PlatformData.
Window::~Window() { Close(); }

bool Window::Create(const WindowConfig& cfg) {
    // A window already open is not created again.
    if (open) return false;
    config = cfg;
    // A content scale from the configuration replaces the current one only when it is positive.
    if (cfg.contentScale > 0.0f) contentScale = cfg.contentScale;
    // GTK is opened only by the platform backend; without it there is no window to make.
    if (!gdk_display_get_default()) {
        nimbrel::Log("[Window] No display: cannot create the window \"" + sanitizeUtf8(cfg.title) + "\"");
        return false;
    }
    PlatformData* pd = platformData.get();
    pd->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(pd->window), sanitizeUtf8(cfg.title).c_str());
    const int widgetScale = pd->WidgetScale();
    // Content units become device pixels through the DPI scale times the content scale. They are
    // then divided by the integer widget scale, because GTK sizes are in logical pixels, and
    // clamped at 1. For example, 2400 device pixels at widget scale 2 give 1200 logical pixels.
    const double scale = DpiScaleOf(pd->window) * contentScale;
    const int logicalW = std::max(1, wqz_nimbrel::ContentToNativeSize(cfg.width, scale) / widgetScale);
    const int logicalH = std::max(1, wqz_nimbrel::ContentToNativeSize(cfg.height, scale) / widgetScale);
    gtk_window_set_default_size(GTK_WINDOW(pd->window), logicalW, logicalH);
    pd->contentW = logicalW;
    pd->contentH = logicalH;
    // Both coordinates must be non-negative for the window to be placed. They are divided by the
    // widget scale, not converted through the content scale.
    if (cfg.x >= 0 && cfg.y >= 0) gtk_window_move(GTK_WINDOW(pd->window), cfg.x / widgetScale, cfg.y / widgetScale);
    if (cfg.parent) gtk_window_set_transient_for(GTK_WINDOW(pd->window), GTK_WINDOW(cfg.parent));

    pd->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    pd->area = gtk_drawing_area_new();
    // The drawing area must be focusable so the grab_focus calls here and in OnButton succeed.
    gtk_widget_set_can_focus(pd->area, TRUE);
    // Without these masks, the drawing area receives no button, motion or scroll events.
    gtk_widget_add_events(pd->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                        GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
    // The area expands to fill the box, so it takes all the space below a later menu bar.
    gtk_box_pack_start(GTK_BOX(pd->box), pd->area, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(pd->window), pd->box);

    // Each handler receives pd as its user data. This holds because pd lives until after the
    // widgets are destroyed.
    g_signal_connect(pd->area, "draw", G_CALLBACK(PlatformData::OnDraw), pd);
    g_signal_connect(pd->area, "button-press-event", G_CALLBACK(PlatformData::OnButton), pd);
    g_signal_connect(pd->area, "button-release-event", G_CALLBACK(PlatformData::OnButton), pd);
    g_signal_connect(pd->area, "motion-notify-event", G_CALLBACK(PlatformData::OnMotion), pd);
    g_signal_connect(pd->area, "scroll-event", G_CALLBACK(PlatformData::OnScroll), pd);
    g_signal_connect(pd->area, "size-allocate", G_CALLBACK(PlatformData::OnSizeAllocate), pd);
    g_signal_connect(pd->area, "drag-data-received", G_CALLBACK(PlatformData::OnDrop), pd);
    // Keys are taken at the top level, before GTK's own key handling.
    g_signal_connect(pd->window, "key-press-event", G_CALLBACK(PlatformData::OnKey), pd);
    g_signal_connect(pd->window, "key-release-event", G_CALLBACK(PlatformData::OnKey), pd);
    g_signal_connect(pd->window, "focus-in-event", G_CALLBACK(PlatformData::OnFocus), pd);
    g_signal_connect(pd->window, "focus-out-event", G_CALLBACK(PlatformData::OnFocus), pd);
    g_signal_connect(pd->window, "delete-event", G_CALLBACK(PlatformData::OnDelete), pd);
    g_signal_connect(pd->window, "destroy", G_CALLBACK(PlatformData::OnDestroy), pd);
    g_signal_connect(pd->window, "notify::scale-factor", G_CALLBACK(PlatformData::OnScaleChanged), pd);

    // The multicontext routes keys through the input method selected for the session.
    pd->im = gtk_im_multicontext_new();
    g_signal_connect(pd->im, "commit", G_CALLBACK(PlatformData::OnCommit), pd);

    gtk_widget_show_all(pd->window);
    gtk_widget_grab_focus(pd->area);
    // Comes after show_all, because the drawing area has a GdkWindow only once it is realized.
    gtk_im_context_set_client_window(pd->im, gtk_widget_get_window(pd->area));
    // A drop handler or modal state set before Create takes effect now that the widgets exist.
    UpdateDropAcceptance();
    ApplyModalNative();

    // The first frame is painted even before any resize or input arrives.
    needsRepaint = true;
    open = true;
    closeRequested = false;
    if (links.windows) links.windows->RegisterWindow(this);
    return true;
}

void Window::DestroyPlatformWindow() {
    // The "destroy" handler clears the widgets; do not count our own destruction as the user's close.
    if (GtkWidget* w = platformData->window) {
        // Cleared before destruction so OnDestroy does not count it as a close from outside.
        platformData->window = nullptr;
        GdkDisplay* display = gtk_widget_get_display(w);
        gtk_widget_destroy(w);
        // Gone from the screen now, also when no loop runs after this (the end of the editor).
        gdk_display_flush(display);
    }
}

void Window::SetTitle(const std::string& utf8) {
    if (platformData->window) gtk_window_set_title(GTK_WINDOW(platformData->window), sanitizeUtf8(utf8).c_str());
}

// Device pixels are divided by the integer widget scale. For example, x = 200 at scale 2 moves the
// window to 100.
void Window::SetPosition(int x, int y) {
    if (!platformData->window) return;
    const int s = platformData->WidgetScale();
    gtk_window_move(GTK_WINDOW(platformData->window), x / s, y / s);
}

// Content units go to device pixels, then to logical pixels, clamped at 1. The size is that of the
// whole window, menu bar included.
void Window::SetSize(int width, int height) {
    if (!platformData->window) return;
    const int s = platformData->WidgetScale();
    gtk_window_resize(GTK_WINDOW(platformData->window), std::max(1, ContentToNativeSize(width) / s),
                      std::max(1, ContentToNativeSize(height) / s));
}

void Window::SetFullscreen(bool fullscreen) {
    if (!platformData->window) return;
    if (fullscreen) {
        gtk_window_fullscreen(GTK_WINDOW(platformData->window));
    } else {
        gtk_window_unfullscreen(GTK_WINDOW(platformData->window));
    }
}

// The flag is cleared before painting, so a repaint requested during onPaint stays set for the
// next frame.
void Window::Refresh() {
    PlatformData* pd = platformData.get();
    if (!pd->window) return;
    needsRepaint = false;
    if (onPaint) {
        onPaint();
    } else if (onPaintDC) {
        onPaintDC(GetHDC());
    }
    // Queues OnDraw so the frame presented during painting reaches the screen.
    if (pd->area) gtk_widget_queue_draw(pd->area);
}

// Deiconifies first, so a minimized window is restored before it is raised and focused.
void Window::Activate() {
    if (!platformData->window) return;
    gtk_window_deiconify(GTK_WINDOW(platformData->window));
    gtk_window_present(GTK_WINDOW(platformData->window));
}

// gtk_window_close emits "delete-event", so the request goes through OnDelete and onCloseRequest.
void Window::RequestClose() {
    if (platformData->window) gtk_window_close(GTK_WINDOW(platformData->window));
}

// Needs the box, so it only works after Create. A null bar is ignored.
void Window::SetMenuBar(NativeWindowHandle menuBar) {
    PlatformData* pd = platformData.get();
    if (!pd->box || !menuBar) return;
    GtkWidget* bar = static_cast<GtkWidget*>(menuBar);
    gtk_box_pack_start(GTK_BOX(pd->box), bar, FALSE, FALSE, 0);
    // Moved to index 0 so the bar sits above the drawing area.
    gtk_box_reorder_child(GTK_BOX(pd->box), bar, 0);
    gtk_widget_show_all(bar);
    pd->menuBar = bar;
    // The size asked for at creation is the drawing area's: the window grows by the menu bar.
    int minimum = 0, natural = 0;
    // The window is sized to the creation size plus the bar's natural height. A 800×600 area with
    // a 28-pixel bar becomes 800×628.
    gtk_widget_get_preferred_height(bar, &minimum, &natural);
    gtk_window_set_default_size(GTK_WINDOW(pd->window), pd->contentW, pd->contentH + natural);
    gtk_window_resize(GTK_WINDOW(pd->window), pd->contentW, pd->contentH + natural);
}

void Window::SetIcons(const std::vector<std::string>& pngPaths) {
    if (!platformData->window) return;
    GList* icons = nullptr;
    for (const std::string& path : pngPaths) {
        // Files that fail to load are skipped without an error.
        if (GdkPixbuf* icon = gdk_pixbuf_new_from_file(path.c_str(), nullptr)) icons = g_list_append(icons, icon);
    }
    // If nothing loaded, the window keeps its current icons.
    if (!icons) return;
    gtk_window_set_icon_list(GTK_WINDOW(platformData->window), icons);
    // The window takes its own references to the icons, so the list and the references made here
    // are released.
    g_list_free_full(icons, g_object_unref);
}

NativeWindowHandle Window::GetHandle() const { return platformData->window; }
NativeWindowHandle Window::GetDrawingAreaHandle() const { return platformData->area; }
// The PlatformData itself is the paint target, or null once the window is gone.
PaintTarget Window::GetHDC() const { return platformData->window ? platformData.get() : nullptr; }

// 1 without a window.
float Window::GetScaleFactor() const {
    return platformData->window ? static_cast<float>(DpiScaleOf(platformData->window)) : 1.0f;
}

// The whole window's logical size goes to device pixels through the widget scale, then to content
// units. It includes the menu bar.
int Window::GetWidth() const {
    if (!platformData->window) return 0;
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(platformData->window), &w, &h);
    return NativeToContentSize(double(w) * platformData->WidgetScale());
}

int Window::GetHeight() const {
    if (!platformData->window) return 0;
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(platformData->window), &w, &h);
    return NativeToContentSize(double(h) * platformData->WidgetScale());
}

// Only the drawing area counts, with the same conversion as GetWidth.
int Window::GetContentWidth() const {
    GtkWidget* area = platformData->area;
    if (!area) return 0;
    // Before GTK has laid the window out, the size asked for is the best answer.
    if (!gtk_widget_get_mapped(area)) return config.width;
    return NativeToContentSize(double(gtk_widget_get_allocated_width(area)) * platformData->WidgetScale());
}

int Window::GetContentHeight() const {
    GtkWidget* area = platformData->area;
    if (!area) return 0;
    if (!gtk_widget_get_mapped(area)) return config.height;
    return NativeToContentSize(double(gtk_widget_get_allocated_height(area)) * platformData->WidgetScale());
}

// Bounded, so a flood of events still leaves time for the frame.
void Window::PumpPlatformEvents() { DrainPendingEvents(); }

void Window::UpdateDropAcceptance() {
    PlatformData* pd = platformData.get();
    if (!pd->area) return;
    if (fileDropHandler && !pd->dropEnabled) {
        // Only URI lists are accepted. GTK_DEST_DEFAULT_ALL lets GTK handle the highlight, motion
        // and drop requests, so OnDrop only receives the data.
        static GtkTargetEntry uriList = {const_cast<gchar*>("text/uri-list"), 0, 0};
        gtk_drag_dest_set(pd->area, GTK_DEST_DEFAULT_ALL, &uriList, 1, GDK_ACTION_COPY);
        pd->dropEnabled = true;
    } else if (!fileDropHandler && pd->dropEnabled) {
        gtk_drag_dest_unset(pd->area);
        pd->dropEnabled = false;
    }
}

// The window is kept above the main window only when it is modal, the main window exists, is a
// different window and has a native window.
void Window::ApplyModalNative() {
    GtkWidget* w = platformData->window;
    if (!w) return;
    Window* main = links.mainWindow ? links.mainWindow() : nullptr;
    if (modal && main && main != this && main->GetHandle())
        gtk_window_set_transient_for(GTK_WINDOW(w), GTK_WINDOW(main->GetHandle()));
    // Setting modal to false does not undo an earlier transient-for.
    gtk_window_set_modal(GTK_WINDOW(w), modal);
}

bool Window::WaitForEvents(double seconds) {
    if (!open) return false;
    return WaitForPlatformEvents(seconds);
}

// A non-positive wait does not sleep; it only reports whether events are pending.
bool Window::WaitForPlatformEvents(double seconds) {
    if (seconds <= 0) return g_main_context_pending(nullptr);
    // Clamped to one hour before truncating to milliseconds. For example, 0.0155 s waits 15 ms,
    // and 10⁹ s waits 3,600,000 ms.
    return WaitForEventsOrTimeout(static_cast<int>(std::min(seconds * 1000.0, 3600.0 * 1000.0)));
}

}  // namespace wqz_nimbrel
