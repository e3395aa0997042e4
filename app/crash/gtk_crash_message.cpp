// The crash message as a GTK dialog of its own process.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/crash/crash_message.h"

namespace wqz_nimbrel {

int ShowCrashMessage(const char* request, const char* path) {
    // The crashed handler's blocked signals are inherited across exec.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The standard output may be the data channel of "nimbrel -"; this process has nothing for it.
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull >= 0) {
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        close(devNull);
    }
    // A path that is not valid UTF-8 is shown with replacement characters.
    gchar* shown = g_filename_display_name(path);
    std::string text;
    if (std::strcmp(request, kCrashMessageArgument) == 0)
        text = std::string("Crash dump saved to:\n") + shown;
    else if (*path)
        text = std::string("No crash dump could be written to:\n") + shown;
    else
        text = "No crash dump could be written: there is no folder for crash dumps.";
    g_free(shown);
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return 1;
    }
    // GTK set the user's locale; numbers stay in the C format.
    std::setlocale(LC_NUMERIC, "C");
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), kCrashMessageTitle);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return 0;
}

}  // namespace wqz_nimbrel
