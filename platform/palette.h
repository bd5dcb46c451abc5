// platform/palette: the sixteen console colours as every output shows them,
// the VGA text-mode table. The terminal encoder, the Windows console's colour
// table, the capture's pictures and the art tools all take their colours from
// here, so the show looks the same wherever it is shown. No system headers:
// host tools include it as well as the program.
//
// Sizes: PALETTE has 16 entries, by console colour index (bit 0 blue, bit 1
// green, bit 2 red, bit 3 intensity).
#pragma once

#include <cstdint>

namespace platform {

struct Rgb {
  std::uint8_t r, g, b;
  constexpr bool operator==(const Rgb&) const = default;
};

// 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey,
// 8 dark grey, 9 light blue, 10 light green, 11 light cyan, 12 light red,
// 13 light magenta, 14 yellow, 15 white. Brown is the VGA's dark yellow with
// its green halved.
constexpr Rgb PALETTE[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The colour as one number, 0xRRGGBB.
constexpr std::uint32_t rgb_value(Rgb c) {
  return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}

}  // namespace platform
