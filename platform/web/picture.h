// platform/web/picture: the 80 x 50 cells as the page's canvas shows them,
// the original console's 8 x 8 pixel cells at 80 x 50 (a 640 x 400 picture):
// the VGA colours of platform/palette.h, the half blocks exact, the shades as
// fixed dot patterns of a quarter, a half and three quarters of the cell in
// the foreground colour. Pure: no browser here, so the native tests paint
// with it too.
#pragma once

#include <cstdint>

#include "platform/console.h"

namespace platform::web {

constexpr int CELL_PIXELS = 8;
constexpr int PICTURE_WIDTH = SCREEN_COLS * CELL_PIXELS;   // 640
constexpr int PICTURE_HEIGHT = SCREEN_ROWS * CELL_PIXELS;  // 400
constexpr int PICTURE_BYTES = PICTURE_WIDTH * PICTURE_HEIGHT * 4;

// Whether pixel (x, y) of a cell (0..7 each) showing character ch is drawn in
// the foreground colour. Characters the show does not write are blank cells
// in the background colour.
bool glyph_foreground(std::uint8_t ch, int x, int y);

// Paints the cells (row-major, 80 x 50) into rgba: PICTURE_WIDTH x
// PICTURE_HEIGHT pixels, row by row, four bytes each (red, green, blue,
// alpha 255), as a canvas's image data takes them.
void paint_cells(const CharInfo* cells, std::uint8_t* rgba);

}  // namespace platform::web
