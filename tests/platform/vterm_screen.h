// A terminal emulator (libvterm) for the platform tests: bytes in, cells out,
// and what a person would see in each cell, in console colours.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace vtest {

// How the terminal wrote colours, to map them back to console colours.
enum class Form { direct, palette256, ansi16 };

// The classic console palette and the colour entries each form must use,
// written out here on their own so that a wrong table in the encoder shows.
constexpr std::uint32_t PALETTE[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                       0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                       0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
constexpr int ENTRY256[16] = {16, 18, 28, 30, 88, 90, 100, 250, 244, 21, 46, 51, 196, 201, 226, 231};
// Console bit 0 blue, bit 2 red; ANSI bit 0 red, bit 2 blue.
constexpr int ENTRY16[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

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
  Screen(int rows, int cols, Form form);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void feed(std::string_view bytes);
  void resize(int rows, int cols);

  // The cell's look, colours mapped back through the form.
  Look look(int row, int col) const;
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
  int colour(const VTermColor& c) const;

  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  int rows_, cols_;
  Form form_;
  bool alt_screen_ = false;
  bool cursor_visible_ = true;
  std::string title_;
};

// Checks that the screen shows the cells at (top, left); empty when it does,
// else a description of the first cells that differ.
std::string compare_picture(const Screen& s, const platform::CharInfo* cells, int top, int left);

}  // namespace vtest
