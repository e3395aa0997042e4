// The menu bar over GTK. Items show their shortcut text but bind no key: the accelerator table
// sees every key first in the window's key handler, and a GTK binding would swallow the key.
#include <gtk/gtk.h>

#include <map>

#include "app/shell/app_menu.h"
#include "app/shell/menu_table.h"
#include "core/text_convert.h"

namespace wqz_nimbrel {

namespace {

// "Ctrl+Shift+S" -> the accelerator GTK shows for it.
bool ParseShortcut(const std::string& text, guint& key, GdkModifierType& mods) {
    // Prefixes are peeled in any order and only when something follows them: "Ctrl+Shift+S"
    // becomes "<Control><Shift>S", and "Ctrl++" becomes "<Control>" plus "+", which the table
    // below turns into "plus".
    std::string accel, rest = text;
    for (;;) {
        if (rest.rfind("Ctrl+", 0) == 0 && rest.size() > 5) {
            accel += "<Control>";
            rest = rest.substr(5);
        } else if (rest.rfind("Shift+", 0) == 0 && rest.size() > 6) {
            accel += "<Shift>";
            rest = rest.substr(6);
        } else {
            break;
        }
    }
    // Symbols and key names that GTK spells differently from the menu table, for example
    // "Ctrl+PageDown" gives "<Control>Page_Down".
    static const std::map<std::string, std::string> names = {
        {"=", "equal"}, {"-", "minus"}, {"+", "plus"}, {"PageDown", "Page_Down"}, {"PageUp", "Page_Up"}};
    auto it = names.find(rest);
    accel += it != names.end() ? it->second : rest;
    gtk_accelerator_parse(accel.c_str(), &key, &mods);
    // gtk_accelerator_parse leaves the key at 0 for text it cannot read, so such a shortcut shows
    // no key text.
    return key != 0;
}

// Builds the GTK menu bar from MainMenuTable, turns each item's activation into its command id for
// onCommand, and keeps run-time popups for recent files and schemas inside the first popup.
class GtkAppMenu : public AppMenu {
public:
    explicit GtkAppMenu(std::function<void(int)> onCommand) : onCommand(std::move(onCommand)) {
        bar = gtk_menu_bar_new();
        // Sinking the floating reference makes this object own the bar until the destructor drops
        // it, whatever the window does with it.
        g_object_ref_sink(bar);
        for (const MenuPopupSpec& popup : MainMenuTable()) {
            GtkWidget* menu = gtk_menu_new();
            GtkWidget* top = gtk_menu_item_new_with_mnemonic(MnemonicLabel(popup.text).c_str());
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
            gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
            // The first popup of the table ("&File") hosts the popups that InsertPopup adds later.
            if (!fileMenu) fileMenu = menu;
            for (const MenuItemSpec& spec : popup.items) gtk_menu_shell_append(GTK_MENU_SHELL(menu), MakeItem(spec));
        }
        gtk_widget_show_all(bar);
    }

    ~GtkAppMenu() override { g_object_unref(bar); }

    NativeWindowHandle GetNativeHandle() const override { return bar; }

    void AddRecentFilesPopup() override {
        // A second call does nothing, so the popup exists at most once.
        if (recentMenu) return;
        recentMenu = gtk_menu_new();
        recentItem = InsertPopup(kRecentMenuText, recentMenu, kRecentMenuPosition);
        // The popup stays greyed until SetRecentFiles gives it a non-empty list.
        gtk_widget_set_sensitive(recentItem, FALSE);
    }

    void SetRecentFiles(const std::vector<std::string>& labels) override {
        // Calls before AddRecentFilesPopup are ignored.
        if (!recentMenu) return;
        Refill(recentMenu, labels, kRecentCommandFirst, kMaxRecentMenuEntries);
        gtk_widget_set_sensitive(recentItem, !labels.empty());
    }

    void SetSchemaFiles(const std::vector<std::string>& labels) override {
        // An empty list removes the popup and clears both pointers, so the next non-empty list
        // builds a fresh one.
        if (labels.empty()) {
            if (schemaItem) gtk_widget_destroy(schemaItem);
            schemaItem = schemaMenu = nullptr;
            return;
        }
        if (!schemaMenu) {
            schemaMenu = gtk_menu_new();
            schemaItem = InsertPopup(kSchemasMenuText, schemaMenu, kSchemasMenuPosition);
        }
        // At most 100 entries, ids 1000 to 1099.
        Refill(schemaMenu, labels, kSchemaCommandFirst, kSchemaCommandLast - kSchemaCommandFirst + 1);
    }

    void SetCommandEnabled(int commandId, bool enabled) override {
        // Only items built by MakeItem are in the map; the run-time file entries cannot be enabled
        // or disabled here.
        auto it = items.find(commandId);
        if (it != items.end()) gtk_widget_set_sensitive(it->second, enabled);
    }

private:
    // Per-connection data for the activate handler; it is freed by the destroy notify given in
    // Connect.
    struct Activation {
        GtkAppMenu* menu;
        int id;
    };

    GtkWidget* MakeItem(const MenuItemSpec& spec) {
        // A command id of 0 marks a separator; its text is ignored.
        if (spec.commandId == 0) return gtk_separator_menu_item_new();
        GtkWidget* item = gtk_menu_item_new_with_mnemonic(MnemonicLabel(spec.text).c_str());
        guint key = 0;
        GdkModifierType mods{};
        if (!spec.shortcut.empty() && ParseShortcut(spec.shortcut, key, mods))
            gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key, mods);
        Connect(item, spec.commandId);
        // With a repeated command id the later item replaces the earlier in the map, so
        // SetCommandEnabled reaches only that one.
        items[spec.commandId] = item;
        return item;
    }

    // File names are plain labels: no mnemonic, whatever characters they hold.
    GtkWidget* MakePlainItem(const std::string& label, int id) {
        // Built without mnemonic parsing, and the label goes through sanitizeUtf8 before GTK sees
        // it.
        GtkWidget* item = gtk_menu_item_new_with_label(sanitizeUtf8(label).c_str());
        Connect(item, id);
        return item;
    }

    void Connect(GtkWidget* item, int id) {
        // The unary plus turns the captureless lambda into a plain function pointer for
        // G_CALLBACK; an empty onCommand makes an activation do nothing.
        g_signal_connect_data(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                                  auto* a = static_cast<Activation*>(data);
                                  if (a->menu->onCommand) a->menu->onCommand(a->id);
                              }),
                              new Activation{this, id},
                              +[](gpointer data, GClosure*) { delete static_cast<Activation*>(data); },
                              GConnectFlags(0));
    }

    // Inserts into the "&File" popup by child position, separators included: after the recent
    // popup goes in at 2 and the schemas popup at 4, the order starts New, Open, Open Recent, Open
    // JSON Schema, Schemas.
    GtkWidget* InsertPopup(const char* text, GtkWidget* menu, int position) {
        GtkWidget* item = gtk_menu_item_new_with_label(text);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
        gtk_menu_shell_insert(GTK_MENU_SHELL(fileMenu), item, position);
        gtk_widget_show_all(item);
        return item;
    }

    // Destroys every old entry and appends one per label with consecutive ids from firstId; labels
    // past maxEntries are dropped.
    void Refill(GtkWidget* menu, const std::vector<std::string>& labels, int firstId, int maxEntries) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* c = children; c; c = c->next) gtk_widget_destroy(GTK_WIDGET(c->data));
        g_list_free(children);
        for (size_t i = 0; i < labels.size() && static_cast<int>(i) < maxEntries; ++i)
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), MakePlainItem(labels[i], firstId + static_cast<int>(i)));
        gtk_widget_show_all(menu);
    }

    // Receives the command id of each activated item.
    std::function<void(int)> onCommand;
    // Owned through the reference sunk in the constructor.
    GtkWidget* bar = nullptr;
    // Not owned; it belongs to the bar.
    GtkWidget* fileMenu = nullptr;
    GtkWidget* recentMenu = nullptr;
    GtkWidget* recentItem = nullptr;
    GtkWidget* schemaMenu = nullptr;
    GtkWidget* schemaItem = nullptr;
    // Command id to its item, for SetCommandEnabled.
    std::map<int, GtkWidget*> items;
};

}  // namespace

std::unique_ptr<AppMenu> CreateAppMenu(std::function<void(int)> onCommand) {
    // Without a default GDK display there is no menu; the caller gets null and has to cope with
    // it.
    if (!gdk_display_get_default()) return nullptr;
    return std::make_unique<GtkAppMenu>(std::move(onCommand));
}

}  // namespace wqz_nimbrel
