/*
 * Checks how GDK key values become InputKey codes, how hex digits are read from characters and key
 * codes, and how the GTK backend routes key presses to an accelerator table. TranslateKeyCode
 * folds upper and lower case and keypad navigation keys onto one code each, and returns None for
 * function keys, keypad digits and operators, symbols and non-Latin letters. GetHexValue and
 * IsHexDigit are checked together so they cannot disagree. The accelerator test walks through the
 * setup order the backend needs: an accelerator table and a main window handle must both be set
 * before any press is handed to the table.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <vector>

#include "ui/framework/input_key.h"
#include "ui/gtk/gtk_key_table.h"
#include "ui/gtk/gtk_platform_backend.h"

using namespace wqz_nimbrel;

TEST(KeyTable, TranslatesGdkKeyvals) {
    struct Case {
        unsigned keyval;
        InputKey key;
    };
    const Case cases[] = {
        {GDK_KEY_a, InputKey::A},          {GDK_KEY_A, InputKey::A},
        {GDK_KEY_z, InputKey::Z},          {GDK_KEY_Z, InputKey::Z},
        {GDK_KEY_0, InputKey::Digit0},     {GDK_KEY_9, InputKey::Digit9},
        {GDK_KEY_Left, InputKey::Left},    {GDK_KEY_KP_Left, InputKey::Left},
        {GDK_KEY_Right, InputKey::Right},  {GDK_KEY_KP_Right, InputKey::Right},
        {GDK_KEY_Up, InputKey::Up},        {GDK_KEY_KP_Up, InputKey::Up},
        {GDK_KEY_Down, InputKey::Down},    {GDK_KEY_KP_Down, InputKey::Down},
        {GDK_KEY_Home, InputKey::Home},    {GDK_KEY_KP_Home, InputKey::Home},
        {GDK_KEY_End, InputKey::End},      {GDK_KEY_KP_End, InputKey::End},
        {GDK_KEY_Page_Up, InputKey::PageUp},     {GDK_KEY_KP_Page_Up, InputKey::PageUp},
        {GDK_KEY_Page_Down, InputKey::PageDown}, {GDK_KEY_KP_Page_Down, InputKey::PageDown},
        {GDK_KEY_Delete, InputKey::Delete},      {GDK_KEY_KP_Delete, InputKey::Delete},
        {GDK_KEY_Insert, InputKey::Insert},      {GDK_KEY_KP_Insert, InputKey::Insert},
        {GDK_KEY_Return, InputKey::Enter},       {GDK_KEY_KP_Enter, InputKey::Enter},
        {GDK_KEY_Tab, InputKey::Tab},            {GDK_KEY_ISO_Left_Tab, InputKey::Tab},
        {GDK_KEY_Escape, InputKey::Escape},      {GDK_KEY_BackSpace, InputKey::Backspace},
        {GDK_KEY_space, InputKey::Space},
        {GDK_KEY_Shift_L, InputKey::Shift},      {GDK_KEY_Shift_R, InputKey::Shift},
        {GDK_KEY_Control_L, InputKey::Ctrl},     {GDK_KEY_Control_R, InputKey::Ctrl},
        {GDK_KEY_Alt_L, InputKey::Alt},          {GDK_KEY_Meta_L, InputKey::Alt},
        // Keys that would collide with letter codes, and symbols, have no code of their own.
        {GDK_KEY_F1, InputKey::None},  {GDK_KEY_F12, InputKey::None}, {GDK_KEY_F14, InputKey::None},
        {GDK_KEY_KP_0, InputKey::None}, {GDK_KEY_KP_1, InputKey::None}, {GDK_KEY_KP_Add, InputKey::None},
        {GDK_KEY_exclam, InputKey::None}, {GDK_KEY_adiaeresis, InputKey::None},
        {GDK_KEY_Cyrillic_es, InputKey::None}, {0, InputKey::None},
    };
    for (const auto& c : cases) {
        // std::hex prints the failing keyval in hexadecimal, the form in which GDK key values are
        // defined.
        EXPECT_EQ(TranslateKeyCode(c.keyval), c.key) << std::hex << c.keyval;
        // Every result, None included, must stay below kInputKeyCount.
        EXPECT_LT(static_cast<int>(TranslateKeyCode(c.keyval)), kInputKeyCount);
    }
}

TEST(KeyTable, HexDigitsFromCharactersAndDigitCodes) {
    struct Case {
        uint32_t value;
        int hex;
    };
    // '/' and ':' sit just outside '0'-'9', and '@' and 'G' just outside 'A'-'F', so these cases
    // probe each edge of the accepted ranges.
    const Case cases[] = {
        {'0', 0},   {'9', 9},    {'A', 10},  {'F', 15}, {'a', 10}, {'f', 15},
        {'G', -1},  {'g', -1},   {'/', -1},  {':', -1}, {'@', -1}, {0, -1},
        {static_cast<uint32_t>(InputKey::Digit0), 0}, {static_cast<uint32_t>(InputKey::Digit9), 9},
        {static_cast<uint32_t>(InputKey::Z), -1},     {0xFF10, -1},  // a full-width digit is not hex
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetHexValue(c.value), c.hex) << c.value;
        // IsHexDigit must be true exactly where GetHexValue returns a value of 0 or more.
        EXPECT_EQ(IsHexDigit(c.value), c.hex >= 0) << c.value;
    }
    // Passed as an InputKey directly, without the cast used in the table above.
    EXPECT_EQ(GetHexValue(InputKey::Digit5), 5);
}

// Only key presses of the main window reach the accelerator table, and only while one is set.
TEST(KeyTable, AcceleratorsServeOnlyTheMainWindow) {
    GtkPlatformBackend backend;  // no display needed: nothing here opens one
    int mainWindow = 0, otherWindow = 0;
    std::vector<InputKey> asked;
    // Records each key it is asked about and accepts only chords with ctrl set, so the test can
    // tell both whether the table was consulted and what it answered.
    const AcceleratorTable table = [&](const AcceleratorKey& key) {
        asked.push_back(key.key);
        return key.ctrl;
    };
    // The two chords differ only in the second flag, which is the one the table reads as ctrl.
    const AcceleratorKey ctrlO{GDK_KEY_O, InputKey::O, false, true, false};
    const AcceleratorKey plainO{GDK_KEY_O, InputKey::O, false, false, false};

    EXPECT_FALSE(backend.TranslateAccelerator(&mainWindow, ctrlO));  // no table yet
    backend.SetAcceleratorTable(&table);
    EXPECT_FALSE(backend.TranslateAccelerator(&mainWindow, ctrlO));  // no main window yet
    // Makes mainWindow the main window; the second handle is left null.
    backend.SetNativeWindowHandles(&mainWindow, nullptr);
    EXPECT_TRUE(backend.TranslateAccelerator(&mainWindow, ctrlO));
    EXPECT_FALSE(backend.TranslateAccelerator(&mainWindow, plainO));
    // The chord the table would accept, but from a window other than the main one, so the table is
    // never asked.
    EXPECT_FALSE(backend.TranslateAccelerator(&otherWindow, ctrlO));
    backend.SetAcceleratorTable(nullptr);
    EXPECT_FALSE(backend.TranslateAccelerator(&mainWindow, ctrlO));
    // Only the two main-window presses made while a table was set reached it; the others were
    // turned away before the table was asked.
    EXPECT_EQ(asked, (std::vector<InputKey>{InputKey::O, InputKey::O}));
}
