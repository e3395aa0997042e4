// Menu and accelerator commands and the table of named actions. Each command is one row that
// calls one operation; commands of components that are not part of the program yet do nothing.
#include "app/dialogs/about_dialog.h"
#include "app/dialogs/update_check.h"
#include "app/shell/menu_table.h"
#include "app/shell/nimbrel_application.h"
#include "core/file.h"
#include "ui/framework/control.h"
#include "ui/framework/focus_manager.h"
#include "ui/window/platform_dialogs.h"
#include "ui/controls/tab_bar.h"
#include "views/actions/action_registry.h"
#include "views/hexview/hex_view.h"

namespace wqz_nimbrel {

// Returns true when the command is consumed, including every command while a dialog runs; returns
// false for an id with no command type.
bool NimbrelApplication::OnMenuCommand(int commandId) {
    // While a dialog runs, the main window's commands are ignored.
    if (PlatformDialogs::IsDialogRunning()) return true;
    // ID_FILE_EXIT is accepted even when its command type is CMD_NONE.
    if (commandId != ID_FILE_EXIT && CommandTypeForId(commandId) == CMD_NONE) return false;
    // Run at the next frame, outside the toolkit's event handler that delivered it.
    pendingCommands.push_back(commandId);
    // The repaint request brings the next frame, where the queued id is run.
    RequestRepaint();
    return true;
}

// Dispatches a command type. The recent-file and schema ranges are checked first, then the types
// with a named action, then the direct operations.
void NimbrelApplication::HandleMenuAction(int type) {
    // Recent-file commands occupy a block of kMaxRecentMenuEntries ids; for example,
    // kRecentCommandFirst + 2 opens the recent entry at index 2.
    if (type >= kRecentCommandFirst && type < kRecentCommandFirst + kMaxRecentMenuEntries) {
        OpenRecentFile(type - kRecentCommandFirst);
        return;
    }
    // Every type from kSchemaCommandFirst on ends here; one past kSchemaCommandLast, or past the
    // current schema list, does nothing and requests no repaint.
    if (type >= kSchemaCommandFirst) {
        const size_t index = static_cast<size_t>(type - kSchemaCommandFirst);
        if (type <= kSchemaCommandLast && index < schemaFiles.size()) {
            ApplySchema(schemaFiles[index]);
            RequestRepaint();
        }
        return;
    }
    // Types at or below CMD_NONE, and every remaining command when there is no action registry,
    // are dropped without a repaint.
    if (type <= CMD_NONE || !actionRegistry) return;

    // Types listed here run the registered action of that name, so their behaviour is defined in
    // RegisterActions.
    static const std::map<int, const wchar_t*> actionOfType = {
        {CMD_OPEN_FILE, L"file.open"},   {CMD_OPEN_SCHEMA, L"schema.open"}, {CMD_UNDO, L"edit.undo"},
        {CMD_REDO, L"edit.redo"},        {CMD_SAVE, L"file.save"},          {CMD_SAVE_AS, L"file.saveas"},
        {CMD_NEW, L"file.new"},          {CMD_NEXT_TAB, L"tab.next"},       {CMD_PREV_TAB, L"tab.prev"},
        {CMD_CLOSE_TAB, L"tab.close"},   {CMD_ZOOM_IN, L"view.zoomIn"},     {CMD_ZOOM_OUT, L"view.zoomOut"},
        {CMD_ZOOM_RESET, L"view.zoomReset"},
    };
    if (auto it = actionOfType.find(type); it != actionOfType.end()) {
        actionRegistry->ExecuteAction(it->second);
        RequestRepaint();
        return;
    }

    // Copy, paste and select-all go through the hex view control's focus manager; without that
    // control they do nothing.
    FocusManager* focus = hexViewControl ? hexViewControl->GetFocusManager() : nullptr;
    switch (type) {
        case CMD_COPY:
            if (focus) focus->RouteCopy();
            break;
        case CMD_PASTE:
            if (focus) focus->RoutePaste();
            break;
        case CMD_PASTE_INSERT:
            if (hexView) hexView->PasteInsert();
            break;
        case CMD_SELECT_ALL:
            if (focus) focus->RouteSelectAll();
            break;
        case CMD_EXIT:
            // Quits only when ConfirmCloseAllTabs returns true.
            if (ConfirmCloseAllTabs()) Quit();
            break;
        case CMD_FIND:
            OpenSearchPanel();
            break;
        case CMD_COMMAND_PALETTE:
            ToggleCommandPalette();
            break;
        case CMD_GOTO_FILE:
            GoToFile();
            break;
        case CMD_GOTO_SYMBOL:
            GoToSymbol();
            break;
        case CMD_ABOUT:
            OpenAboutDialog(MakeDialogHost());
            break;
        case CMD_CHECK_UPDATES:
            RequestUpdateCheck(settings.updateBranch);
            break;
        default:
            break;
    }
    // Every case of the switch, unknown types included, ends in a repaint.
    RequestRepaint();
}

void NimbrelApplication::RegisterActions() {
    // Each registered body is wrapped so that running the action always requests a repaint
    // afterwards.
    auto add = [this](const wchar_t* id, const wchar_t* title, const wchar_t* shortcut, std::function<void()> run) {
        actionRegistry->RegisterAction(Action{id, title, shortcut, [this, run = std::move(run)] {
                                                  run();
                                                  RequestRepaint();
                                              }});
    };
    // Undo and redo apply to the current file and are not attempted without a hex view; the view
    // is re-bound to the file only when the step succeeded.
    auto undoRedo = [this](bool undo) {
        File* file = GetCurrentFile();
        if (file && hexView && (undo ? file->undo() : file->redo())) hexView->SetFile(file);
    };
    add(L"edit.undo", L"Undo", L"Ctrl+Z", [undoRedo] { undoRedo(true); });
    add(L"edit.redo", L"Redo", L"Ctrl+Y", [undoRedo] { undoRedo(false); });
    add(L"file.new", L"New File", L"Ctrl+N", [this] { NewFileInTab(); });
    add(L"tab.next", L"Next Tab", L"Ctrl+PageDown", [this] { NextTab(1); });
    add(L"tab.prev", L"Previous Tab", L"Ctrl+PageUp", [this] { NextTab(-1); });
    add(L"tab.close", L"Close Tab", L"Ctrl+W", [this] { CloseCurrentTab(); });
    // Saving needs a current file; the active tab is passed so the save targets that tab.
    add(L"file.save", L"Save", L"Ctrl+S", [this] {
        if (GetCurrentFile()) PerformSave(tabBar->GetActiveTab());
    });
    add(L"view.zoomIn", L"Zoom In", L"Ctrl+=", [this] { StepUiScale(1); });
    add(L"view.zoomOut", L"Zoom Out", L"Ctrl+-", [this] { StepUiScale(-1); });
    // Reset sets the scale to exactly 1.0 rather than stepping back.
    add(L"view.zoomReset", L"Reset Zoom", L"Ctrl+0", [this] { SetUiScale(1.0); });
    add(L"theme.dark", L"Theme: Dark", L"", [this] { SetTheme(L"theme_dark.json"); });
    add(L"theme.light", L"Theme: Light", L"", [this] { SetTheme(L"theme_light.json"); });
    add(L"theme.raspberry", L"Theme: Raspberry", L"", [this] { SetTheme(L"theme_raspberry.json"); });
    add(L"schema.save", L"Save Schema", L"", [this] { SaveSchema(); });
    RegisterSchemaActions();
    add(L"file.open", L"Open File...", L"Ctrl+O", [this] { OpenFileWithDialog(); });
    add(L"schema.open", L"Open Schema...", L"", [this] { OpenSchemaWithDialog(); });
    add(L"file.saveas", L"Save As...", L"Ctrl+Shift+S", [this] {
        if (GetCurrentFile()) PerformSaveAs(tabBar->GetActiveTab());
    });
    add(L"edit.find", L"Find...", L"Ctrl+F", [this] { OpenSearchPanel(); });
    // The action only asks the main window to close, whereas CMD_EXIT in HandleMenuAction confirms
    // closing the tabs and then quits.
    add(L"app.exit", L"Exit", L"Alt+F4", [this] {
        if (Window* window = MainWindow()) window->RequestClose();
    });
}

}  // namespace wqz_nimbrel
