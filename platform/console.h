// platform/console: the terminal the program was started in, the program's own
// cell screen, and the keyboard. The display module and the demo sequencer call
// only these; platform/posix implements them for terminals, platform/win32 for
// the Windows console, platform/fake for tests. Every call is made from the
// program's one thread, in the order the notes below say, and none reports a
// failure: a call that cannot do its work does nothing, and the show goes on.
//
// The calls of a run, in order:
//   console_bind                  main, before anything else
//   console_clear, console_write_line
//                                 the start-up's intro text
//   console_write_line, key_wait  INITMUSIC's two failure lines and the key
//                                 that answers them (when the music fails)
//   console_clear, screen_create, screen_activate, screen_set_size,
//   screen_set_mode, screen_set_title, screen_set_cursor
//                                 INITSCREEN, once each, in this order
//   screen_write                  the presenters, once a frame
//   key_poll                      the frame step after every frame, and the
//                                 sync waits over and over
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

// The program's main, before anything else: takes standard input and output
// for the program (keys are read raw from now on, so nothing typed echoes) and
// arranges for the terminal to be given back on every way out of the process.
void console_bind();

// Text on the terminal the program was started in.
// Clears the visible window to blanks in the current colours, cursor top left.
// The start-up, before the intro text, and INITSCREEN's first step.
void console_clear();
// Writes one line of text and a line break (text is zero-terminated; a very
// long line may be cut). The start-up's intro lines and INITMUSIC's two
// failure lines.
void console_write_line(const char* text);

// The program's own screen. A handle stands for the screen made by
// screen_create; every later call names it. Results are never tested: a call
// that fails does nothing.
using ScreenHandle = int;
constexpr ScreenHandle INVALID_SCREEN = -1;

// INITSCREEN, once: the program's one screen.
ScreenHandle screen_create();
// INITSCREEN, once, after screen_create: makes the screen the visible one
// (the terminal's alternate screen).
void screen_activate(ScreenHandle screen);
// INITSCREEN, once, with 80 x 50. A terminal need not take the size: the
// picture is shown in whatever size the window has.
void screen_set_size(ScreenHandle screen, int cols, int rows);
// INITSCREEN, once, with mode 0: no output processing, no line wrapping.
void screen_set_mode(ScreenHandle screen, unsigned mode);
// INITSCREEN, once: the window's title while the show runs (zero-terminated).
void screen_set_title(const char* title);
// INITSCREEN, once, with the cursor hidden; size is the cursor's height in
// percent of a cell.
void screen_set_cursor(ScreenHandle screen, unsigned size, bool visible);
// The presenters (BLITSCREENHIRES, BLITSCREEN160 and the others), once a
// frame, right after the frame clock's wait: replaces all 80 x 50 cells of
// the screen in one step; cells is row-major. Returns without waiting for a
// terminal that is slow to take them.
void screen_write(ScreenHandle screen, const CharInfo* cells);

// The key poll: never blocks. A key press found stays remembered and is
// reported again by every later poll. The frame step after every frame, and
// the sync waits over and over.
bool key_poll();
// Sleeps 1 ms and polls until a key press is reported, then consumes it. Of a
// key that sends a two-part code only the first part is consumed, so the next
// poll reports a key at once. Returns when no key can ever come (input at end
// of file). INITMUSIC, after its failure lines: the key that answers them.
void key_wait();

}  // namespace platform
