// platform/web/picture: cells to canvas pixels, one glyph table look-up per
// pixel row of a cell.
#include "platform/web/picture.h"

#include <array>
#include <cstddef>

#include "platform/palette.h"

namespace platform::web {

namespace {

// One cell's rows as bit masks, bit x set where pixel x is foreground.
using Glyph = std::array<std::uint8_t, CELL_PIXELS>;

// The shades: 2, 4 and 6 dots in every row and every column of 8, each row
// shifted against the one above so the dots make an even grain; the dark
// shade is the light one's complement.
constexpr Glyph LIGHT_SHADE = {0x11, 0x44, 0x22, 0x88, 0x11, 0x44, 0x22, 0x88};
constexpr Glyph MEDIUM_SHADE = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
constexpr Glyph DARK_SHADE = {0xEE, 0xBB, 0xDD, 0x77, 0xEE, 0xBB, 0xDD, 0x77};
constexpr Glyph FULL_BLOCK = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr Glyph LOWER_HALF = {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr Glyph UPPER_HALF = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
constexpr Glyph BLANK = {};

constexpr const Glyph& glyph_of(std::uint8_t ch) {
  switch (ch) {
    case 176: return LIGHT_SHADE;
    case 177: return MEDIUM_SHADE;
    case 178: return DARK_SHADE;
    case 219: return FULL_BLOCK;
    case 220: return LOWER_HALF;
    case 223: return UPPER_HALF;
    default: return BLANK;
  }
}

}  // namespace

bool glyph_foreground(std::uint8_t ch, int x, int y) { return (glyph_of(ch)[static_cast<std::size_t>(y)] >> x) & 1u; }

void paint_cells(const CharInfo* cells, std::uint8_t* rgba) {
  for (int r = 0; r < SCREEN_ROWS; ++r) {
    for (int c = 0; c < SCREEN_COLS; ++c) {
      const CharInfo cell = cells[r * SCREEN_COLS + c];
      const Glyph& glyph = glyph_of(cell.ch);
      const Rgb fg = PALETTE[cell.attr & 15u];
      const Rgb bg = PALETTE[(cell.attr >> 4) & 15u];
      for (int y = 0; y < CELL_PIXELS; ++y) {
        std::uint8_t* row = rgba + ((r * CELL_PIXELS + y) * PICTURE_WIDTH + c * CELL_PIXELS) * 4;
        const unsigned bits = glyph[static_cast<std::size_t>(y)];
        for (int x = 0; x < CELL_PIXELS; ++x) {
          const Rgb& v = (bits >> x) & 1u ? fg : bg;
          row[4 * x] = v.r;
          row[4 * x + 1] = v.g;
          row[4 * x + 2] = v.b;
          row[4 * x + 3] = 0xFF;
        }
      }
    }
  }
}

}  // namespace platform::web
