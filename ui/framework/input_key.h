// The program's own key codes, into which the window translates the platform's keys, and the
// mouse button indices of the input snapshot. Typed characters do not use these codes: they
// travel as wchar_t code points.
#pragma once

#include <cstdint>

namespace wqz_nimbrel {

enum class InputKey : uint16_t {
    None = 0,
    Left = 1,
    Right = 2,
    Up = 3,
    Down = 4,
    Home = 5,
    End = 6,
    PageUp = 7,
    PageDown = 8,
    Shift = 10,
    Ctrl = 11,
    Alt = 12,
    Enter = 20,
    Tab = 21,
    Escape = 22,
    Backspace = 23,
    Delete = 24,
    Space = 25,
    // Keys without a name of their own keep a code between 32 and 126.
    Select = 41,
    Execute = 43,
    PrintScreen = 44,
    Insert = 45,
    Help = 47,
    SuperLeft = 91,
    SuperRight = 92,
    Menu = 93,
    F15 = 126,
    A = 100, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0 = 130, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
};

// Every code the key table produces is below this; the snapshot's key arrays have this size.
inline constexpr int kInputKeyCount = 256;

enum class MouseButton : int { Left = 0, Right = 1, Middle = 2 };
inline constexpr int kMouseButtonCount = 3;

// True for '0'-'9', 'A'-'F', 'a'-'f' (typed characters) and the codes Digit0-Digit9.
bool IsHexDigit(uint32_t codeOrChar);
// 0-15 for what IsHexDigit accepts, -1 otherwise.
int GetHexValue(uint32_t codeOrChar);
inline bool IsHexDigit(InputKey key) { return IsHexDigit(static_cast<uint32_t>(key)); }
inline int GetHexValue(InputKey key) { return GetHexValue(static_cast<uint32_t>(key)); }

}  // namespace wqz_nimbrel
