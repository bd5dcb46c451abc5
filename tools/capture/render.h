// capture/render: the 80 x 50 cells as a terminal shows them, 8 x 16 pixels
// a cell in the console palette (platform/palette.h), as a picture of colour
// indices.
//
// The characters the presenters use are drawn here, not taken from a font:
// the lower half block (220) as two halves, the full block (219) and the
// other half blocks (221, 222, 223), the shades 176, 177 and 178 with the
// dot patterns of the classic VGA font (one pixel in four, a checkerboard,
// three in four), and the blanks 0, 32 and 255. Every other character (a
// picture in ANSIPICS may hold any) comes from a code page 437 console font
// read at run time, or is drawn as a box outline when there is none.
//
// Sizes: a picture is 640 x 800 bytes (512000), one colour index 0..15 per
// pixel, row-major.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/palette.h"

namespace capture {

constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 16;
constexpr int PICTURE_WIDTH = platform::SCREEN_COLS * CELL_WIDTH;
constexpr int PICTURE_HEIGHT = platform::SCREEN_ROWS * CELL_HEIGHT;
constexpr std::size_t PICTURE_SIZE = static_cast<std::size_t>(PICTURE_WIDTH) * PICTURE_HEIGHT;

// Glyphs of an 8 x 16 console font in code page 437 order: row y of
// character c is rows[c][y], the leftmost pixel in bit 7.
struct Font {
  std::uint8_t rows[256][CELL_HEIGHT] = {};
  bool has[256] = {};  // the font has a glyph for this character
  int covered = 0;     // how many characters it has
  std::string path;
};

// Reads a PSF 1 or PSF 2 console font (gzip-compressed or plain) of 8 x 16
// glyphs. With a Unicode table, each character is looked up by its code point
// in platform::CP437_UNICODE; without one, a font of 256 or more glyphs is taken as
// being in code page 437 order. On failure returns false and says why in
// error; font is then unchanged.
bool load_console_font(const std::string& path, Font& font, std::string& error);

// Takes the glyphs the font lacks from the other VGA fonts (names with
// "VGA16.psf") in its folder, which share its shapes: Debian splits the
// classic VGA glyphs over several files.
void fill_from_vga_siblings(Font& font);

// Looks for an installed console font of 8 x 16 glyphs that covers code page
// 437 (Debian's /usr/share/consolefonts and the other usual folders),
// preferring the VGA ones; a VGA font's missing glyphs are filled from the
// other VGA fonts beside it. Returns false when there is none.
bool find_console_font(Font& font);

// Draws one cell: 8 x 16 colour indices into picture at (x0, y0), whose rows
// are stride bytes apart. The attribute's low nibble is the foreground, the
// next one the background. font may be null (box outline for the characters
// not drawn here).
void render_cell(const platform::CharInfo& cell, const Font* font, std::uint8_t* picture, int x0,
                 int y0, int stride);

// Draws all 80 x 50 cells, row-major as CI holds them, into picture (at least
// PICTURE_SIZE bytes).
void render_cells(const platform::CharInfo* cells, const Font* font, std::uint8_t* picture);

// The picture in 8-bit RGB, three bytes a pixel (for the video).
void picture_to_rgb(const std::uint8_t* picture, std::uint8_t* rgb);

// Encodes a picture as a PNG with a 16-colour palette and no time or text
// chunks, so the same picture always gives the same bytes.
bool encode_png(const std::uint8_t* picture, int width, int height, std::vector<std::uint8_t>& png,
                std::string& error);
bool write_png(const std::string& path, const std::uint8_t* picture, int width, int height,
               std::string& error);
// Reads a PNG written by write_png (or any 8-bit palette or RGB PNG whose
// colours are all in platform::PALETTE) back into colour indices. For the tests.
bool read_png(const std::string& path, std::vector<std::uint8_t>& picture, int& width, int& height,
              std::string& error);

// Writes bytes to a file, replacing it; false with a message on failure.
bool write_file(const std::string& path, const void* data, std::size_t size, std::string& error);

}  // namespace capture
