// The menu and accelerator tables: chords to command ids, ids to command types, menu labels.
#include <gtest/gtest.h>

#include <set>

#include "app/shell/menu_table.h"

namespace {

using namespace wqz_nimbrel;

// A chord as the window reports it: keyval, key, Shift, symbol with and without Shift.
AcceleratorKey Chord(unsigned keyval, InputKey key, bool shift, char32_t symbol = 0, char32_t unshifted = 0,
                     bool ctrl = true, bool alt = false) {
    AcceleratorKey chord{keyval, key, shift, ctrl, alt};
    chord.symbol = symbol;
    chord.unshiftedSymbol = unshifted ? unshifted : symbol;
    return chord;
}

TEST(MenuTable, AcceleratorsMatchTheirChordExactly) {
    struct Case {
        AcceleratorKey chord;
        int id;
    } cases[] = {
        {Chord('S', InputKey::S, false, 's'), ID_FILE_SAVE},
        {Chord('S', InputKey::S, true, 'S', 's'), ID_FILE_SAVE_AS},
        {Chord('S', InputKey::S, false, 's', 's', false), 0},        // no Ctrl
        {Chord('S', InputKey::S, false, 's', 's', true, true), 0},   // Alt added
        {Chord('P', InputKey::P, true, 'P', 'p'), ID_FILE_COMMAND_PALETTE},
        {Chord(0xff56, InputKey::PageDown, false), ID_WINDOW_NEXT_TAB},
        {Chord('0', InputKey::Digit0, false, '0'), ID_VIEW_ZOOM_RESET},
        {Chord(0xffb0, InputKey::None, false, '0'), 0},              // keypad 0 is not the main 0
        {Chord('B', InputKey::B, false, 'b'), 0},
        // Zoom follows the symbols of the layout: "=" and "+" with or without Shift, "-" without.
        {Chord('=', InputKey::None, false, '='), ID_VIEW_ZOOM_IN},        // US "=" key
        {Chord('+', InputKey::None, true, '+', '='), ID_VIEW_ZOOM_IN},    // US "=" key with Shift
        {Chord('+', InputKey::None, false, '+'), ID_VIEW_ZOOM_IN},        // German "+" key
        {Chord('*', InputKey::None, true, '*', '+'), ID_VIEW_ZOOM_IN},    // German "+" key with Shift
        {Chord('=', InputKey::None, true, '=', '0'), ID_VIEW_ZOOM_IN},    // German Shift+0 gives "="
        {Chord(0xffab, InputKey::None, false, '+'), ID_VIEW_ZOOM_IN},     // keypad +
        {Chord('-', InputKey::None, false, '-'), ID_VIEW_ZOOM_OUT},
        {Chord(0xffad, InputKey::None, false, '-'), ID_VIEW_ZOOM_OUT},    // keypad -
        {Chord('_', InputKey::None, true, '_', '-'), 0},                  // Shift and "-"
        {Chord(')', InputKey::None, true, ')', '0'), 0},                  // US Shift+0
    };
    for (const Case& c : cases) EXPECT_EQ(FindAcceleratorCommand(c.chord), c.id) << std::hex << c.chord.keyval;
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
