// The frames the terminal path's check writes (console_check.cpp, under
// wine) and its replay decodes (vt_replay.cpp, on Linux): made the same on
// both sides from the frame's number, with every glyph and colour the show
// uses. Frame 1 changes a few cells of frame 0, frame 2 is frame 1 moved up
// three rows (the encoder scrolls), frame 3 is black.
#pragma once

#include <cstdint>

#include "platform/console.h"

namespace vtframes {

struct Size {
  int cols, rows;
};
// The window sizes: the picture's own, centred in a larger one, the wide form
// (two columns a cell), and one column too narrow (the too-small message).
constexpr Size SIZES[] = {{80, 50}, {123, 61}, {160, 50}, {200, 70}, {79, 50}};
constexpr int FRAMES = 4;

inline void make_frame(int f, platform::CharInfo* cells) {
  constexpr std::uint8_t GLYPHS[] = {220, 220, 220, 223, 176, 177, 178, 219, 32};
  for (int i = 0; i < platform::SCREEN_CELLS; ++i) {
    int k = i;
    if (f == 1 && i % 13 == 0) k = i * 5 + 1;
    if (f == 2) k = i + 3 * platform::SCREEN_COLS;
    const std::uint8_t glyph = GLYPHS[(k / 3 + k % 7) % 9];
    const auto attr = static_cast<std::uint16_t>((k * 7 + k / platform::SCREEN_COLS) & 0xFF);
    cells[i] = f == 3 ? platform::CharInfo{220, 0, 0} : platform::CharInfo{glyph, 0, attr};
  }
}

}  // namespace vtframes
