// Watching the open documents' files and resolving a change on disk: a document without unsaved
// changes is reloaded at once; otherwise the user chooses to reload, merge, save the current
// contents over the file or ignore the change.
#include <algorithm>

#include "app/shell/nimbrel_application.h"
#include "core/file.h"
#include "core/file_watcher.h"
#include "core/text_convert.h"
#include "ui/window/platform_dialogs.h"
#include "ui/controls/tab_bar.h"
#include "views/hexview/hex_view.h"

namespace wqz_nimbrel {

namespace {

constexpr unsigned kReloadFailedTimeoutMs = 10000;

enum ChangeAnswer { kReload, kMerge, kSaveCurrent, kIgnore };

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

ChangeAnswer AskAboutChange(const std::string& name) {
    const int answer = PlatformDialogs::ShowChoice(
        "The file \"" + name + "\" has been changed on disk.",
        "Do you want to reload the file, merge your changes, save your version, or ignore?",
        {"Reload", "Merge Changes", "Save Current", "Ignore"});
    return static_cast<ChangeAnswer>(answer);
}

ChangeAnswer AskAfterMergeCollision(const std::string& name) {
    static constexpr ChangeAnswer kAnswers[] = {kReload, kSaveCurrent, kIgnore};
    const int answer = PlatformDialogs::ShowChoice(
        "Cannot merge changes for \"" + name + "\"",
        "The bytes you edited have also been changed on disk. Would you like to reload the file, save your "
        "version, or ignore?",
        {"Reload", "Save Current", "Ignore"});
    return kAnswers[answer];
}

}  // namespace

void NimbrelApplication::StartFileWatcher(File* file) {
    if (!file || file->isNew()) return;
    g_fileWatchers.erase(file);
    auto watcher = std::make_unique<FileWatcher>();
    if (!watcher->watch(file->getFilename())) return;
    g_fileWatchers[file] = std::move(watcher);
}

void NimbrelApplication::StopFileWatcher(File* file) {
    g_fileWatchers.erase(file);
    truncationReported.erase(file);
}

bool NimbrelApplication::IsWatching(File* file) const { return g_fileWatchers.count(file) != 0; }

void NimbrelApplication::CheckFileWatchers() {
    // Collected first: handling a change replaces watchers.
    std::vector<File*> changed;
    for (auto& [file, watcher] : g_fileWatchers) {
        if (!watcher->hasChanged()) continue;
        watcher->resetChanged();
        changed.push_back(file);
    }
    // A mapped file cut short by another program is a change on disk too, reported once.
    for (int i = 0; tabBar && i < tabBar->GetTabCount(); ++i) {
        File* file = tabBar->GetTab(i).file;
        if (!file || !file->wasTruncatedOnDisk() || truncationReported.count(file)) continue;
        truncationReported.insert(file);
        if (std::find(changed.begin(), changed.end(), file) == changed.end()) changed.push_back(file);
    }
    for (File* file : changed) HandleFileChangedOnDisk(file);
    if (!changed.empty()) RequestRepaint();
}

void NimbrelApplication::HandleFileChangedOnDisk(File* file) {
    if (!file || !tabBar || !hexView) return;
    const int index = FindTab(file);
    if (index < 0) return;
    if (!file->hasUnsavedChanges()) {
        StopSearchesOn(file);
        AfterDiskReload(file, index, file->reloadFromDisk());
        return;
    }
    const std::string name = BaseName(file->getFilename());
    ChangeAnswer answer = AskAboutChange(name);
    // Reloading, merging and saving change the bytes a search reads: it stops first.
    if (answer != kIgnore) StopSearchesOn(file);
    if (answer == kMerge) {
        if (file->reloadFromDiskKeepEdits()) {
            AfterDiskReload(file, index, true);
            return;
        }
        answer = AskAfterMergeCollision(name);
    }
    switch (answer) {
        case kReload: AfterDiskReload(file, index, file->reloadFromDisk()); break;
        case kSaveCurrent: SaveCurrentOverDisk(file, index); break;
        default: StartFileWatcher(file); break;
    }
}

void NimbrelApplication::SaveCurrentOverDisk(File* file, int index) {
    if (file->isFileReadOnly()) {
        PerformSaveAs(index);
        StartFileWatcher(file);
        return;
    }
    if (file->saveChanges()) {
        ReportInterruptedSave(*file);
        tabBar->SetTabModified(index, false);
    } else {
        ShowSaveError(file->getFilename(), file->lastError());
        PerformSaveAs(index);
    }
    AfterDiskReload(file, index, true);
}

void NimbrelApplication::AfterDiskReload(File* file, int index, bool reloaded) {
    // A failed reload leaves the document as it was; the user is told instead of left guessing.
    if (!reloaded) ShowStatusMessage(L"Cannot reload file: " + s2ws(file->getFilename()), kReloadFailedTimeoutMs);
    if (!file->wasTruncatedOnDisk()) truncationReported.erase(file);
    if (index == tabBar->GetActiveTab()) hexView->SetFile(file);
    StartFileWatcher(file);
}

}  // namespace wqz_nimbrel
