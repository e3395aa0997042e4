// The clipboard over GtkClipboard: the private target carries the exact bytes; the text targets
// carry the text as its bytes.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/text_convert.h"
#include "ui/gtk/gtk_services.h"

namespace wqz_nimbrel {

namespace {

// A private MIME type, advertised only when exact bytes were set. It lets this program read back
// its own copy unchanged.
constexpr const char* kBytesTarget = "application/x-nimbrel-bytes";
// The info value registered with each target, handed back to Provide to tell the byte target from
// the text targets.
enum TargetInfo : guint { kInfoBytes = 1, kInfoText = 2 };

// Allocated in Set and owned by GTK's clipboard until Release runs. The optional is empty when
// only text was set.
struct ClipboardContent {
    std::optional<std::string> exact;
    std::string text;
};

GdkAtom BytesAtom() { return gdk_atom_intern_static_string(kBytesTarget); }

// Matches UTF8_STRING and any target whose name starts with "text/plain", including
// "text/plain;charset=utf-8". gdk_atom_name returns a copy that must be freed.
bool IsUtf8Target(GdkAtom target) {
    gchar* name = gdk_atom_name(target);
    const bool utf8 = name && (std::strcmp(name, "UTF8_STRING") == 0 || std::strncmp(name, "text/plain", 10) == 0);
    g_free(name);
    return utf8;
}

void Provide(GtkClipboard*, GtkSelectionData* data, guint info, gpointer owner) {
    const auto* content = static_cast<const ClipboardContent*>(owner);
    GdkAtom target = gtk_selection_data_get_target(data);
    if (info == kInfoBytes && content->exact) {
        // Format 8 means the data is a sequence of 8-bit units.
        gtk_selection_data_set(data, target, 8, reinterpret_cast<const guchar*>(content->exact->data()),
                               static_cast<gint>(content->exact->size()));
    } else if (IsUtf8Target(target)) {
        // The bytes as they are: no conversion in either direction.
        gtk_selection_data_set(data, target, 8, reinterpret_cast<const guchar*>(content->text.data()),
                               static_cast<gint>(content->text.size()));
    } else {
        // Legacy targets (STRING, TEXT) need valid UTF-8 for GTK to convert.
        const std::string valid = sanitizeUtf8(content->text);
        gtk_selection_data_set_text(data, valid.c_str(), static_cast<gint>(valid.size()));
    }
}

// GTK calls this when another owner takes the clipboard, which ends this content's lifetime.
void Release(GtkClipboard*, gpointer owner) { delete static_cast<ClipboardContent*>(owner); }

void Set(const std::optional<std::string>& exact, const std::string& text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    // The private target goes in first, before the standard text targets.
    if (exact) gtk_target_list_add(list, BytesAtom(), 0, kInfoBytes);
    gtk_target_list_add_text_targets(list, kInfoText);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    auto* content = new ClipboardContent{exact, text};
    // When setting fails, GTK never calls Release, so the content is freed here.
    if (!gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), Provide, Release, content))
        delete content;
    gtk_target_table_free(targets, count);
    gtk_target_list_unref(list);
}

std::vector<GdkAtom> Targets(GtkClipboard* clipboard) {
    std::vector<GdkAtom> result;
    GdkAtom* targets = nullptr;
    gint count = 0;
    // Blocks while the owner answers; a failure leaves the vector empty.
    if (gtk_clipboard_wait_for_targets(clipboard, &targets, &count)) {
        result.assign(targets, targets + count);
        g_free(targets);
    }
    return result;
}

bool Contains(const std::vector<GdkAtom>& targets, GdkAtom wanted) {
    return std::find(targets.begin(), targets.end(), wanted) != targets.end();
}

std::optional<std::string> Fetch(GtkClipboard* clipboard, GdkAtom target) {
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, target);
    if (!data) return std::nullopt;
    std::optional<std::string> result;
    gint length = 0;
    const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
    // A negative length means the transfer failed and yields nullopt, while a length of 0 yields
    // an empty string.
    if (length >= 0) result = std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    gtk_selection_data_free(data);
    return result;
}

std::optional<std::string> GetExact() {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // Exact bytes are read only when the private target is advertised, so other programs' text is
    // never taken as exact bytes.
    if (!Contains(Targets(clipboard), BytesAtom())) return std::nullopt;
    return Fetch(clipboard, BytesAtom());
}

std::optional<std::string> GetText() {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // UTF-8 targets as raw bytes first, so nothing is altered; GTK converts older targets.
    const std::vector<GdkAtom> targets = Targets(clipboard);
    // Nothing is advertised, so there is no text to ask for.
    if (targets.empty()) return std::nullopt;
    for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8"}) {
        GdkAtom atom = gdk_atom_intern(name, FALSE);
        if (Contains(targets, atom)) {
            if (auto bytes = Fetch(clipboard, atom)) return bytes;
        }
    }
    // Used when neither UTF-8 target delivered; GTK converts the older targets to UTF-8.
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    if (!text) return std::nullopt;
    std::string result(text);
    g_free(text);
    return result;
}

}  // namespace

// The three callbacks go in the order set, get exact, get text.
ClipboardBackend MakeGtkClipboardBackend() { return ClipboardBackend{Set, GetExact, GetText}; }

}  // namespace wqz_nimbrel
