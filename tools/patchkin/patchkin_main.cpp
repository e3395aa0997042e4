// patchkin finishes an update: it waits for the editor to end, installs the verified archive
// over the installation folder, deletes the archive and starts the editor again. It shows
// nothing; every step goes to its log, and the exit code tells how it ended.
#include <cstdint>
#include <string>

#include "tools/patchkin/patchkin_args.h"
#include "tools/patchkin/patchkin_log.h"
#include "tools/patchkin/process_control.h"
#include "tools/patchkin/zip_extract.h"
#include "update/shared/download_folder.h"

using namespace patchkin;

namespace {

// kIncomplete: the installation may be neither the old nor the new one, and an update journal
// stays in it; the editor is not started on it.
enum ExitCode { kDone = 0, kUsage = 1, kTimeout = 2, kExtract = 3, kStart = 4, kIncomplete = 5 };

constexpr int kWaitForEditorMs = 60000;

bool Start(const std::string& executable) {
    Log("Starting application: " + executable);
    if (StartApplication(executable)) return true;
    Log("Failed to start application");
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Log("Update helper started");
    std::string pidText = GetArgValue(argc, argv, "pid");
    std::string source = GetArgValue(argc, argv, "source");
    std::string target = GetArgValue(argc, argv, "target");
    std::string exe = GetArgValue(argc, argv, "exe");

    int32_t pid = 0;
    if (source.empty() || target.empty() || !ParseProcessId(pidText, pid)) {
        Log("Missing required arguments");
        Log("Usage: patchkin --pid=<PID> --source=<ZIP_PATH> --target=<APP_DIR> --exe=<EXE_NAME>");
        return kUsage;
    }

    // A name that could never be started is refused before anything changes.
    std::string name;
    if (!ChooseExecutableName(exe, OwnFileName(), name)) {
        Log("Could not find application executable");
        return kStart;
    }
    std::string executable = target + (target.back() == '/' ? "" : "/") + name;

    Log("Waiting for process " + pidText + " to exit...");
    if (!WaitForProcessExit(pid, kWaitForEditorMs)) {
        Log("Timeout waiting for application to exit");
        return kTimeout;
    }
    Log("Application exited, starting update...");
    SleepMs(1000);  // lets the editor's last files be released

    Log("Extracting " + source + " to " + target);
    bool folderWhole = true;
    if (!ExtractZip(source, target, folderWhole)) {
        if (!folderWhole) {
            Log("The update in " + target + " could be neither finished nor undone: the installation may be incomplete");
            return kIncomplete;
        }
        Log("Failed to extract update");
        // The old installation is back in place: the user gets the editor they had.
        Start(executable);
        return kExtract;
    }
    Log("Update extracted successfully");
    DeleteFile(source);
    Log("Deleted update archive");
    if (nimbrel::RemoveEmptyDownloadFolderOf(source)) Log("Removed its download folder");

    if (!Start(executable)) return kStart;
    Log("Update completed successfully");
    return kDone;
}
