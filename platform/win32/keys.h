// platform/win32/keys: which console input events are key presses, and what
// the key wait leaves behind. Pure: input.cpp reads the events and asks
// here, and the Linux build tests it without a console.
#pragma once

#include <cstdint>

namespace platform::win32 {

// The virtual-key codes of the keys that never count: Shift, Ctrl and Alt
// (either, left and right), Caps Lock, Num Lock and Scroll Lock. Windows'
// own values; input.cpp checks them against <windows.h>.
constexpr std::uint16_t KEY_SHIFT = 0x10;
constexpr std::uint16_t KEY_CONTROL = 0x11;
constexpr std::uint16_t KEY_MENU = 0x12;
constexpr std::uint16_t KEY_CAPITAL = 0x14;
constexpr std::uint16_t KEY_NUMLOCK = 0x90;
constexpr std::uint16_t KEY_SCROLL = 0x91;
constexpr std::uint16_t KEY_LSHIFT = 0xA0;
constexpr std::uint16_t KEY_RSHIFT = 0xA1;
constexpr std::uint16_t KEY_LCONTROL = 0xA2;
constexpr std::uint16_t KEY_RCONTROL = 0xA3;
constexpr std::uint16_t KEY_LMENU = 0xA4;
constexpr std::uint16_t KEY_RMENU = 0xA5;

// One console input event as the key poll sees it.
struct InputEvent {
  bool is_key;           // a key event (not mouse, focus, menu or window size)
  bool key_down;         // pressed, not released
  std::uint16_t vk;      // virtual-key code
  std::uint8_t ch;       // the character in the console's code page, 0 for none
};

// A key press is a key-down event of any key but the modifiers and locks
// above. The virtual-key code decides, not the character: Escape and the
// cursor keys may come with none.
bool is_key_press(const InputEvent& e);

// The key press that a poll found and nobody consumed yet.
struct KeyMemory {
  bool remembered = false;  // the poll reports a key at once
  bool two_part = false;    // a key without a character: two parts left
};

// A poll found this key press: remember it.
void remember_key(KeyMemory& m, const InputEvent& e);
// The key wait consumes the remembered key: one that gives no character (a
// function, cursor or editing key) is a two-part code whose first part goes
// and whose second stays remembered.
void consume_key(KeyMemory& m);

}  // namespace platform::win32
