// The VGA text-mode palette and the 256-colour entries nearest to it,
// written out here on their own for the tests: a wrong table in the program
// (platform/palette.h, the encoder's entries) then shows.
#pragma once

#include <cstdint>

namespace vga {

// 0xRRGGBB by console colour index.
constexpr std::uint32_t RGB[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// The nearest entry of xterm's 256 colours (cube levels 0, 95, 135, 175,
// 215, 255; greys 8 + 10 k): the colour levels 0x55 and 0xAA are nearest to
// 95 and 175, and light grey and dark grey to the greys 168 and 88.
constexpr int ENTRY256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

// The colour of a 256-colour entry as xterm sets it up, 0xRRGGBB: the 6 x 6 x
// 6 cube and the grey ramp; -1 for 0..15, the user's theme. (libvterm's own
// cube has other levels: steps of 0x33.)
constexpr int xterm256_rgb(int index) {
  if (index < 16) return -1;
  if (index >= 232) {
    const int v = 8 + 10 * (index - 232);
    return v << 16 | v << 8 | v;
  }
  const int i = index - 16;
  auto level = [](int k) { return k == 0 ? 0 : 55 + 40 * k; };
  return level(i / 36) << 16 | level(i / 6 % 6) << 8 | level(i % 6);
}

}  // namespace vga
