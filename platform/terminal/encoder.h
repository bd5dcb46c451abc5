// platform/terminal/encoder: turns the 80 x 50 cell screen into the bytes a
// terminal needs to show it. Pure: no I/O, no system headers, so it is tested
// by feeding its output to a terminal emulator library and benchmarked alone.
//
// A frame is encoded against what the terminal is known to show (the cells of
// the last committed frame and the colours last set): after the first frame
// only changed cells are sent, colour codes only where they change. A cell
// that shows one colour is a space on that background (a full block would
// let the background of before show at its edges); a half block or a shade
// can also be written turned over, colours swapped, and the way that needs
// fewer colour codes goes out. Where the cells of a row share a few pairs of
// colours, the row goes in passes, one pair's cells at a time with short
// cursor jumps between them, so one colour code serves them all. In 24-bit
// form the colours that are exactly 256-colour entries take the shorter
// 256-colour code. A picture moved up by whole rows is scrolled in the
// terminal (inside a scrolling region of the picture's rows) and only the
// rest sent.
//
// The caller writes the bytes in one write and then commits; a frame that was
// not written is simply not committed, so the next one is encoded against
// what the terminal really shows. A frame that was written in part must be finished
// before anything else is written (and then committed), or the terminal
// invalidated: the next frame then repaints everything.
//
// Sizes: the picture is platform::SCREEN_COLS x SCREEN_ROWS cells; the output
// of one frame is at most ENCODE_CAPACITY bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/palette.h"

namespace platform::terminal {

// How colours are written.
//   direct      24-bit colour (38;2;r;g;b, or 38;5;n where entry n is the
//               colour exactly): platform::PALETTE exactly
//   palette256  the nearest entries of the 256-colour cube and grey ramp
//   ansi16      the 16 standard colours (30..37, 90..97, 40..47, 100..107)
enum class ColourForm : std::uint8_t { direct, palette256, ansi16 };

// The 256-colour entry nearest to each console colour (from 16..255 only: the
// entries 0..15 are the user's theme and their colours unknown).
extern const std::uint8_t PALETTE256_ENTRY[16];
// The ANSI colour number 0..15 of each console colour: the terminal orders red,
// green, blue from bit 0 up, the console blue, green, red.
extern const std::uint8_t ANSI_ENTRY[16];
// The UTF-8 bytes of a code page 437 character, one to three, as frames send
// them.
std::string_view glyph_utf8(std::uint8_t ch);

// The largest frame: every cell with a cursor jump and both colours in 24-bit
// form, plus the frame's wrapping.
constexpr std::size_t ENCODE_CAPACITY = static_cast<std::size_t>(SCREEN_CELLS) * 56 + 1024;

// A cell as the terminal shows it, packed: glyph (code page 437) in bits 0..7,
// foreground 8..15, background 16..23; a colour of NO_COLOUR is one the glyph
// does not show (a blank's foreground), so any colour will do there.
using Shown = std::uint32_t;
constexpr std::uint8_t NO_COLOUR = 0xFF;

struct Encoder {
  ColourForm form = ColourForm::direct;
  // False on terminals whose backgrounds are the eight dark colours only (the
  // Linux console): bright backgrounds are then shown by turning half blocks
  // upside down, or as the dark counterpart where that cannot help.
  bool bright_background = true;
  int unbold_check = 0;  // 16 colours without bright backgrounds: see unbold_needed

  int cols = SCREEN_COLS, rows = SCREEN_ROWS;  // the terminal's size
  int left = 0, top = 0;                       // the picture's top-left cell
  int cell_width = 1;                          // terminal columns a cell takes, 1 or 2
  bool fits = true;                            // the terminal holds the picture

  // What the terminal shows, and what it will show once the staged frame is
  // committed. shown[current] is valid only when known is true.
  Shown shown[2][SCREEN_CELLS] = {};
  // The cells as given, beside each shown array: an unchanged cell needs no
  // new look-up.
  std::uint32_t given[2][SCREEN_CELLS] = {};
  int current = 0;
  bool known = false;            // the terminal shows shown[current]
  bool message_shown = false;    // the terminal shows the too-small message
  int fg = -1, bg = -1;          // colours the terminal has set, -1 unknown

  // The staged frame's results, taken over by commit_frame.
  bool staged_known = false;
  bool staged_message = false;
  int staged_fg = -1, staged_bg = -1;

  // Parameter text of each colour's SGR code in the chosen form.
  struct Code {
    char text[20];
    std::uint8_t length;
  };
  Code fg_code[16] = {}, bg_code[16] = {};

  // What the terminal shows once the picture is scrolled up.
  Shown scrolled[SCREEN_CELLS] = {};

  std::size_t length = 0;
  char out[ENCODE_CAPACITY];
};

// A terminal at least this wide (and SCREEN_ROWS high) shows each cell as two
// columns: the picture then has the shape of the pixel buffer (160 x 100),
// not a tall 4:5.
constexpr int WIDE_COLS = 2 * SCREEN_COLS;

// Sets the colour form and forgets everything the terminal showed.
void encoder_init(Encoder& e, ColourForm form, bool bright_background);
// The terminal's size in cells. The picture sits centred in it, each cell two
// columns wide from WIDE_COLS columns on; a terminal smaller than
// SCREEN_COLS x SCREEN_ROWS gets a short centred message instead. The next
// frame repaints everything. A size of 0 (unknown) counts as the picture's.
void encoder_set_size(Encoder& e, int cols, int rows);
// The terminal columns the picture takes.
constexpr int picture_cols(const Encoder& e) { return SCREEN_COLS * e.cell_width; }
// The terminal's contents are unknown (after a resume or a failed write): the
// next frame repaints everything.
void encoder_invalidate(Encoder& e);

// Encodes the frame (SCREEN_CELLS cells, row-major) against what the terminal
// shows. The result points into e.out and stays valid until the next call; it
// is empty when the terminal already shows the frame. Nothing changes until
// commit_frame.
std::string_view encode_frame(Encoder& e, const CharInfo* cells);
// The bytes of the last encode_frame reached the terminal whole.
void commit_frame(Encoder& e);
// The frame writer's request after the frame: the last encode_frame's bytes
// with these after them (a few bytes; room is kept for them in out).
std::string_view encoder_append(Encoder& e, std::string_view bytes);

// The cell as the terminal shows it, one value for each look: blanks (0, 32,
// 255 and every cell whose colours are equal) become a space on their
// background, a full block a space on its foreground; an upper half block
// becomes a lower one and a dark shade a light one, colours swapped; a medium
// shade has the lower colour index in front. On terminals without bright
// backgrounds the cell is first turned so that its bright colour is the
// foreground, or its background loses the intensity where that cannot help.
Shown shown_cell(CharInfo cell, bool bright_background);

// The text of the too-small message, line by line (line 0..2), for a terminal
// of cols x rows; writes into buf (at least 40 bytes) and returns its length.
std::size_t message_line(int line, int cols, int rows, char* buf);
constexpr int MESSAGE_LINES = 3;

}  // namespace platform::terminal
