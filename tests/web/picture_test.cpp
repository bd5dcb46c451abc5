// The page's picture: what each cell becomes on the canvas.
#include "platform/web/picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/palette.h"

namespace {

using platform::CharInfo;
using platform::web::glyph_foreground;
using platform::web::paint_cells;
using platform::web::PICTURE_BYTES;
using platform::web::PICTURE_WIDTH;

// Counts the pixels of the 8 x 8 cell that take the foreground colour, from 0 (blank) to 64
// (solid).
int foreground_dots(std::uint8_t ch) {
  int n = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) n += glyph_foreground(ch, x, y) ? 1 : 0;
  return n;
}

TEST(WebPicture, EachCharacterCoversItsShareOfTheCell) {
  struct Case {
    std::uint8_t ch;
    int dots;
  };
  // The shades 176, 177 and 178 fill a quarter, a half and three quarters of the 64 pixels; the
  // letter 65 must draw nothing, just like the space.
  const Case cases[] = {{176, 16}, {177, 32}, {178, 48}, {219, 64}, {220, 32}, {223, 32}, {32, 0}, {65, 0}};
  for (const Case& c : cases) EXPECT_EQ(foreground_dots(c.ch), c.dots) << "character " << int(c.ch);
}

TEST(WebPicture, TheLowerHalfBlockIsTheLowerFourRowsExactly) {
  // The count of 32 alone would also pass for the upper half, so each pixel's place is checked.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(glyph_foreground(220, x, y), y >= 4) << x << "," << y;
}

TEST(WebPicture, TheShadesSpreadTheirDotsOverEveryRowAndColumn) {
  for (std::uint8_t ch : {176, 177, 178}) {
    for (int i = 0; i < 8; ++i) {
      int row = 0, column = 0;
      for (int j = 0; j < 8; ++j) {
        // Swapping the arguments lets one loop walk along row i and down column i.
        row += glyph_foreground(ch, j, i) ? 1 : 0;
        column += glyph_foreground(ch, i, j) ? 1 : 0;
      }
      // An even spread of 177 gives 32 / 8 = 4 dots in each line.
      EXPECT_EQ(row, foreground_dots(ch) / 8) << "character " << int(ch) << " row " << i;
      EXPECT_EQ(column, foreground_dots(ch) / 8) << "character " << int(ch) << " column " << i;
    }
  }
}

TEST(WebPicture, ACellIsPaintedInItsTwoVgaColoursAndOnlyInItsOwnEightByEightPixels) {
  std::vector<CharInfo> cells(platform::SCREEN_CELLS, CharInfo{220, 0, 0x00});
  cells[51 * 0 + 3] = CharInfo{220, 0, 0x1E};  // background blue, foreground yellow
  // The filler 7 shows up pixels left unpainted, since their fourth byte would not be 255.
  std::vector<std::uint8_t> rgba(PICTURE_BYTES, 7);
  paint_cells(cells.data(), rgba.data());
  for (int y = 0; y < 16; ++y) {
    // Columns 16 to 39 and rows 0 to 15 take in the neighbours left, right and below.
    for (int x = 16; x < 40; ++x) {
      const std::uint8_t* p = &rgba[static_cast<std::size_t>((y * PICTURE_WIDTH + x) * 4)];
      const bool inside = x >= 24 && x < 32 && y < 8;
      const platform::Rgb want = !inside ? platform::PALETTE[0] : y >= 4 ? platform::PALETTE[14] : platform::PALETTE[1];
      EXPECT_EQ(p[0], want.r) << x << "," << y;
      EXPECT_EQ(p[1], want.g) << x << "," << y;
      EXPECT_EQ(p[2], want.b) << x << "," << y;
      EXPECT_EQ(p[3], 255) << x << "," << y;
    }
  }
}

}  // namespace
