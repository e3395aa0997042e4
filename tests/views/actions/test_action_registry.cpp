/*
 * Tests the action registry: registering by id, where a later registration replaces every field of
 * an earlier one; listing in code-point order of the ids; running handlers by exact id; and
 * removal. A handler may unregister or replace its own action, or add others, while it runs. This
 * means the callback it runs from, with its captured data, must stay alive until it returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/actions/action_registry.h"

namespace {

// Collects the ids in the order GetAllActions returns them.
std::vector<std::wstring> Ids(const ActionRegistry& registry) {
    std::vector<std::wstring> ids;
    for (const Action& a : registry.GetAllActions()) ids.push_back(a.id);
    return ids;
}

}  // namespace

TEST(ActionRegistry, RegisterReplacesAndListsInCodePointOrder) {
    ActionRegistry registry;
    std::wstring ran;
    for (const wchar_t* id : {L"view.zoomOut", L"file.new", L"app.exit", L"view.zoomIn", L"edit.find", L"Z.upper"})
        registry.RegisterAction({id, std::wstring(L"T ") + id, L"", [&ran, id] { ran += id; }});
    registry.RegisterAction({L"a.b", L"first", L"Ctrl+A", [&ran] { ran += L"1"; }});
    registry.RegisterAction({L"a.b", L"second", L"", [&ran] { ran += L"2"; }});

    EXPECT_EQ(Ids(registry), (std::vector<std::wstring>{L"Z.upper", L"a.b", L"app.exit", L"edit.find", L"file.new",
                                                        L"view.zoomIn", L"view.zoomOut"}));
    const Action* ab = registry.GetAction(L"a.b");
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->name, L"second");
    EXPECT_EQ(ab->shortcut, L"");
    EXPECT_TRUE(registry.ExecuteAction(L"a.b"));
    EXPECT_EQ(ran, L"2");

    registry.Clear();
    EXPECT_TRUE(registry.GetAllActions().empty());
    EXPECT_FALSE(registry.HasAction(L"a.b"));
}

// A null callback makes ExecuteAction return false even though the id exists. Removing an unknown
// id leaves the list unchanged.
TEST(ActionRegistry, MissingOrEmptyActionsDoNothing) {
    ActionRegistry registry;
    registry.RegisterAction({L"edit.undo", L"Undo", L"Ctrl+Z", nullptr});
    registry.RegisterAction({L"edit.redo", L"Redo", L"Ctrl+Y", [] {}});
    EXPECT_FALSE(registry.ExecuteAction(L"edit.undo"));
    EXPECT_FALSE(registry.ExecuteAction(L"edit.cut"));
    EXPECT_FALSE(registry.ExecuteAction(L"EDIT.REDO"));  // exact ids only
    EXPECT_FALSE(registry.ExecuteAction(L"edit"));
    EXPECT_EQ(registry.GetAction(L"edit.cut"), nullptr);

    registry.UnregisterAction(L"edit.cut");
    EXPECT_EQ(Ids(registry), (std::vector<std::wstring>{L"edit.redo", L"edit.undo"}));
    registry.UnregisterAction(L"edit.undo");
    EXPECT_EQ(Ids(registry), (std::vector<std::wstring>{L"edit.redo"}));
}

// A handler may change the registry under itself: remove or replace its own action, add others.
TEST(ActionRegistry, HandlerMayChangeTheRegistryWhileItRuns) {
    ActionRegistry registry;
    std::vector<std::wstring> log;
    // The captured string lives in the callback; it must stay valid after the action is removed.
    const std::wstring tag(64, L'x');
    registry.RegisterAction({L"once", L"Once", L"", [&registry, &log, tag] {
                                 registry.UnregisterAction(L"once");
                                 for (int i = 0; i < 100; ++i)
                                     registry.RegisterAction({L"more." + std::to_wstring(i), L"", L"", [] {}});
                                 log.push_back(tag);
                             }});
    registry.RegisterAction({L"swap", L"Swap", L"", [&registry, &log, tag] {
                                 registry.RegisterAction({L"swap", L"Swapped", L"", [&log] { log.push_back(L"new"); }});
                                 log.push_back(tag + L"!");
                             }});

    // After once runs, it is gone and its 100 new actions were added, so with swap there are 101.
    EXPECT_TRUE(registry.ExecuteAction(L"once"));
    EXPECT_FALSE(registry.HasAction(L"once"));
    EXPECT_EQ(registry.GetAllActions().size(), 101u);
    // The first run replaces swap from inside its own handler and still logs tag + "!". The second
    // run reaches the new handler, which logs "new".
    EXPECT_TRUE(registry.ExecuteAction(L"swap"));
    EXPECT_TRUE(registry.ExecuteAction(L"swap"));
    EXPECT_EQ(log, (std::vector<std::wstring>{tag, tag + L"!", L"new"}));
}
