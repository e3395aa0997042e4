// Schema files from the schema folders, the actions and menu entries that apply them, the dialog
// that applies any schema file, and the writing of the loaded schema to "file.json".
#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>

#include "app/schemas/schema_folders.h"
#include "app/shell/nimbrel_application.h"
#include "core/file.h"
#include "core/path_util.h"
#include "core/schema_history.h"
#include "core/tag_engine.h"
#include "core/text_convert.h"
#include "ui/window/platform_dialogs.h"
#include "views/actions/action_registry.h"
#include "views/hex_view.h"

namespace wqz_nimbrel {

namespace {

// How long each schema status message stays, in milliseconds.
constexpr unsigned kSchemaStatusTimeoutMs = 5000;
// The name SaveSchema looks for in the working directory before saving, and reports in its status
// text.
constexpr const char* kSavedSchemaName = "file.json";

}  // namespace

// Built once on first call; JSON schemas come first, with a catch-all for files of other
// extensions.
const std::vector<FileFilter>& NimbrelApplication::SchemaDialogFilters() {
    static const std::vector<FileFilter> filters = {{"JSON Schema", {"*.json", "*.JSON"}}, {"All", {"*"}}};
    return filters;
}

// The folders are passed as user data, resources, then the application's folder, each converted to
// UTF-8.
std::vector<std::string> NimbrelApplication::GetSchemaFiles() const {
    return wqz_nimbrel::GetSchemaFiles(SchemaFolders(ws2s(GetUserDataDir()), ws2s(GetResourceDir()), ws2s(appDir)));
}

// One action per schema file found at this call; a file added to the folders later gets no action
// from it.
void NimbrelApplication::RegisterSchemaActions() {
    for (const std::string& path : GetSchemaFiles()) {
        const std::wstring name = s2ws(SchemaDisplayName(path));
        // The path is captured by value, so each action keeps its own copy after the loop ends.
        actionRegistry->RegisterAction(Action{L"schema.apply." + name, L"Apply schema: " + name, L"", [this, path] {
                                                  ApplySchema(path);
                                                  RequestRepaint();
                                              }});
    }
}

// History is written only after the schema loaded and only for a document with a name; both paths
// are made absolute so the pair still matches from any working directory.
void NimbrelApplication::ApplySchema(const std::string& path) {
    if (!hexView || !hexView->LoadSchemaFromFile(path)) return;
    const File* file = GetCurrentFile();
    if (!schemaHistory || !file || file->getFilename().empty()) return;
    schemaHistory->AddSchema(resolveAbsolutePath(file->getFilename()), resolveAbsolutePath(path));
    schemaHistory->Save();
}

void NimbrelApplication::OpenSchemaWithDialog() {
    const std::string path = PlatformDialogs::OpenFileDialog("Open Schema", SchemaDialogFilters(), GetDialogDirectory());
    // An empty path means the dialog was cancelled.
    if (path.empty()) return;
    ApplySchema(path);
    RequestRepaint();
}

void NimbrelApplication::SaveSchema() {
    if (!hexView) return;
    // A null schema JSON means no schema is loaded, so nothing is written.
    if (hexView->GetTagEngine()->GetSchemaJson().is_null()) {
        ShowStatusMessage(L"No schema is loaded", kSchemaStatusTimeoutMs);
        return;
    }
    const std::string folder = getCurrentWorkingDirectory();
    const std::string target = joinPath(folder, kSavedSchemaName);
    std::error_code error;
    // symlink_status also counts a dangling link as present; when the check itself fails, no
    // question is asked and the save goes ahead.
    if (std::filesystem::symlink_status(target, error).type() != std::filesystem::file_type::not_found && !error) {
        const int answer = PlatformDialogs::ShowChoice(
            "Replace \"file.json\"?", "A file named \"file.json\" already exists in " + folder +
                                          ". Do you want to replace it with the loaded schema?",
            {"Replace", "Cancel"});
        // Only answer 0, "Replace", goes on to save.
        if (answer != 0) return;
    }
    if (hexView->SaveTagSchema())
        ShowStatusMessage(L"Schema saved to " + s2ws(target), kSchemaStatusTimeoutMs);
    else
        ShowStatusMessage(L"Cannot save the schema to " + s2ws(target), kSchemaStatusTimeoutMs);
}

}  // namespace wqz_nimbrel
