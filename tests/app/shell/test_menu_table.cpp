// The menu and accelerator tables: chords to command ids, ids to command types, menu labels.
#include <gtest/gtest.h>

#include <set>

#include "app/shell/menu_table.h"

namespace {

using namespace wqz_nimbrel;

TEST(MenuTable, AcceleratorsMatchTheirChordExactly) {
    struct Case {
        AcceleratorKey chord;
        int id;
    } cases[] = {
        {{'S', InputKey::S, false, true, false}, ID_FILE_SAVE},
        {{'S', InputKey::S, true, true, false}, ID_FILE_SAVE_AS},
        {{'S', InputKey::S, false, false, false}, 0},        // no Ctrl
        {{'S', InputKey::S, false, true, true}, 0},          // Alt added
        {{'P', InputKey::P, true, true, false}, ID_FILE_COMMAND_PALETTE},
        {{0xff56, InputKey::PageDown, false, true, false}, ID_WINDOW_NEXT_TAB},
        {{'=', InputKey::None, false, true, false}, ID_VIEW_ZOOM_IN},
        {{'+', InputKey::None, true, true, false}, ID_VIEW_ZOOM_IN},
        {{'-', InputKey::None, false, true, false}, ID_VIEW_ZOOM_OUT},
        {{'0', InputKey::Digit0, false, true, false}, ID_VIEW_ZOOM_RESET},
        {{0xffb0, InputKey::None, false, true, false}, 0},   // keypad 0 is not the main 0
        {{'B', InputKey::B, false, true, false}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FindAcceleratorCommand(c.chord), c.id) << c.chord.keyval;
    EXPECT_EQ(AcceleratorEntries().size(), 21u);
}

TEST(MenuTable, EveryItemAndAcceleratorHasACommandType) {
    std::set<int> ids;
    for (const MenuPopupSpec& popup : MainMenuTable())
        for (const MenuItemSpec& item : popup.items)
            if (item.commandId != 0) ids.insert(item.commandId);
    EXPECT_EQ(ids.size(), 24u);
    for (int id : ids) {
        if (id != ID_FILE_EXIT) {
            EXPECT_NE(CommandTypeForId(id), CMD_NONE) << id;
        }
    }
    for (const AcceleratorEntry& e : AcceleratorEntries()) EXPECT_TRUE(ids.count(e.commandId)) << e.commandId;
    EXPECT_EQ(CommandTypeForId(1100), 1100);
    EXPECT_EQ(CommandTypeForId(1109), 1109);
    EXPECT_EQ(CommandTypeForId(1110), CMD_NONE);
    EXPECT_EQ(CommandTypeForId(1000), 1000);
    EXPECT_EQ(CommandTypeForId(40000), CMD_NONE);
}

TEST(MenuTable, LabelsMarkTheirAccessLetterTheToolkitsWay) {
    EXPECT_EQ(MnemonicLabel("Save &As..."), "Save _As...");
    EXPECT_EQ(MnemonicLabel("my_file.bin"), "my__file.bin");
    EXPECT_EQ(MnemonicLabel("A && B"), "A & B");
    EXPECT_EQ(MainMenuTable().front().text, "&File");
    EXPECT_EQ(MainMenuTable().size(), 6u);
}

}  // namespace
