// Which console input events end the show, and what the key wait leaves.
#include "platform/win32/keys.h"

#include <gtest/gtest.h>

namespace {

using platform::win32::InputEvent;
using platform::win32::KeyMemory;

struct EventCase {
  const char* what;
  InputEvent event;
  bool press;
};

constexpr std::uint16_t VK_A = 0x41, VK_ESCAPE = 0x1B, VK_F1 = 0x70, VK_UP = 0x26, VK_LWIN = 0x5B,
                        VK_SPACE = 0x20, VK_RETURN = 0x0D;

const EventCase EVENT_CASES[] = {
    {"letter down", {true, true, VK_A, 'a'}, true},
    {"letter up", {true, false, VK_A, 'a'}, false},
    {"Escape down, no character", {true, true, VK_ESCAPE, 0}, true},
    {"F1 down", {true, true, VK_F1, 0}, true},
    {"cursor up down", {true, true, VK_UP, 0}, true},
    {"Space down", {true, true, VK_SPACE, ' '}, true},
    {"Enter down", {true, true, VK_RETURN, '\r'}, true},
    {"Windows key down", {true, true, VK_LWIN, 0}, true},
    {"Shift down", {true, true, platform::win32::KEY_SHIFT, 0}, false},
    {"left Shift down", {true, true, platform::win32::KEY_LSHIFT, 0}, false},
    {"right Shift down", {true, true, platform::win32::KEY_RSHIFT, 0}, false},
    {"Ctrl down", {true, true, platform::win32::KEY_CONTROL, 0}, false},
    {"left Ctrl down", {true, true, platform::win32::KEY_LCONTROL, 0}, false},
    {"right Ctrl down", {true, true, platform::win32::KEY_RCONTROL, 0}, false},
    {"Alt down", {true, true, platform::win32::KEY_MENU, 0}, false},
    {"left Alt down", {true, true, platform::win32::KEY_LMENU, 0}, false},
    {"right Alt down", {true, true, platform::win32::KEY_RMENU, 0}, false},
    {"Caps Lock down", {true, true, platform::win32::KEY_CAPITAL, 0}, false},
    {"Num Lock down", {true, true, platform::win32::KEY_NUMLOCK, 0}, false},
    {"Scroll Lock down", {true, true, platform::win32::KEY_SCROLL, 0}, false},
    // Mouse, focus, menu and window-size events carry no key.
    {"other event", {false, true, VK_A, 'a'}, false},
};

TEST(WindowsKeys, OnlyKeyDownsOfOrdinaryKeysArePresses) {
  for (const EventCase& c : EVENT_CASES) {
    EXPECT_EQ(platform::win32::is_key_press(c.event), c.press) << c.what;
  }
}

// A character key is consumed whole; a key without a character (Escape, F1,
// cursor keys) leaves its second part, which the next poll reports.
TEST(WindowsKeys, KeyWaitConsumesOnePart) {
  struct Case {
    const char* what;
    InputEvent event;
    int waits_to_forget;
  };
  const Case cases[] = {
      {"letter", {true, true, VK_A, 'a'}, 1},
      {"Escape", {true, true, VK_ESCAPE, 0}, 2},
      {"cursor up", {true, true, VK_UP, 0}, 2},
  };
  for (const Case& c : cases) {
    KeyMemory m;
    platform::win32::remember_key(m, c.event);
    int waits = 0;
    while (m.remembered && waits < 3) {
      platform::win32::consume_key(m);
      ++waits;
    }
    EXPECT_EQ(waits, c.waits_to_forget) << c.what;
    EXPECT_FALSE(m.remembered) << c.what;
  }
}

// A new key found after a two-part key was consumed whole starts afresh.
TEST(WindowsKeys, RememberAfterTwoPartStartsAfresh) {
  KeyMemory m;
  platform::win32::remember_key(m, {true, true, VK_F1, 0});
  platform::win32::consume_key(m);
  platform::win32::consume_key(m);
  platform::win32::remember_key(m, {true, true, VK_A, 'a'});
  platform::win32::consume_key(m);
  EXPECT_FALSE(m.remembered);
}

}  // namespace
