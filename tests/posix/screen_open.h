// The screen opened as the show's INITSCREEN opens it, for the test programs
// that drive the real terminal platform (the pty tests' driver and the
// slow-link show).
#pragma once

#include "platform/console.h"

namespace ptytest {

inline void open_show_screen(const char* title) {
  platform::console_clear();
  const platform::ScreenHandle h = platform::screen_create();
  platform::screen_activate(h);
  platform::screen_set_size(h, platform::SCREEN_COLS, platform::SCREEN_ROWS);
  platform::screen_set_mode(h, 0);
  platform::screen_set_title(title);
  platform::screen_set_cursor(h, 1, false);
}

}  // namespace ptytest
