// The plasma panel: two nested sine lookups per sample, an ordered dither and a
// 16-step colour ramp. A sample is two pixels wide and one pixel tall.
#include <cstdint>

#include "demo/sines.h"
#include "effects/effects.h"
#include "textlib/textlib.h"

namespace effects {

// 4 x 4 ordered dither, row by pixel row, column by sample column. Entry 13 is
// 6, not 7: this is not the shade presenter's TABI.
extern constexpr std::uint8_t DITH[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 6, 13, 5};

// Level 0..15 to console colour. Level 16 (a value near 255 plus a high
// dither entry) lies one past the ramp and draws black, like level 0.
extern constexpr std::uint8_t SHADE[16] = {0, 4, 5, 9, 3, 10, 11, 15, 15, 15, 14, 7, 12, 5, 6, 4};

namespace {

// Callers keep every index below 2048; the mask only keeps a caller outside
// that range from reading past the table, and changes nothing inside it.
inline std::int32_t sn2(std::uint32_t index) { return newdemo::SN2[index & (lib3d::TABLE_SIZE - 1)]; }

}  // namespace

// Rows and sample columns outside the buffer are skipped rather than left to
// PUTPIXEL: the picture is the same, and a rectangle far below the screen
// reads no table entries for its invisible rows.
void DRAWPLASMA(std::uint16_t phase1, std::uint16_t phase2, std::uint16_t phase3,
                std::uint16_t col0, std::uint16_t row0, std::uint16_t col1, std::uint16_t row1) {
  if (row0 > row1 || col0 > col1) return;
  const std::uint32_t last_row = row1 < textlib::BUFF_HEIGHT ? row1 : textlib::BUFF_HEIGHT - 1;
  const std::uint32_t last_col = col1 < textlib::BUFF_WIDTH / 2 ? col1 : textlib::BUFF_WIDTH / 2 - 1;
  for (std::uint32_t v = row0; v <= last_row; ++v) {
    const std::uint32_t row_shift = static_cast<std::uint32_t>(sn2(phase2 + v));
    const std::uint8_t* dither = &DITH[(v & 3) * 4];
    std::uint8_t* row = &textlib::SCRBUFF[v * textlib::BUFF_WIDTH];
    for (std::uint32_t u = col0; u <= last_col; ++u) {
      const std::uint32_t value =
          (phase1 + static_cast<std::uint32_t>(sn2(phase1 + 4 * u + row_shift)) +
           static_cast<std::uint32_t>(sn2(phase2 + 2 * v + static_cast<std::uint32_t>(sn2(phase3 + u))))) &
          255;
      const std::uint32_t level = (value + dither[u & 3]) >> 4;
      const std::uint8_t colour = level < 16 ? SHADE[level] : 0;
      row[2 * u] = colour;
      row[2 * u + 1] = colour;
    }
  }
}

}  // namespace effects
