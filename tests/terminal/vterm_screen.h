// A terminal emulator (libvterm) for the platform tests: bytes in, cells out,
// and what a person would see in each cell, in console colours.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "tests/support/vga_colours.h"

namespace vtest {

// How the terminal wrote colours, to map them back to console colours.
enum class Form { direct, palette256, ansi16 };

// The colours and colour entries each form must use (tests/support/vga_colours.h).
inline constexpr const std::uint32_t (&PALETTE)[16] = vga::RGB;
inline constexpr const int (&ENTRY256)[16] = vga::ENTRY256;
// Console bit 0 blue, bit 2 red; ANSI bit 0 red, bit 2 blue.
constexpr int ENTRY16[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

using vga::xterm256_rgb;

constexpr int DEFAULT_COLOUR = -1;  // the terminal's own default colour
constexpr int UNKNOWN_COLOUR = -2;  // a colour no console colour maps to

// What a cell looks like: one colour, or a glyph in a colour on another. An
// upper half block counts as the lower one with its colours swapped, a dark
// shade as the light one swapped, a medium shade as itself swapped.
struct Look {
  bool solid;
  char32_t glyph;  // 0 when solid
  int fg, bg;      // fg unused (== bg) when solid
  bool operator==(const Look&) const = default;
};
std::string describe(const Look& l);

// The look of a console cell as the Windows console draws it.
Look console_look(platform::CharInfo cell);

class Screen {
 public:
  // alt_screen false: a terminal without an alternate screen (GNU screen
  // without altscreen, mosh), where CSI ?1049h and l do nothing.
  Screen(int rows, int cols, Form form, bool alt_screen = true);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void feed(std::string_view bytes);
  void resize(int rows, int cols);
  // What the terminal answered to the requests fed so far (status, device
  // attributes, cursor position), since the last call.
  std::string take_output();

  // The cell's look, colours mapped back through the form.
  Look look(int row, int col) const;
  // The colour that a cell of one colour (a blank, or a full block) shows, as
  // the terminal resolves it, 0xRRGGBB, and the entry it was set by (-1 for a
  // 24-bit colour). False when the cell shows no one colour of its own.
  struct Solid {
    std::uint32_t rgb;
    int index;
  };
  bool solid_colour(int row, int col, Solid& out) const;
  // The code point shown (0 for an empty cell).
  char32_t glyph(int row, int col) const;
  // The text of a row, trailing blanks removed, as UTF-8.
  std::string row_text(int row) const;
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  bool alt_screen() const { return alt_screen_; }
  bool cursor_visible() const { return cursor_visible_; }
  const std::string& title() const { return title_; }

 private:
  static int on_termprop(VTermProp prop, VTermValue* val, void* user);
  static void on_output(const char* bytes, std::size_t len, void* user);
  int colour(const VTermColor& c) const;

  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  int rows_, cols_;
  Form form_;
  bool alt_screen_ = false;
  bool cursor_visible_ = true;
  std::string title_;
  std::string output_;
};

// Checks that the screen shows the cells at (top, left), each cell_width
// columns wide; empty when it does, else a description of the first cells
// that differ.
std::string compare_picture(const Screen& s, const platform::CharInfo* cells, int top, int left,
                            int cell_width = 1);

}  // namespace vtest
