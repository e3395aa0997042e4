// The session: the documents of the last normal exit come back at start, and the open documents,
// the active tab and the search settings are saved at exit. Recent files are recorded as files
// open and listed in "Open Recent".
#include "app/session/session_manager.h"
#include "app/shell/nimbrel_application.h"
#include "core/file.h"
#include "core/path_util.h"
#include "core/text_convert.h"
#include "search/panel/search_panel.h"
#include "ui/controls/tab_bar.h"

namespace wqz_nimbrel {

void NimbrelApplication::RestoreSessionTabs() {
    if (!sessionManager || sessionManager->data.openFiles.empty() || !tabBar) return;

    // The placeholder gives way; standard input's document stays first and active.
    const bool keepFirst = hasStdinDocument;
    if (!keepFirst && tabBar->GetTabCount() > 0) {
        File* placeholder = tabBar->GetTab(0).file;
        tabBar->GetTab(0).file = nullptr;
        tabBar->CloseTab(0);
        delete placeholder;
    }
    const int first = tabBar->GetTabCount();
    for (const std::string& path : sessionManager->data.openFiles) {
        const std::wstring wide = s2ws(path);
        auto* file = new File();
        const FileOpenResult result = file->fileOpen(wide, settings.memoryLoadThreshold);
        if (result != FileOpenReadWrite && result != FileOpenReadOnly) {
            delete file;  // gone or unreadable since the last exit: skipped without a word
            continue;
        }
        // Each new tab goes after the previous one, so the saved order holds.
        tabBar->SetActiveTab(tabBar->AddTab(file, extractFilename(wide)));
        StartFileWatcher(file);
    }
    const int restored = tabBar->GetTabCount() - first;
    if (keepFirst) {
        tabBar->SetActiveTab(0);
    } else if (restored > 0) {
        const int32_t saved = sessionManager->data.activeTabIndex;
        tabBar->SetActiveTab(saved >= 0 && saved < restored ? saved : 0);
    }
}

void NimbrelApplication::ApplySessionSearchSettings() {
    if (!sessionManager || !searchPanel) return;
    const SessionData& data = sessionManager->data;
    if (data.searchMode == 0 || data.searchMode == 1) searchPanel->SetSearchType(static_cast<SearchType>(data.searchMode));
    if (data.searchNormForm >= 0 && data.searchNormForm <= 5) searchPanel->SetNormForm(static_cast<NormForm>(data.searchNormForm));
    if (!data.searchEncoding.empty()) searchPanel->SetEncoding(data.searchEncoding);
}

void NimbrelApplication::SaveSession() {
    if (!sessionManager || !tabBar) return;
    SessionData& data = sessionManager->data;
    data.openFiles.clear();
    const int active = tabBar->GetActiveTab();
    int activeIndex = 0;
    for (int i = 0; i < tabBar->GetTabCount(); ++i) {
        const File* file = tabBar->GetTab(i).file;
        if (!file || file->getSize() == 0 || file->getFilename().empty()) continue;
        if (i < active) ++activeIndex;
        // Stored absolute, so a start from another folder finds the file again.
        data.openFiles.push_back(resolveAbsolutePath(file->getFilename()));
    }
    data.activeTabIndex = activeIndex;
    if (searchPanel) {
        data.searchMode = static_cast<int32_t>(searchPanel->GetSearchType());
        data.searchNormForm = static_cast<int32_t>(searchPanel->GetNormForm());
        data.searchEncoding = searchPanel->GetEncoding();
    }
    sessionManager->Save();
}

void NimbrelApplication::OpenRecentFile(int index) {
    if (!sessionManager || index < 0 || index >= static_cast<int>(sessionManager->data.recentFiles.size())) return;
    // A copy: opening the file reorders the list.
    const std::string path = sessionManager->data.recentFiles[index];
    OpenFileInTab(s2ws(path));
    RequestRepaint();
}

}  // namespace wqz_nimbrel
