// Message, choice and file dialogs over GTK: modal and transient for the main window. Texts
// are shown as plain text, never as a format string or markup.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "core/text_convert.h"
#include "ui/gtk/gtk_services.h"
#include "ui/gtk/window.h"

namespace wqz_nimbrel {

namespace {

using MainWindowQuery = std::function<Window*()>;

GtkWindow* Owner(const MainWindowQuery& mainWindow) {
    Window* main = mainWindow ? mainWindow() : nullptr;
    return main && main->GetHandle() ? GTK_WINDOW(main->GetHandle()) : nullptr;
}

// GTK reads "_" in button labels as a mnemonic marker; the caller's wording must show as written.
std::string PlainLabel(const std::string& text) {
    std::string out;
    for (char c : sanitizeUtf8(text)) {
        if (c == '_') out += '_';
        out += c;
    }
    return out;
}

GtkWidget* MessageDialog(GtkWindow* owner, GtkMessageType type, GtkButtonsType buttons, const std::string& title,
                         const std::string& message) {
    // The title is the question itself: shown in bold above the message, since a window
    // manager may show no title bar at all.
    GtkWidget* dialog = gtk_message_dialog_new(owner, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               type, buttons, "%s", sanitizeUtf8(title).c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", sanitizeUtf8(message).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), sanitizeUtf8(title).c_str());
    return dialog;
}

void ShowError(GtkWindow* owner, const std::string& title, const std::string& message) {
    GtkWidget* dialog = MessageDialog(owner, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, title, message);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

int ShowChoice(GtkWindow* owner, const std::string& title, const std::string& message,
               const std::vector<std::string>& buttons) {
    GtkWidget* dialog = MessageDialog(owner, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, title, message);
    for (size_t i = 0; i < buttons.size(); ++i)
        gtk_dialog_add_button(GTK_DIALOG(dialog), PlainLabel(buttons[i]).c_str(), static_cast<gint>(i));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    if (GtkWidget* first = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 0)) gtk_widget_grab_focus(first);
    // Escape and the close box give a negative response, which the caller maps to the last button.
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return response >= 0 ? response : -1;
}

std::string RunFileChooser(GtkWindow* owner, bool save, const std::string& defaultName, const std::string& initialDir,
                           const std::vector<FileFilter>& filters) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        save ? "Save As" : "Open", owner, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        "_Cancel", GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // The chooser takes ownership of each filter; the first one added is selected.
    for (const FileFilter& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, sanitizeUtf8(f.name).c_str());
        for (const std::string& pattern : f.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    if (!initialDir.empty()) gtk_file_chooser_set_current_folder(chooser, initialDir.c_str());
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!defaultName.empty()) gtk_file_chooser_set_current_name(chooser, sanitizeUtf8(defaultName).c_str());
    }
    std::string result;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* path = gtk_file_chooser_get_filename(chooser)) {
            result = path;
            g_free(path);
        }
    }
    gtk_widget_destroy(dialog);
    return result;
}

}  // namespace

DialogProvider MakeGtkDialogProvider(std::function<Window*()> mainWindow) {
    DialogProvider provider;
    provider.showError = [mainWindow](const std::string& title, const std::string& message) {
        ShowError(Owner(mainWindow), title, message);
    };
    provider.showChoice = [mainWindow](const std::string& title, const std::string& message,
                                       const std::vector<std::string>& buttons) {
        return ShowChoice(Owner(mainWindow), title, message, buttons);
    };
    provider.openFile = [mainWindow](const std::string& dir, const std::vector<FileFilter>& filters) {
        return RunFileChooser(Owner(mainWindow), false, "", dir, filters);
    };
    provider.saveFile = [mainWindow](const std::string& name, const std::string& dir) {
        return RunFileChooser(Owner(mainWindow), true, name, dir, {{"All", {"*"}}});
    };
    return provider;
}

}  // namespace wqz_nimbrel
