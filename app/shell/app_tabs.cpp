// Tabs and their documents: opening, creating, switching, saving, asking before unsaved changes
// are lost, and closing. One hex view serves every tab; each tab keeps its view state.
#include <cctype>

#include "app/plugins/plugin_commands.h"
#include "app/session/session_manager.h"
#include "app/shell/app_menu.h"
#include "app/shell/menu_table.h"
#include "app/shell/nimbrel_application.h"
#include "core/file.h"
#include "core/path_util.h"
#include "core/tag_engine.h"
#include "core/text_convert.h"
#include "search/panel/search_panel.h"
#include "ui/gtk/window.h"
#include "ui/window/platform_dialogs.h"
#include "ui/controls/tab_bar.h"
#include "ui/controls/tab_state.h"
#include "views/hexview/hex_view.h"

namespace wqz_nimbrel {

namespace {

// How long an interrupted-save message stays, in milliseconds.
constexpr unsigned kInterruptedSaveTimeoutMs = 10000;

// An empty result means no folder: no document, or a new one never saved.
std::string FileDirectory(const File* file) {
    if (!file || file->isNew()) return "";
    return extractDirectory(file->getFilename());
}

}  // namespace

const std::vector<FileFilter>& NimbrelApplication::OpenDialogFilters() {
    static const std::vector<FileFilter> filters = {{"All", {"*"}}, {"Text", {"*.txt", "*.TXT"}}};
    return filters;
}

// Null when there is no tab bar or the active index is out of range.
File* NimbrelApplication::GetCurrentFile() const {
    if (!tabBar) return nullptr;
    const int active = tabBar->GetActiveTab();
    if (active < 0 || active >= tabBar->GetTabCount()) return nullptr;
    return tabBar->GetTab(active).file;
}

// A linear search by pointer; -1 when the document is null or in no tab.
int NimbrelApplication::FindTab(const File* file) const {
    if (!tabBar || !file) return -1;
    for (int i = 0; i < tabBar->GetTabCount(); ++i)
        if (tabBar->GetTab(i).file == file) return i;
    return -1;
}

// An empty document without unsaved changes, such as the "(empty)" placeholder CloseTab adds, can
// be replaced in its tab by a file being opened; a zero-byte file on disk counts too.
bool NimbrelApplication::IsReusable(const File* file) const {
    return file && file->getSize() == 0 && !file->hasUnsavedChanges();
}

void NimbrelApplication::SaveActiveTabState() {
    if (!tabBar || !hexView) return;
    const int active = tabBar->GetActiveTab();
    if (active < 0 || active >= tabBar->GetTabCount()) return;
    Tab& tab = tabBar->GetTab(active);
    hexView->SaveState(tab.state);
    tabBar->SetTabModified(active, tab.file && tab.file->hasUnsavedChanges());
}

// SetFile comes before RestoreState, so the state is applied to the new document; the search is
// rebound last.
void NimbrelApplication::ShowTab(int index, const TabState& state) {
    if (!hexView || !tabBar || index < 0 || index >= tabBar->GetTabCount()) return;
    hexView->SetFile(tabBar->GetTab(index).file);
    hexView->RestoreState(state);
    BindSearchToDocument(tabBar->GetTab(index).file);
}

// The outgoing tab's view is saved first, because ShowTab replaces it; the new tab starts from a
// default TabState.
int NimbrelApplication::AddDocumentTab(File* file, const std::wstring& title) {
    SaveActiveTabState();
    const int index = tabBar->AddTab(file, title);
    tabBar->SetActiveTab(index);
    ShowTab(index, TabState{});
    return index;
}

// Searches and the watcher stop, and the hex view lets go, before the document is closed and
// deleted; when DeferPluginDocument takes it, it is neither closed nor deleted here. The caller
// still clears any tab pointer to it.
void NimbrelApplication::DeleteDocument(File* file) {
    if (!file) return;
    StopSearchesOn(file);
    // A stdin document replaced in its tab: it still goes to standard output.
    if (file == stdinDocument) SendStdinDocument();
    // Forgets the pointer so it does not outlive the document.
    if (file == unsentStdinDocument) unsentStdinDocument = nullptr;
    StopFileWatcher(file);
    if (hexView && hexView->GetFile() == file) hexView->SetFile(nullptr);
    // A document that a running plug-in command reads goes when the command ends.
    if (DeferPluginDocument(file)) return;
    if (hexView) hexView->GetTagEngine()->RemovePluginTagsForFile(file);
    file->fileClose();
    delete file;
}

// The order: the active tab's folder, then the other tabs' folders in most-recently-used order,
// then the working directory.
std::string NimbrelApplication::GetDialogDirectory() const {
    if (!tabBar) return getCurrentWorkingDirectory();
    const int active = tabBar->GetActiveTab();
    if (active >= 0 && active < tabBar->GetTabCount()) {
        const std::string dir = FileDirectory(tabBar->GetTab(active).file);
        if (!dir.empty()) return dir;
    }
    for (int i : tabBar->GetMRUOrder()) {
        if (i == active || i < 0 || i >= tabBar->GetTabCount()) continue;
        const std::string dir = FileDirectory(tabBar->GetTab(i).file);
        if (!dir.empty()) return dir;
    }
    return getCurrentWorkingDirectory();
}

// A file already open, compared by absolute path, is switched to instead of opened twice; new
// documents have no path and are skipped.
void NimbrelApplication::OpenFileInTab(const std::wstring& path) {
    if (!tabBar) return;
    CloseSwitcherForTabChange();
    const std::string utf8 = ws2s(path);
    const std::string absolute = resolveAbsolutePath(utf8);
    for (int i = 0; i < tabBar->GetTabCount(); ++i) {
        const File* open = tabBar->GetTab(i).file;
        if (!open || open->isNew()) continue;
        if (resolveAbsolutePath(open->getFilename()) == absolute) {
            SwitchToTab(i);
            return;
        }
    }

    auto* file = new File();
    // A missing path gives a new empty document titled after the path; a failure shows an error
    // and changes nothing; any other result counts as opened and joins the recent files.
    switch (file->fileOpen(path, settings.memoryLoadThreshold)) {
        case FileOpenMissing:
            delete file;
            file = File::createNew();
            break;
        case FileOpenFailed:
            delete file;
            PlatformDialogs::ShowError("Error", "Cannot open file: " + utf8);
            return;
        default:
            if (sessionManager) sessionManager->AddRecentFile(absolute);
            UpdateRecentFilesMenu();
            ReportInterruptedSave(*file);
            break;
    }

    const std::wstring title = extractFilename(path);
    const int active = tabBar->GetActiveTab();
    // A reusable active tab is taken over: its document is deleted, the tab gets the new one and
    // its title, and no tab is added.
    if (active >= 0 && active < tabBar->GetTabCount() && IsReusable(tabBar->GetTab(active).file)) {
        DeleteDocument(tabBar->GetTab(active).file);
        tabBar->GetTab(active).file = file;
        tabBar->SetTabTitle(active, title);
        if (hexView) hexView->SetFile(file);
        BindSearchToDocument(file);
    } else {
        AddDocumentTab(file, title);
    }
    StartFileWatcher(file);
}

// None and Busy say nothing; every other outcome shows its message for ten seconds.
void NimbrelApplication::ReportInterruptedSave(const File& file) {
    const std::wstring name = L"\"" + extractFilename(s2ws(file.getFilename())) + L"\"";
    std::wstring text;
    switch (file.interruptedSaveFound()) {
        case SaveRecovery::None:
        case SaveRecovery::Busy: return;
        case SaveRecovery::Restored: text = L"Undid the interrupted save of " + name; break;
        case SaveRecovery::LeftUnchanged: text = L"Interrupted save of " + name + L" not undone: the file changed since"; break;
        case SaveRecovery::Ignored: text = L"Ignored a save journal of " + name + L" that is not yours"; break;
        case SaveRecovery::Failed: text = L"Cannot undo the interrupted save of " + name; break;
    }
    ShowStatusMessage(text, kInterruptedSaveTimeoutMs);
}

// Always adds a tab, even when the active one is reusable.
void NimbrelApplication::NewFileInTab() {
    if (!tabBar) return;
    CloseSwitcherForTabChange();
    AddDocumentTab(File::createNew(), L"Untitled");
    RequestRepaint();
}

void NimbrelApplication::OpenFileWithDialog() {
    const std::string path = PlatformDialogs::OpenFileDialog("Open", OpenDialogFilters(), GetDialogDirectory());
    if (path.empty()) return;
    OpenFileInTab(s2ws(path));
    RequestRepaint();
}

// A call for the active or an invalid index does nothing. The outgoing view is saved before
// SetActiveTab, used here rather than SetActiveTabNoMRU.
void NimbrelApplication::SwitchToTab(int index) {
    if (!tabBar || index < 0 || index >= tabBar->GetTabCount() || index == tabBar->GetActiveTab()) return;
    CloseSwitcherForTabChange();
    SaveActiveTabState();
    tabBar->SetActiveTab(index);
    ShowTab(index, tabBar->GetTab(index).state);
    RunSearchOnShownTab();
}

void NimbrelApplication::RunSearchOnShownTab() {
    // The query runs again on the document now shown.
    if (searchPanel && searchPanel->IsOpen()) searchPanel->StartLiveSearch();
}

// Wraps both ways: with 3 tabs, active tab 0 and step -1 give (-1 % 3 + 3) % 3 = 2; with fewer
// than 2 tabs nothing moves.
void NimbrelApplication::NextTab(int step) {
    if (!tabBar) return;
    CloseSwitcherForTabChange();
    const int count = tabBar->GetTabCount();
    if (count < 2) return;
    SwitchToTab(((tabBar->GetActiveTab() + step) % count + count) % count);
    RequestRepaint();
}

// True means nothing more is needed (saved, unchanged, or no such tab), so closing may go on;
// false means the document was not saved.
bool NimbrelApplication::PerformSave(int index) {
    if (!tabBar || index < 0 || index >= tabBar->GetTabCount()) return true;
    File* file = tabBar->GetTab(index).file;
    if (!file) return true;
    if (file->wasTruncatedOnDisk()) {
        // Its lost pages read as zeros: those are never written without the user's answer.
        truncationReported.insert(file);
        HandleFileChangedOnDisk(file);
        // Still truncated after the question: the save stops.
        if (file->wasTruncatedOnDisk()) return false;
    }
    // A document without its own file, or a read-only one, goes to Save As.
    if (file->isNew() || file->isFileReadOnly()) return PerformSaveAs(index);
    if (!file->hasUnsavedChanges()) return true;
    // A failed save shows why, then offers Save As.
    if (!file->saveChanges()) {
        ShowSaveError(file->getFilename(), file->lastError());
        return PerformSaveAs(index);
    }
    ReportInterruptedSave(*file);
    tabBar->SetTabModified(index, false);
    // The save changed the file's size or time: watch from the new state, so our own save is
    // not taken for another program's change.
    StartFileWatcher(file);
    return true;
}

// False when the dialog is cancelled or the write fails; on success the tab, the recent list and
// the watch all move to the new path.
bool NimbrelApplication::PerformSaveAs(int index) {
    if (!tabBar || index < 0 || index >= tabBar->GetTabCount()) return false;
    File* file = tabBar->GetTab(index).file;
    if (!file) return false;
    const std::string path = PlatformDialogs::SaveFileDialog("Save As", "", GetDialogDirectory());
    if (path.empty()) return false;
    if (!file->saveAs(s2ws(path))) {
        ShowSaveError(path, file->lastError());
        return false;
    }
    tabBar->SetTabTitle(index, extractFilename(s2ws(path)));
    tabBar->SetTabModified(index, false);
    // With a file of its own, the stdin document no longer counts as unsent, so closing it asks
    // only about real changes.
    if (file == unsentStdinDocument) unsentStdinDocument = nullptr;
    if (sessionManager) sessionManager->AddRecentFile(resolveAbsolutePath(path));
    UpdateRecentFilesMenu();
    // The watch follows the document to its new path.
    StartFileWatcher(file);
    return true;
}

void NimbrelApplication::ShowSaveError(const std::string& path, const FileError& error) {
    std::string text = "Cannot save file: " + path;
    if (error.failed()) {
        std::string reason = DescribeFileError(error);
        // The reason starts its own line, so its first letter is capitalized.
        reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
        text += "\n" + reason;
    }
    PlatformDialogs::ShowError("Error", text);
}

// True when closing may go on: stdin's document returns SendStdinDocument's result, an unchanged
// document returns at once, and otherwise Save returns the save's result, Don't Save true and any
// other answer false.
bool NimbrelApplication::ConfirmCloseTab(int index) {
    if (!tabBar || index < 0 || index >= tabBar->GetTabCount()) return true;
    File* file = tabBar->GetTab(index).file;
    // Standard input's document goes to standard output, not to a file: nothing to ask.
    if (file && file == stdinDocument) return SendStdinDocument();
    if (!file || (!file->hasUnsavedChanges() && file != unsentStdinDocument)) return true;
    if (index != tabBar->GetActiveTab()) {
        SwitchToTab(index);
        // The question's own loop only copies the last finished frame to the window: the tab it
        // asks about is painted now, so it is what the user sees behind the question.
        if (Window* window = MainWindow()) window->Refresh();
    }
    std::wstring name = extractFilename(s2ws(file->getFilename()));
    // An unnamed document is asked about as "Untitled".
    if (file->getFilename().empty()) name = L"Untitled";
    const int answer = PlatformDialogs::ShowChoice("Do you want to save changes to \"" + ws2s(name) + "\"?",
                                                   "Your changes will be lost if you don't save them.",
                                                   {"Save", "Don't Save", "Cancel"});
    if (answer == 0) return PerformSave(index);
    return answer == 1;
}

// Asks tab by tab in index order and stops at the first refusal; tabs saved before that stay
// saved.
bool NimbrelApplication::ConfirmCloseAllTabs() {
    if (!tabBar) return true;
    // A stdin document whose reader went away is back in a tab: it is asked about like others.
    ProcessStandardOutput();
    for (int i = 0; i < tabBar->GetTabCount(); ++i) {
        const File* file = tabBar->GetTab(i).file;
        if (!file || file == stdinDocument) continue;
        if ((file->hasUnsavedChanges() || file == unsentStdinDocument) && !ConfirmCloseTab(i)) return false;
    }
    // The stdin document is written when the editor really ends, not here: an update hand-over
    // asks this too, and the editor goes on when the installation fails.
    return true;
}

// Confirms first, then deletes the document and clears the tab's pointer before the tab bar drops
// the tab.
void NimbrelApplication::CloseTab(int index) {
    if (!tabBar || index < 0 || index >= tabBar->GetTabCount()) return;
    CloseSwitcherForTabChange();
    if (!ConfirmCloseTab(index)) return;
    const bool wasActive = index == tabBar->GetActiveTab();
    DeleteDocument(tabBar->GetTab(index).file);
    tabBar->GetTab(index).file = nullptr;
    tabBar->CloseTab(index);
    // This leaves the tab bar with a tab: a blank placeholder document takes the last tab's place,
    // and being reusable, it gives way to the next opened file.
    if (tabBar->GetTabCount() == 0) {
        const int placeholder = tabBar->AddTab(new File(), L"(empty)");
        tabBar->SetActiveTab(placeholder);
        ShowTab(placeholder, TabState{});
    } else if (wasActive) {
        const int now = tabBar->GetActiveTab();
        if (now >= 0) ShowTab(now, tabBar->GetTab(now).state);
    }
    CloseResultsPanel();
    RequestRepaint();
}

void NimbrelApplication::CloseCurrentTab() {
    // The current tab is the one the switcher started from, not one it previews.
    CloseSwitcherForTabChange();
    if (tabBar) CloseTab(tabBar->GetActiveTab());
}

// At most kMaxRecentMenuEntries labels, from the front of the list; each is the part after the
// last '/', or the whole path when there is none, since npos + 1 wraps to 0.
void NimbrelApplication::UpdateRecentFilesMenu() {
    if (!sessionManager || !menu) return;
    std::vector<std::string> labels;
    for (const std::string& path : sessionManager->data.recentFiles) {
        if (labels.size() == static_cast<size_t>(kMaxRecentMenuEntries)) break;
        labels.push_back(path.substr(path.find_last_of('/') + 1));
    }
    menu->SetRecentFiles(labels);
}

// No slash gives an empty string; "/a/b" gives "/a", and "/a" gives an empty string too.
std::wstring NimbrelApplication::dirname(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace wqz_nimbrel
