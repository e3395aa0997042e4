/*
 * Unpacks the update archive into the installation folder in a fixed order. It takes the folder
 * lock, finishes or undoes an earlier cut-short install, then lists and checks every entry. Next
 * it strips a common root folder, writes the files into an InstallStaging, and commits them in one
 * step. A return before Commit leaves the target as it was, and the InstallStaging destructor
 * removes the staging folder unless Commit kept the journal.
 */
#include "tools/patchkin/zip_extract.h"

#include "tools/patchkin/entry_names.h"
#include "tools/patchkin/install_staging.h"
#include "tools/patchkin/patchkin_log.h"
#include "tools/patchkin/zip_archive.h"
#include "update/install/install_moves.h"
#include "update/install/install_recovery.h"

namespace patchkin {

namespace {

constexpr int kLockWaitMs = 30000;

}  // namespace

bool ExtractZip(const std::string& archivePath, const std::string& target, bool& folderWhole) {
    // Set first so that the lock failure and every failure after recovery, up to Commit, report
    // the folder as whole.
    folderWhole = true;
    // One installer at a time in the folder; an editor that is finishing an interrupted update
    // at its start holds it for a moment.
    nimbrel::ProgramFolderLock lock;
    if (!lock.Acquire(target, kLockWaitMs)) {
        Log("Cannot lock " + target + " for the update");
        return false;
    }
    std::string recovered;
    // Runs before anything is staged, so a journal left by an earlier run is finished or undone
    // before new files arrive.
    folderWhole = nimbrel::RecoverInstall(target, recovered);
    if (!recovered.empty()) Log(recovered);
    if (!folderWhole) return false;

    ZipArchive zip;
    if (!zip.Open(archivePath)) {
        Log("Failed to open ZIP: " + archivePath);
        return false;
    }
    const std::vector<ZipEntry>& entries = zip.Entries();
    Log("ZIP contains " + std::to_string(entries.size()) + " entries");

    // One unsafe entry refuses the whole archive, before anything is written.
    std::vector<std::string> names;
    for (const ZipEntry& entry : entries) {
        std::string name;
        if (entry.special || !NormalizeEntryName(entry.name, name)) {
            Log("Failed to extract: " + entry.name + (entry.special ? " (not a file or folder)" : " (unsafe name)"));
            return false;
        }
        // Folder entries get a trailing '/' even when only their Unix attributes marked them as
        // folders. DetectRootPrefix and the loop below tell folders by it.
        if (entry.directory && name.back() != '/') name.push_back('/');
        names.push_back(name);
    }
    std::string prefix = DetectRootPrefix(names);
    if (!prefix.empty()) Log("Detected root directory in ZIP: " + prefix + " (will unwrap)");

    InstallStaging staging(target);
    staging.SetArchive(archivePath);
    if (!staging.Create()) {
        Log("Failed to create a staging folder in " + target);
        return false;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string name = names[i];
        if (!prefix.empty()) {
            // The entry equal to the prefix is the root folder itself and is skipped. With prefix
            // "app/", "app/bin/x" becomes "bin/x".
            if (name == prefix) continue;
            name = name.substr(prefix.size());
            if (name.empty()) continue;
        }
        const ZipEntry& entry = entries[i];
        // Entries without Unix permission bits pass -1, so the installed file's mode does not come
        // from the archive.
        int mode = entry.hasMode ? static_cast<int>(entry.mode) : -1;
        bool ok;
        if (name.back() == '/') {
            // AddFolder takes the name without its trailing '/'.
            name.pop_back();
            ok = staging.AddFolder(name, mode);
        } else {
            ok = staging.AddFile(name, mode, [&](const std::function<bool(const char*, size_t)>& write) {
                // Runs inside AddFile while zip and entry are still in scope. A damaged entry
                // makes AddFile fail and ends the whole extraction.
                return zip.Read(entry, write);
            });
        }
        if (!ok) {
            Log("Failed to extract: " + name);
            return false;
        }
    }
    const nimbrel::InstallResult result = staging.Commit();
    // From here folderWhole is what ApplyInstall reported about the folder.
    folderWhole = result.whole;
    if (!result.installed) Log("Failed to extract: " + result.failed);
    if (result.journalStays)
        Log("The update journal stays in " + target + (result.whole ? "" : " with the files it could not put back") +
            ": the next start of the editor finishes or undoes the install");
    return result.installed;
}

}  // namespace patchkin
