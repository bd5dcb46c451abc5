// Key presses among the console's input events; see keys.h.
#include "platform/win32/keys.h"

namespace platform::win32 {

bool is_key_press(const InputEvent& e) {
  // This test must precede the switch: a mouse or focus event arrives with vk 0, which the default
  // case would count as a press.
  if (!e.is_key || !e.key_down) return false;
  switch (e.vk) {
    case KEY_SHIFT:
    case KEY_CONTROL:
    case KEY_MENU:
    case KEY_CAPITAL:
    case KEY_NUMLOCK:
    case KEY_SCROLL:
    case KEY_LSHIFT:
    case KEY_RSHIFT:
    case KEY_LCONTROL:
    case KEY_RCONTROL:
    case KEY_LMENU:
    case KEY_RMENU:
      return false;
    default:
      return true;
  }
}

void remember_key(KeyMemory& m, const InputEvent& e) {
  m.remembered = true;
  m.two_part = e.ch == 0;
}

void consume_key(KeyMemory& m) {
  if (m.two_part) {
    // remembered stays true, so the next key_poll succeeds without reading the queue: a key with
    // ch 0 satisfies two key_wait calls, a letter one.
    m.two_part = false;
  } else {
    m.remembered = false;
  }
}

}  // namespace platform::win32
