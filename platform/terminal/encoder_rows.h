// platform/terminal/encoder_rows: what the two halves of the frame encoder share,
// private to platform_terminal (not exposed through its include root). The
// frame level (encoder.cpp: sizes, scrolling, the frame's wrapping, the
// message) hands each changed row to send_row (encoder_rows.cpp: the ways of
// a cell, the pen, the cursor jumps, the rows in order or in passes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/cp437.h"
#include "platform/terminal/encoder.h"

namespace platform::terminal::encoding {

constexpr Shown pack(std::uint8_t glyph, std::uint8_t fg, std::uint8_t bg) {
  return static_cast<Shown>(glyph) | static_cast<Shown>(fg) << 8 | static_cast<Shown>(bg) << 16;
}

// The glyphs that turn over: with its colours swapped each shows the picture
// of its twin, the lower half block the upper's, the light shade the dark
// one's, and the medium shade its own. A cell as shown keeps each look in one
// form, the first of a pair (shown_cell).
constexpr std::uint8_t LOWER_HALF = 220, UPPER_HALF = 223;
constexpr std::uint8_t LIGHT_SHADE = 176, DARK_SHADE = 178;
constexpr std::uint8_t MEDIUM_SHADE = 177;
// The twin of ch, 0 for a glyph that does not turn over.
constexpr std::uint8_t turned_glyph(std::uint8_t ch) {
  return ch == LOWER_HALF    ? UPPER_HALF
         : ch == UPPER_HALF  ? LOWER_HALF
         : ch == LIGHT_SHADE ? DARK_SHADE
         : ch == DARK_SHADE  ? LIGHT_SHADE
         : ch == MEDIUM_SHADE ? MEDIUM_SHADE
                              : 0;
}
// True for the second glyph of a pair (upper half block, dark shade), whose
// look is its twin's turned over.
constexpr bool second_of_pair(std::uint8_t ch) { return ch == UPPER_HALF || ch == DARK_SHADE; }

// UTF-8 of each code page 437 character, made from CP437_UNICODE while
// compiling.
struct Utf8 {
  char bytes[4];
  std::uint8_t length;
};
struct Utf8Table {
  Utf8 glyph[256];
};
constexpr Utf8Table make_utf8_table() {
  Utf8Table t{};
  for (int i = 0; i < 256; ++i) {
    const char32_t cp = CP437_UNICODE[i];
    Utf8& u = t.glyph[i];
    if (cp < 0x80) {
      u.bytes[0] = static_cast<char>(cp);
      u.length = 1;
    } else if (cp < 0x800) {
      u.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
      u.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
      u.length = 2;
    } else {
      u.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
      u.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      u.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
      u.length = 3;
    }
  }
  return t;
}
inline constexpr Utf8Table UTF8 = make_utf8_table();

// Appends to the encoder's output buffer; ENCODE_CAPACITY bounds every frame,
// so no call checks for room.
struct Writer {
  char* out;
  std::size_t n;

  void put(const char* s, std::size_t len) {
    std::memcpy(out + n, s, len);
    n += len;
  }
  template <std::size_t N>
  void put(const char (&s)[N]) {
    put(s, N - 1);
  }
  void put(char c) { out[n++] = c; }
  // A copy of a fixed size, of which the first len bytes count: cheaper than
  // a copy of a variable size. The buffer's slack covers the bytes beyond.
  template <std::size_t N>
  void put_fixed(const char (&s)[N], std::size_t len) {
    std::memcpy(out + n, s, N);
    n += len;
  }
  void number(int v) {
    char digits[12];
    int k = 0;
    do {
      digits[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0);
    while (k > 0) out[n++] = digits[--k];
  }
};

// Cursor to terminal cell (row, col), both from 0.
void move_to(Writer& w, int row, int col);

// The colours the terminal will have as the frame is encoded; -1 unknown.
struct Pen {
  int fg, bg;
};

// The cursor in terminal cells; col -1 when unknown (after the last column,
// where it stays put with wrapping off), row -1 before the first jump.
struct Cursor {
  int row, col;
};

// A picture row being sent: its terminal row, its cells as they are to be
// shown and as the terminal shows them before the frame.
struct Row {
  int row;
  const Shown* line;
  const Shown* before;
};

// Sends the row's cells that differ from before (all of them when full),
// leaving pen and cursor as the terminal will have them.
void send_row(const Encoder& e, Writer& w, Pen& pen, Cursor& cur, const Row& row, bool full);

}  // namespace platform::terminal::encoding
