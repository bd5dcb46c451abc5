// The picture the pty tests show: every colour pair in half blocks, with
// shades and blanks, so any mix-up of colours or glyphs shows.
#pragma once

#include "platform/console.h"

namespace vtest {

// Picture k of a moving show: every cell changes from one to the next.
inline void pattern(platform::CharInfo* cells, int k = 0) {
  for (int i = 0; i < platform::SCREEN_CELLS; ++i) {
    const int r = i / platform::SCREEN_COLS;
    cells[i].ch = (r % 5 == 4) ? static_cast<std::uint8_t>(176 + i % 3) : 220;
    cells[i].unused = 0;
    cells[i].attr = static_cast<std::uint16_t>((i * 7 + r + k * 37) % 256);
  }
}

}  // namespace vtest
