// A stand-in for the editor in the hand-over tests: it runs from a copy of the program folder,
// so the hand-over finds patchkin beside it exactly as the editor would.
//   stub can-update                      prints 1 or 0
//   stub launch <archive> <target> <exe> LaunchHelper
//   stub install <archive>               Install into the program folder
//   stub update                          checks the feed, downloads, verifies and installs
// Before a hand-over it leaves descriptor 20 open without close-on-exec (the helper must not
// inherit it) and writes its pid to "stub_pid" beside itself.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "update/installer/update_installer.h"
#include "update/updater/update_server.h"
#include "update/updater/updater.h"

using namespace nimbrel;

namespace {

void PrepareHandOver(const UpdateInstaller& installer) {
    int fd = open("/dev/null", O_RDONLY);
    if (fd >= 0) dup2(fd, 20);
    std::string pidFile = installer.GetAppDirectory() + "/stub_pid";
    if (FILE* f = std::fopen(pidFile.c_str(), "w")) {
        std::fprintf(f, "%d", static_cast<int>(getpid()));
        std::fclose(f);
    }
}

int Report(bool ok, const std::string& error) {
    if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
    return ok ? 0 : 1;
}

int RunUpdate() {
    Updater updater(BuildFeedUrl(UpdateServerBaseUrl(), ""));
    if (!updater.CheckForUpdates()) return Report(false, "check: " + updater.GetLastErrorText());
    std::promise<bool> done;
    if (!updater.DownloadUpdate(nullptr, [&](bool ok, const std::string&) { done.set_value(ok); }))
        return Report(false, "download: " + updater.GetLastErrorText());
    auto finished = done.get_future();
    if (finished.wait_for(std::chrono::seconds(30)) != std::future_status::ready || !finished.get())
        return Report(false, "download: " + updater.GetLastErrorText());
    if (!updater.ApplyUpdate()) return Report(false, "verify: " + updater.GetLastErrorText());
    UpdateInstaller installer;
    PrepareHandOver(installer);
    if (!installer.Install(updater.GetDownloadedFilePath(), "")) return Report(false, installer.lastError);
    // The editor takes a moment to quit; patchkin must wait for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    UpdateInstaller installer;
    if (mode == "can-update") {
        std::printf("%d\n", installer.CanUpdate() ? 1 : 0);
        return 0;
    }
    if (mode == "launch" && argc == 5) {
        PrepareHandOver(installer);
        return Report(installer.LaunchHelper(argv[2], argv[3], argv[4]), installer.lastError);
    }
    if (mode == "install" && argc == 3) {
        PrepareHandOver(installer);
        return Report(installer.Install(argv[2], ""), installer.lastError);
    }
    if (mode == "update") return RunUpdate();
    std::fprintf(stderr, "usage: stub can-update | launch <archive> <target> <exe> | install <archive> | update\n");
    return 2;
}
