// The dithered shade presenter: every cell shows the average of its 2 x 2
// intensity pixels, ordered-dithered down to 17 levels of a ramp of blues from
// black to white (full block, light, medium and dark shade over four colour
// pairs).
#include "textlib/textlib.h"

namespace textlib {

// The 4 x 4 ordered dither thresholds, row = cell row AND 3, column = cell
// column AND 3. Chosen by the cell, not the pixel: the pattern repeats every
// four cells across and down.
constexpr std::uint16_t TABI[16] = {
    0,  8,  2,  10,  //
    12, 4,  14, 6,   //
    3,  11, 1,  9,   //
    15, 7,  13, 5,
};

// Level 0..16 to cell: character in the low byte (176, 177, 178 the light,
// medium and dark shade, 219 the full block), attribute in the high byte.
constexpr std::uint16_t PALLI[17] = {
    0x00DB,                          // black
    0x01B0, 0x01B1, 0x01B2, 0x01DB,  // blue on black
    0x19B0, 0x19B1, 0x19B2, 0x19DB,  // light blue on blue
    0x97B0, 0x97B1, 0x97B2, 0x97DB,  // light grey on light blue
    0x7FB0, 0x7FB1, 0x7FB2, 0x7FDB,  // white on light grey
};

// The level of a cell and its cell are computed in one sweep: the level is
// needed only for the look-up that follows, so nothing is kept between cells.
// (a + threshold) div 16 is at most (255 + 15) div 16 = 16, inside PALLI.
void convert_160() {
  for (int r = 0; r < platform::SCREEN_ROWS; ++r) {
    const std::uint8_t* top = &SCRBUFF[2 * r * BUFF_WIDTH];
    const std::uint8_t* bottom = top + BUFF_WIDTH;
    const std::uint16_t* thresholds = &TABI[(r & 3) * 4];
    platform::CharInfo* cells = &CI[r * platform::SCREEN_COLS];
    for (int c = 0; c < platform::SCREEN_COLS; ++c) {
      const unsigned sum = unsigned{top[2 * c]} + top[2 * c + 1] + bottom[2 * c] + bottom[2 * c + 1];
      const unsigned level = ((sum >> 2) + thresholds[c & 3]) >> 4;
      const std::uint16_t entry = PALLI[level];
      cells[c].ch = static_cast<std::uint8_t>(entry & 0xFF);
      cells[c].attr = static_cast<std::uint16_t>(entry >> 8);
    }
  }
}

void BLITSCREEN160() {
  convert_160();
  WAITRETRACE();
  write_screen();
}

}  // namespace textlib
