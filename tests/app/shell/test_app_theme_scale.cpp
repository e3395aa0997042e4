// Themes and the UI scale in the running application: the theme reaches every component's
// style, a theme that does not load changes nothing, and both choices land in the user's file.
#include <nlohmann/json.hpp>

#include "app/theme/ui_scale.h"
#include "tests/app/shell/app_fixture.h"
#include "ui/controls/status_bar.h"
#include "ui/framework/control.h"
#include "ui/framework/scrollbar.h"

namespace app_test {
namespace {

class ThemeTest : public AppTest {
protected:
    void WriteUserFile(const std::string& name, const std::string& text) {
        ASSERT_TRUE(nimbrel_test::writeFile(UserFolder() + "/" + name, text));
    }
    // The user's settings file as written, or null.
    nlohmann::json UserSettings() {
        const std::string text = Disk(UserFolder() + "/settings_user.json");
        return text.empty() ? nlohmann::json() : nlohmann::json::parse(text, nullptr, false);
    }
    bool Run(const wchar_t* action) { return app->actionRegistry->ExecuteAction(action); }
};

TEST_F(ThemeTest, TheWholeThemeReachesTheComponentsAndIsRemembered) {
    WriteUserFile("marker.json", R"({"bgColor": "102030", "tabBarBgColor": "405060", "statusBarTextColor": "708090",
                                     "scrollGripColor": "A0B0C0", "cornerRadius": 9})");
    ASSERT_TRUE(app->SetTheme(L"marker.json"));
    EXPECT_EQ(app->hexView->style.bgColor, 0xFF302010u);
    EXPECT_EQ(app->hexView->style.cornerRadius, 9);
    EXPECT_EQ(app->tabBar->style.bgColor, 0xFF605040u);
    EXPECT_EQ(app->statusBar->style.textColor, 0xFF908070u);
    ASSERT_NE(app->hexView->GetScrollbar(), nullptr);
    EXPECT_EQ(app->hexView->GetScrollbar()->style.gripColor, 0xFFC0B0A0u);
    // Keys the file leaves out take the theme defaults, also where a component's own default differs.
    EXPECT_EQ(app->hexView->style.editorTextColor, AppTheme{}.editorTextColor);
    EXPECT_EQ(UserSettings()["theme"], "marker.json");

    // The next start reads it from the user's file and the styles are applied at start.
    app->DeinitApp();
    Start();
    app->OnStart();
    EXPECT_EQ(app->settings.theme, L"marker.json");
    EXPECT_EQ(app->hexView->style.bgColor, 0xFF302010u);
    EXPECT_EQ(app->hexView->style.fontName, app->settings.fontEditorName);
}

TEST_F(ThemeTest, ABrokenOrMissingThemeChangesNothing) {
    WriteUserFile("good.json", R"({"bgColor": "123456"})");
    WriteUserFile("broken.json", R"({"bgColor": "654321",)");
    WriteUserFile("array.json", R"(["bgColor"])");
    ASSERT_TRUE(app->SetTheme(L"good.json"));
    const AppTheme shown = app->theme;
    for (const wchar_t* name : {L"broken.json", L"array.json", L"missing.json"}) {
        EXPECT_FALSE(app->SetTheme(name));
        EXPECT_EQ(app->hexView->style.bgColor, 0xFF563412u);
        EXPECT_TRUE(app->theme == shown) << "the current look stays, not the defaults";
        EXPECT_EQ(app->settings.theme, L"good.json");
        EXPECT_EQ(UserSettings()["theme"], "good.json");
    }
}

TEST_F(ThemeTest, ZoomStepsSetTheScaleAndSaveIt) {
    struct Step {
        double from;
        const wchar_t* action;
        double to;
    };
    const Step steps[] = {
        {1.0, L"view.zoomIn", 1.1},   {1.05, L"view.zoomIn", 1.1},   {1.0, L"view.zoomOut", 0.9},
        {0.6705, L"view.zoomOut", 0.5}, {2.5, L"view.zoomReset", 1.0}, {1.2, L"view.zoomIn", 1.25},
    };
    for (const Step& step : steps) {
        app->settings.uiScale = step.from;
        ASSERT_TRUE(Run(step.action));
        EXPECT_EQ(app->settings.uiScale, step.to) << step.from;
        EXPECT_EQ(UserSettings()["uiScale"], step.to) << step.from;
    }
    // At either end, and when the scale does not change, nothing is written.
    unlink((UserFolder() + "/settings_user.json").c_str());
    app->settings.uiScale = 3.0;
    Run(L"view.zoomIn");
    app->settings.uiScale = 0.5;
    Run(L"view.zoomOut");
    app->SetUiScale(0.5);
    EXPECT_EQ(app->settings.uiScale, 0.5);
    EXPECT_TRUE(UserSettings().is_null());

    app->SetUiScale(7);
    EXPECT_EQ(app->settings.uiScale, 3.0);
    EXPECT_EQ(UserSettings()["uiScale"], 3.0);
    EXPECT_TRUE(UserSettings()["uiScale"].is_number_float());
}

TEST_F(ThemeTest, DialogScalingFollowsTheUiFontSize) {
    app->settings.fontSize = 9;
    EXPECT_EQ(app->ScaleDialogFontSize(14), 11);
    EXPECT_EQ(app->ScaleDialogSize(120), Control::ScaleToFont(120, 9));
    app->settings.fontSize = 200;
    EXPECT_EQ(app->ScaleDialogFontSize(255), 255);
}

}  // namespace
}  // namespace app_test
