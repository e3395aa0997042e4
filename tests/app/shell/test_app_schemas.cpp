// Schemas in the running application: the user's schema folder gives actions and menu entries,
// applying one records it in the schema history, and "Save Schema" never replaces a file unasked.
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "app/shell/app_menu.h"
#include "app/shell/menu_table.h"
#include "core/path_util.h"
#include "core/tag_engine.h"
#include "tests/app/shell/app_fixture.h"
#include "ui/controls/status_bar.h"

namespace app_test {
namespace {

constexpr const char* kSchema = R"({"version": 1, "tags": [{"name": "head", "length": 2, "color": "FF0000"}]})";

class SchemaTest : public AppTest {
protected:
    // Left empty so the application does not start before a test has written its schema files;
    // each test calls Start itself.
    void SetUp() override {}
    // Schema files in the user's schema folder, then the start (actions and menu read them once).
    void StartWithSchemas(const std::vector<std::string>& names) {
        const std::string folder = UserFolder() + "/schemas";
        // The result of mkdir is not checked, so a schema folder that already exists is accepted.
        mkdir(folder.c_str(), 0700);
        for (const auto& name : names) ASSERT_TRUE(nimbrel_test::writeFile(folder + "/" + name, kSchema));
        Start();
        app->WinSetupPostInit(1);
    }
    std::string SchemaPath(const std::string& name) { return UserFolder() + "/schemas/" + name; }
    // Reads back as an empty string when no schema is loaded, as the broken-file case in
    // OpenSchemaAppliesTheChosenFile expects.
    std::string LoadedSchema() { return app->hexView->GetTagEngine()->GetSchemaFilePath(); }
    nlohmann::json History() {
        // Parsing with exceptions off turns a malformed history into a discarded value, so the
        // comparison fails instead of throwing.
        return nlohmann::json::parse(Disk(UserFolder() + "/schema_history.json"), nullptr, false);
    }
};

TEST_F(SchemaTest, EachSchemaFileGetsAnActionAndAMenuEntry) {
    StartWithSchemas({"png.json", "x.old.json", "ELF.JSON"});
    // The list is sorted by byte order, so "ELF.JSON" with its capitals comes before the
    // lower-case names, and the upper-case extension still counts as a schema.
    EXPECT_EQ(app->schemaFiles, (std::vector<std::string>{SchemaPath("ELF.JSON"), SchemaPath("png.json"),
                                                          SchemaPath("x.old.json")}));
    // The action id drops only the last ".json": "x.old.json" becomes "schema.apply.x.old", and
    // "ELF.JSON" becomes "schema.apply.ELF".
    const Action* action = app->actionRegistry->GetAction(L"schema.apply.x.old");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->name, L"Apply schema: x.old");
    EXPECT_NE(app->actionRegistry->GetAction(L"schema.apply.ELF"), nullptr);

    const std::string doc = Open("doc.bin", "abcdef");
    ASSERT_TRUE(app->actionRegistry->ExecuteAction(L"schema.apply.png"));
    EXPECT_EQ(LoadedSchema(), SchemaPath("png.json"));
    // Offset 2 picks the third sorted entry, x.old.json; offset 3 is one past the three files.
    app->HandleMenuAction(kSchemaCommandFirst + 2);
    EXPECT_EQ(LoadedSchema(), SchemaPath("x.old.json"));
    app->HandleMenuAction(kSchemaCommandFirst + 3);  // past the list: nothing
    EXPECT_EQ(LoadedSchema(), SchemaPath("x.old.json"));

    // Both applications are recorded for the document, the latest first.
    const nlohmann::json expected = {
        {"files", {{{"path", doc}, {"schemas", {SchemaPath("x.old.json"), SchemaPath("png.json")}}}}}};
    // One entry for the one open document, with its schemas listed newest first.
    EXPECT_EQ(History(), expected);
}

// What the application puts into the menu bar's run-time popups.
struct RecordingMenu : AppMenu {
    // An empty handle is enough, since nothing here draws a real menu.
    NativeWindowHandle GetNativeHandle() const override { return {}; }
    void AddRecentFilesPopup() override {}
    void SetRecentFiles(const std::vector<std::string>& labels) override { recent = labels; }
    void SetSchemaFiles(const std::vector<std::string>& labels) override { schemas = labels; }
    void SetCommandEnabled(int, bool) override {}
    std::vector<std::string> recent, schemas;
};

TEST_F(SchemaTest, TheMenuListsAtMostAHundredSchemasAndThePaletteAllOfThem) {
    std::vector<std::string> names;
    // The four-digit numbers make sorting by name match sorting by number, so s1000 to s1101 stay
    // in order.
    for (int i = 0; i < 102; ++i) names.push_back("s" + std::to_string(1000 + i) + ".json");
    const std::string folder = UserFolder() + "/schemas";
    mkdir(folder.c_str(), 0700);
    for (const auto& name : names) ASSERT_TRUE(nimbrel_test::writeFile(folder + "/" + name, kSchema));
    Start();
    auto* menu = new RecordingMenu;
    // The menu is swapped after Start and before WinSetupPostInit, so the popups' labels are
    // filled into this recorder; reset hands ownership to the application.
    app->menu.reset(menu);
    app->WinSetupPostInit(1);
    // Labels carry no extension, and only the first 100 of the 102 names appear: s1000 to s1099,
    // leaving out s1100 and s1101.
    ASSERT_EQ(menu->schemas.size(), 100u);
    EXPECT_EQ(menu->schemas.front(), "s1000");
    EXPECT_EQ(menu->schemas.back(), "s1099");
    EXPECT_EQ(app->schemaFiles.size(), 102u);
    // s1101 is past the menu's 100 entries but still gets an action, so it can be reached from the
    // palette.
    EXPECT_NE(app->actionRegistry->GetAction(L"schema.apply.s1101"), nullptr);
    // The last schema command maps to the hundredth entry, s1099.
    app->HandleMenuAction(kSchemaCommandLast);
    EXPECT_EQ(LoadedSchema(), SchemaPath("s1099.json"));

    // The recent files' popup names each file without its folder, newest first.
    Open("first.bin", "1");
    Open("second.bin", "2");
    EXPECT_EQ(menu->recent, (std::vector<std::string>{"second.bin", "first.bin"}));
}

TEST_F(SchemaTest, NoSchemaFilesNoSchemaActions) {
    StartWithSchemas({});
    EXPECT_TRUE(app->schemaFiles.empty());
    for (const Action& action : app->actionRegistry->GetAllActions())
        EXPECT_NE(action.id.rfind(L"schema.apply.", 0), 0u) << ws2s(action.id);
    EXPECT_NE(app->actionRegistry->GetAction(L"schema.open"), nullptr);
}

TEST_F(SchemaTest, ThePlaceholderLoadsASchemaButRecordsNothing) {
    StartWithSchemas({"a.json"});
    // No document is open in this test, and applying the schema loads it but leaves the history
    // file unwritten.
    app->ApplySchema(SchemaPath("a.json"));
    EXPECT_EQ(LoadedSchema(), SchemaPath("a.json"));
    EXPECT_TRUE(Disk(UserFolder() + "/schema_history.json").empty());
}

TEST_F(SchemaTest, OpenSchemaAppliesTheChosenFile) {
    StartWithSchemas({});
    Open("doc.bin", "abcdef");
    const std::string chosen = MakeFile("mine.json", kSchema);
    // The queued path is the answer the fixture gives to the next open dialog.
    dialogs.openPaths.push_back(chosen);
    ASSERT_TRUE(app->actionRegistry->ExecuteAction(L"schema.open"));
    EXPECT_EQ(LoadedSchema(), chosen);
    ASSERT_EQ(dialogs.openFilters.size(), 1u);
    EXPECT_EQ(dialogs.openFilters[0][0].name, "JSON Schema");
    // A file that is not a schema leaves none loaded and records nothing more.
    dialogs.openPaths.push_back(MakeFile("broken.json", "{"));
    app->actionRegistry->ExecuteAction(L"schema.open");
    EXPECT_EQ(LoadedSchema(), "");
    // The history still holds only the first file; the failed load added nothing.
    EXPECT_EQ(History()["files"][0]["schemas"], nlohmann::json({chosen}));
}

TEST_F(SchemaTest, SaveSchemaAsksBeforeReplacingAndSaysWhereItWrote) {
    StartWithSchemas({"a.json"});
    const std::string cwd = getCurrentWorkingDirectory();
    // Saving writes file.json into the working directory, so the test moves into its own folder
    // and moves back at the end.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const std::string target = dir.file("file.json");
    // at() throws if there is no temporary status text, so a missing message fails the check.
    auto status = [&] { return app->statusBar->temporary.at(SB_SECTION_STATUS).text; };

    app->actionRegistry->ExecuteAction(L"schema.save");  // nothing loaded
    EXPECT_TRUE(Disk(target).empty());
    EXPECT_EQ(status(), L"No schema is loaded");

    app->ApplySchema(SchemaPath("a.json"));
    app->actionRegistry->ExecuteAction(L"schema.save");
    EXPECT_TRUE(dialogs.titles.empty()) << "no question for a new file";
    EXPECT_EQ(nlohmann::json::parse(Disk(target))["tags"][0]["name"], "head");
    EXPECT_EQ(status(), L"Schema saved to " + s2ws(target));

    ASSERT_TRUE(nimbrel_test::writeFile(target, "keep me"));
    // Choice 1 is Cancel in the replace question, so the file keeps its "keep me" contents.
    dialogs.choices.push_back(1);  // Cancel
    app->actionRegistry->ExecuteAction(L"schema.save");
    ASSERT_EQ(dialogs.titles.size(), 1u);
    EXPECT_EQ(dialogs.titles[0], "Replace \"file.json\"?");
    EXPECT_EQ(Disk(target), "keep me");
    // With no choice queued, the dialog counts as closed without an answer, which also keeps the
    // file.
    app->actionRegistry->ExecuteAction(L"schema.save");  // closed without an answer
    EXPECT_EQ(Disk(target), "keep me");
    dialogs.choices.push_back(0);  // Replace
    app->actionRegistry->ExecuteAction(L"schema.save");
    // Version 1 comes from kSchema, which shows the schema has replaced "keep me".
    EXPECT_EQ(nlohmann::json::parse(Disk(target))["version"], 1);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

}  // namespace
}  // namespace app_test
