// platform/console: the terminal the program was started in, the program's own
// cell screen, and the keyboard. The display module and the demo sequencer call
// only these; platform/posix implements them for terminals, platform/fake for
// tests. Every call is made from the program's one thread.
#pragma once

#include <cstdint>

namespace platform {

// One console cell: a code page 437 character and an attribute whose bits 0..3
// are the foreground and bits 4..7 the background colour (bit 0 blue, bit 1
// green, bit 2 red, bit 3 intensity).
struct CharInfo {
  std::uint8_t ch;
  std::uint8_t unused;
  std::uint16_t attr;
};

constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 50;
constexpr int SCREEN_CELLS = SCREEN_COLS * SCREEN_ROWS;

// Program start, before anything else: takes standard input and output for the
// program (keys are read raw from now on, so nothing typed echoes) and arranges
// for the terminal to be given back on every way out of the process.
void console_bind();

// Text on the terminal the program was started in.
// Clears the visible window to blanks in the current colours, cursor top left.
void console_clear();
// Writes one line of text and a line break.
void console_write_line(const char* text);

// The program's own screen. A handle stands for the screen made by
// screen_create; every later call names it. Results are never tested: a call
// that fails does nothing.
using ScreenHandle = int;
constexpr ScreenHandle INVALID_SCREEN = -1;

ScreenHandle screen_create();
// Makes the screen the visible one (the terminal's alternate screen).
void screen_activate(ScreenHandle screen);
void screen_set_size(ScreenHandle screen, int cols, int rows);
// Mode 0: no output processing, no line wrapping.
void screen_set_mode(ScreenHandle screen, unsigned mode);
void screen_set_title(const char* title);
void screen_set_cursor(ScreenHandle screen, unsigned size, bool visible);
// Replaces all 80 x 50 cells of the screen in one step; cells is row-major.
void screen_write(ScreenHandle screen, const CharInfo* cells);

// The key poll: never blocks. A key press found stays remembered and is
// reported again by every later poll.
bool key_poll();
// Sleeps 1 ms and polls until a key press is reported, then consumes it. Of a
// key that sends a two-part code only the first part is consumed, so the next
// poll reports a key at once. Returns when no key can ever come (input at end
// of file).
void key_wait();

}  // namespace platform
