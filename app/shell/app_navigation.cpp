// The command palette and the switcher in the application: the switcher's callbacks, which show
// tabs, offsets and tags in the hex view; the three commands that open, turn and close the
// overlays; and the rules that keep the tab history and the switcher's indices right.
#include "app/shell/nimbrel_application.h"
#include "ui/controls/tab_bar.h"
#include "ui/controls/tab_state.h"
#include "ui/framework/control.h"
#include "ui/framework/focus_manager.h"
#include "views/hexview/hex_view.h"
#include "views/navigation/command_palette.h"
#include "views/navigation/file_switcher.h"
#include "views/navigation/hex_view_tags.h"

namespace wqz_nimbrel {

// Previews change the shown tab through SetActiveTabNoMRU, so the tab history and the tabs' stored
// views stay as they were until a commit.
void NimbrelApplication::WireFileSwitcher() {
    // Each callback that takes a tab index checks it here first, so a stale index or a missing tab
    // bar is ignored rather than used.
    auto valid = [this](int tab) { return tabBar && tab >= 0 && tab < tabBar->GetTabCount(); };
    auto selectTag = [this](uint64_t offset, uint64_t size) {
        if (!hexView) return;
        // The end is inclusive: offset 0x40 with size 4 selects 0x40 to 0x43, and size 0 selects
        // the single byte at 0x40 rather than ending before it starts.
        hexView->SetSelection(offset, size != 0 ? offset + size - 1 : offset);
        RequestRepaint();
    };
    fileSwitcher->onCaptureState = [this](TabState& state) {
        if (hexView) hexView->SaveState(state);
    };
    // Showing the tab that is already active would load its stored state over the live view, so
    // that case is skipped.
    fileSwitcher->onPreviewTab = [this, valid](int tab) {
        if (!valid(tab) || tab == tabBar->GetActiveTab()) return;
        tabBar->SetActiveTabNoMRU(tab);
        ShowTab(tab, tabBar->GetTab(tab).state);
        RequestRepaint();
    };
    // Unlike a preview, this runs even for the active tab, because the given state, not the tab's
    // stored one, must go back on the view.
    fileSwitcher->onRestoreState = [this, valid](int tab, TabState state) {
        if (!valid(tab)) return;
        if (tab != tabBar->GetActiveTab()) tabBar->SetActiveTabNoMRU(tab);
        ShowTab(tab, state);
        RequestRepaint();
    };
    fileSwitcher->onPreviewOffset = [this](uint64_t offset) {
        if (hexView) hexView->SetSelection(offset, offset);
        RequestRepaint();
    };
    // The tab is committed before the offset is selected, so the selection lands in the view of
    // the tab that stays shown.
    fileSwitcher->onCommit = [this](int tab, bool withOffset, uint64_t offset) {
        CommitSwitcherTab(tab);
        if (withOffset && hexView) hexView->SetSelection(offset, offset);
        RequestRepaint();
    };
    fileSwitcher->tagProvider = [this] {
        return hexView ? CollectTagItems(*hexView) : std::vector<FileSwitcher::TagItem>();
    };
    fileSwitcher->onSelectTag = [this, selectTag](uint64_t offset, uint64_t size) {
        // "name@tag" may have shown another tab: choosing its tag switches to it for good.
        if (tabBar) CommitSwitcherTab(tabBar->GetActiveTab());
        selectTag(offset, size);
    };
    // A previewed tag only moves the selection and commits no tab, unlike onSelectTag.
    fileSwitcher->onPreviewTag = selectTag;
}

// Makes index the active tab for good after switcher previews. With no switcher, startTab is -1
// and the call is an ordinary SwitchToTab.
void NimbrelApplication::CommitSwitcherTab(int index) {
    if (!tabBar || index < 0 || index >= tabBar->GetTabCount()) return;
    const int active = tabBar->GetActiveTab();
    const int start = fileSwitcher ? fileSwitcher->startTab : -1;
    // When the view still shows the starting tab, SwitchToTab saves that tab's view and records
    // the history itself; it does nothing if index is already active.
    if (start < 0 || start >= tabBar->GetTabCount() || start == active) {
        SwitchToTab(index);
        return;
    }
    // A preview shows another tab than the one the switcher started from, without having
    // touched the history or saved the starting tab's view: record both now.
    tabBar->GetTab(start).state = fileSwitcher->startState;
    tabBar->SetActiveTab(index);
    // If the committed tab is the previewed one, the view already shows it and only the search is
    // rebound; ShowTab rebinds the search on the other path too.
    if (index != active) ShowTab(index, tabBar->GetTab(index).state);
    else BindSearchToDocument(tabBar->GetTab(index).file);
    RunSearchOnShownTab();
}

void NimbrelApplication::CloseSwitcherForTabChange() {
    if (!fileSwitcher || !fileSwitcher->IsOpen()) return;
    fileSwitcher->Close();
    RequestRepaint();
}

// Opening the palette closes the switcher, as GoToFile and GoToSymbol close the palette, and the
// opened overlay takes the modal focus of hexViewControl's focus manager.
void NimbrelApplication::ToggleCommandPalette() {
    if (!commandPalette || !hexViewControl) return;
    FocusManager* focus = hexViewControl->GetFocusManager();
    if (commandPalette->IsOpen()) {
        commandPalette->Close();
        focus->ClearModalFocus();
    } else {
        if (fileSwitcher && fileSwitcher->IsOpen()) fileSwitcher->Close();
        commandPalette->Open();
        focus->SetModalFocus(commandPalette.get());
    }
    RequestRepaint();
}

// A closed switcher opens in file mode; one in tag mode drops its prefix and stays open in file
// mode; one already in file mode closes.
void NimbrelApplication::GoToFile() {
    if (!fileSwitcher || !hexViewControl) return;
    FocusManager* focus = hexViewControl->GetFocusManager();
    if (!fileSwitcher->IsOpen()) {
        if (commandPalette && commandPalette->IsOpen()) commandPalette->Close();
        fileSwitcher->Open();
        focus->SetModalFocus(fileSwitcher.get());
    } else if (fileSwitcher->IsTagMode()) {
        fileSwitcher->SetPrefix(L"");
    } else {
        fileSwitcher->Close();
        focus->ClearModalFocus();
    }
    RequestRepaint();
}

// The mirror of GoToFile: the "@" prefix puts the switcher in tag mode, and this command closes it
// only when it is already in tag mode.
void NimbrelApplication::GoToSymbol() {
    if (!fileSwitcher || !hexViewControl) return;
    FocusManager* focus = hexViewControl->GetFocusManager();
    if (!fileSwitcher->IsOpen()) {
        if (commandPalette && commandPalette->IsOpen()) commandPalette->Close();
        fileSwitcher->OpenWithPrefix(L"@");
        focus->SetModalFocus(fileSwitcher.get());
    } else if (fileSwitcher->IsTagMode()) {
        fileSwitcher->Close();
        focus->ClearModalFocus();
    } else {
        fileSwitcher->SetPrefix(L"@");
    }
    RequestRepaint();
}

}  // namespace wqz_nimbrel
