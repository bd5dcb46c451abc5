// The further presenters: BLITSCREEN80 (one byte of SCRBUFF per cell, in grey
// shades) and BLITSCREENHIRESANSI (the half-block picture with a character
// picture from ANSIPICS laid over it from the corners inwards).
#include <cstdint>

#include "textlib/textlib.h"

namespace textlib {

std::uint8_t ANSIPICS[ANSIPICS_SIZE];

namespace blit80 {

// Level 0..15: black, dark grey on black, light grey on dark grey, white on
// light grey, each in light, medium and dark shade and full block.
extern constexpr std::uint16_t PALLI[16] = {
    0x00DB, 0x08B0, 0x08B0, 0x08B1, 0x08B1, 0x08B2, 0x08DB, 0x87B0,
    0x87B1, 0x87B2, 0x87DB, 0x7FB0, 0x7FB1, 0x7FB2, 0x7FB2, 0x7FDB,
};

}  // namespace blit80

namespace ansi {

// Row = right-hand pixel, column = left-hand pixel, as BLITSCREENHIRES's.
extern constexpr std::uint8_t INTER[256] = {
    0, 0,  0,  0,  0,  0,  0,  8, 0, 1,  2,  3,  4,  5,  6,  7,
    0, 1,  2,  3,  4,  5,  6,  7, 8, 9,  10, 11, 12, 13, 14, 9,
    0, 1,  2,  3,  4,  5,  6,  7, 8, 9,  10, 11, 12, 13, 14, 10,
    0, 1,  2,  3,  4,  5,  6,  7, 8, 9,  10, 11, 12, 13, 14, 11,
    0, 1,  2,  3,  4,  5,  6,  7, 8, 9,  10, 11, 12, 13, 14, 12,
    0, 1,  2,  3,  4,  5,  6,  7, 8, 9,  10, 11, 12, 13, 14, 13,
    0, 1,  2,  3,  4,  5,  6,  7, 8, 9,  10, 11, 12, 13, 14, 14,
    8, 1,  2,  3,  4,  5,  6,  7, 7, 9,  10, 11, 12, 13, 14, 7,
    0, 1,  2,  3,  4,  5,  6,  7, 8, 9,  10, 11, 12, 13, 14, 7,
    1, 1,  2,  3,  4,  5,  6,  7, 8, 9,  10, 11, 12, 13, 14, 3,
    2, 1,  2,  3,  4,  5,  6,  7, 8, 9,  10, 11, 12, 13, 14, 11,
    3, 1,  2,  3,  4,  5,  6,  7, 8, 9,  10, 11, 12, 13, 14, 15,
    4, 1,  2,  3,  4,  5,  6,  7, 8, 9,  10, 11, 12, 13, 14, 14,
    5, 1,  2,  3,  4,  5,  6,  7, 8, 9,  10, 11, 12, 13, 14, 15,
    6, 1,  2,  3,  4,  5,  6,  7, 8, 9,  10, 11, 12, 13, 14, 15,
    7, 9, 10, 11, 12, 13, 14,  7, 7, 3,  11, 15, 14, 15, 15, 15,
};

}  // namespace ansi

// The image is 80 bytes per row, not the 160 of PUTPIXEL: cell (c, r) is byte
// r * 80 + c. Only the low six bits count, and the table has levels 0..15, so
// 16..63 show as the brightest level rather than reading past it.
void convert_80() {
  for (int i = 0; i < platform::SCREEN_CELLS; ++i) {
    unsigned level = SCRBUFF[i] & 63u;
    if (level > 15) level = 15;
    const std::uint16_t entry = blit80::PALLI[level];
    CI[i].ch = static_cast<std::uint8_t>(entry & 0xFF);
    CI[i].attr = static_cast<std::uint16_t>(entry >> 8);
  }
}

void BLITSCREEN80() {
  convert_80();
  WAITRETRACE();
  write_screen();
}

// First the half blocks of every cell, then the overlay where the cell's
// distance from the centre cell (40, 25), (dr^2 + dc^2) / 32 in 0..69, plus
// level exceeds 254: the region grows from the corners as level rises, and
// from 255 on it is the whole screen. Callers keep offset at 8000 or below; a
// cell whose bytes would lie past the end of ANSIPICS keeps its half block.
void convert_hires_ansi(std::uint16_t offset, std::uint16_t level) {
  for (int r = 0; r < platform::SCREEN_ROWS; ++r) {
    const std::uint8_t* upper = SCRBUFF + r * 2 * BUFF_WIDTH;
    const std::uint8_t* lower = upper + BUFF_WIDTH;
    platform::CharInfo* cell = CI + r * platform::SCREEN_COLS;
    for (int c = 0; c < platform::SCREEN_COLS; ++c) {
      const unsigned top = ansi::INTER[(upper[2 * c + 1] & 15) * 16 + (upper[2 * c] & 15)];
      const unsigned bottom = ansi::INTER[(lower[2 * c + 1] & 15) * 16 + (lower[2 * c] & 15)];
      cell[c].ch = 220;
      cell[c].attr = static_cast<std::uint16_t>(top * 16 + bottom);
    }
  }
  for (int r = 0; r < platform::SCREEN_ROWS; ++r) {
    platform::CharInfo* cell = CI + r * platform::SCREEN_COLS;
    for (int c = 0; c < platform::SCREEN_COLS; ++c) {
      const auto d = static_cast<std::uint8_t>(((r - 25) * (r - 25) + (c - 40) * (c - 40)) >> 5);
      if (static_cast<unsigned>(level) + d <= 254) continue;
      const std::size_t at = offset + static_cast<std::size_t>(r * 160 + 2 * c);
      if (at + 1 >= ANSIPICS_SIZE) continue;
      cell[c].ch = ANSIPICS[at];
      cell[c].attr = ANSIPICS[at + 1];
    }
  }
}

void BLITSCREENHIRESANSI(std::uint16_t offset, std::uint16_t level) {
  convert_hires_ansi(offset, level);
  WAITRETRACE();
  write_screen();
}


}  // namespace textlib
