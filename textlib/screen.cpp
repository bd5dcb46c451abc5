// The pixel buffer, the cell array, the module's own screen, the frame clock
// and the half-block presenter.
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/ticks.h"
#include "textlib/textlib.h"

namespace textlib {

std::uint8_t SCRBUFF[BUFF_SIZE];
platform::CharInfo* CI = nullptr;
platform::ScreenHandle GSCREENBUFFER = platform::INVALID_SCREEN;

std::uint32_t OLDTICKS;
std::uint32_t STARTTICKS;
std::uint32_t SYNCTICKS;
std::uint16_t COUNTER;
std::uint16_t COUNTER2;
std::uint16_t COUNTER3;
std::uint16_t COUNTER4;
std::uint16_t SYNCCOUNTER;

std::uint16_t I;
std::int32_t X;
std::int32_t Y;

void reset_module_state() {
  std::memset(SCRBUFF, 0, sizeof SCRBUFF);
  std::memset(ANSIPICS, 0, sizeof ANSIPICS);
  CI = nullptr;
  GSCREENBUFFER = platform::INVALID_SCREEN;
  OLDTICKS = STARTTICKS = SYNCTICKS = 0;
  COUNTER = COUNTER2 = COUNTER3 = COUNTER4 = 0;
  SYNCCOUNTER = 0;
  I = 0;
  X = Y = 0;
}

// Row = right-hand pixel, column = left-hand pixel.
extern constexpr std::uint8_t INTER[256] = {
    0, 0,  0,  0,  0,  0,  0,  8, 0, 1, 2,  3,  4,  5,  6,  7,   //
    0, 1,  2,  3,  4,  5,  6,  7, 8, 9, 10, 11, 12, 13, 14, 9,   //
    0, 1,  2,  3,  4,  5,  6,  7, 8, 9, 10, 11, 12, 13, 14, 10,  //
    0, 1,  2,  3,  4,  5,  6,  7, 8, 9, 10, 11, 12, 13, 14, 11,  //
    0, 1,  2,  3,  4,  5,  6,  7, 8, 9, 10, 11, 12, 13, 14, 12,  //
    0, 1,  2,  3,  4,  5,  6,  7, 8, 9, 10, 11, 12, 13, 14, 13,  //
    0, 1,  2,  3,  4,  5,  6,  7, 8, 9, 10, 11, 12, 13, 14, 14,  //
    8, 1,  2,  3,  4,  5,  6,  7, 7, 9, 10, 11, 12, 13, 14, 7,   //
    0, 1,  2,  3,  4,  5,  6,  7, 8, 9, 10, 11, 12, 13, 14, 7,   //
    1, 1,  2,  3,  4,  5,  6,  7, 8, 9, 10, 11, 12, 13, 14, 3,   //
    2, 1,  2,  3,  4,  5,  6,  7, 8, 9, 10, 11, 12, 13, 14, 11,  //
    3, 1,  2,  3,  4,  5,  6,  7, 8, 9, 10, 11, 12, 13, 14, 15,  //
    4, 1,  2,  3,  4,  5,  6,  7, 8, 9, 10, 11, 12, 13, 14, 14,  //
    5, 1,  2,  3,  4,  5,  6,  7, 8, 9, 10, 11, 12, 13, 14, 15,  //
    6, 1,  2,  3,  4,  5,  6,  7, 8, 9, 10, 11, 12, 13, 14, 15,  //
    7, 9,  10, 11, 12, 13, 14, 7, 7, 3, 11, 15, 14, 15, 15, 15,  //
};
constexpr const char* TITLE = "Ostrevandine Textmodesystem";
using platform::FRAME_MS;

namespace {
// The cell array is allocated once in the life of the process and never
// freed; a second INITSCREEN (the tests run several shows) takes it again.
platform::CharInfo* cell_array() {
  static platform::CharInfo* cells =
      static_cast<platform::CharInfo*>(std::calloc(platform::SCREEN_CELLS, sizeof(platform::CharInfo)));
  return cells;
}
}  // namespace

// The starting console is cleared first: it removes the intro text.
void INITSCREEN() {
  platform::console_clear();
  std::memset(SCRBUFF, 0, sizeof SCRBUFF);
  GSCREENBUFFER = platform::screen_create();
  platform::screen_activate(GSCREENBUFFER);
  platform::screen_set_size(GSCREENBUFFER, platform::SCREEN_COLS, platform::SCREEN_ROWS);
  platform::screen_set_mode(GSCREENBUFFER, 0);
  platform::screen_set_title(TITLE);
  CI = cell_array();
  platform::screen_set_cursor(GSCREENBUFFER, 1, false);
  OLDTICKS = platform::tick_ms();
  STARTTICKS = platform::tick_ms();
}

void CLEARBUFF(std::uint16_t colour) {
  std::memset(SCRBUFF, colour & 255, sizeof SCRBUFF);
}

// A deadline set by a reading lies at most 24 ms ahead, and it may lie just
// past a wrap of the 32-bit tick count. Waiting while the deadline is 1 to 24
// ms ahead (in wrapping arithmetic) never lasts 49 days across the wrap, and
// still returns at once for the deadline 0 of program start, however long the
// machine has been up. The wait sleeps until the deadline's millisecond
// instead of reading the tick count without pause: the pace is the same
// (the return falls in the deadline's millisecond, never earlier), and the
// processor is free meanwhile.
void WAITRETRACE() {
  while (static_cast<std::uint32_t>(OLDTICKS - platform::tick_ms()) - 1u < FRAME_MS) platform::wait_until_ms(OLDTICKS);
  OLDTICKS = platform::tick_ms() + FRAME_MS;
  COUNTER = static_cast<std::uint16_t>(((platform::tick_ms() - STARTTICKS) / 24) & 1023);
  COUNTER2 = static_cast<std::uint16_t>(((platform::tick_ms() - STARTTICKS) / 12) & 1023);
  COUNTER3 = static_cast<std::uint16_t>(((platform::tick_ms() - STARTTICKS) / 8) & 1023);
  COUNTER4 = static_cast<std::uint16_t>(((platform::tick_ms() - STARTTICKS) / 6) & 1023);
  SYNCCOUNTER = static_cast<std::uint16_t>(((platform::tick_ms() - SYNCTICKS) / 24) & 1023);
}

void RESETTICKS() {
  STARTTICKS = platform::tick_ms();
  SYNCTICKS = platform::tick_ms();
}

void RESETSYNC() { SYNCTICKS = platform::tick_ms(); }

// The upper pixel pair becomes the background (upper half of the cell), the
// lower pair the foreground drawn by the lower half block.
void convert_hires() {
  for (int r = 0; r < platform::SCREEN_ROWS; ++r) {
    const std::uint8_t* upper = SCRBUFF + r * 2 * BUFF_WIDTH;
    const std::uint8_t* lower = upper + BUFF_WIDTH;
    platform::CharInfo* cell = CI + r * platform::SCREEN_COLS;
    for (int c = 0; c < platform::SCREEN_COLS; ++c) {
      const unsigned top = INTER[(upper[2 * c + 1] & 15) * 16 + (upper[2 * c] & 15)];
      const unsigned bottom = INTER[(lower[2 * c + 1] & 15) * 16 + (lower[2 * c] & 15)];
      cell[c].ch = 220;
      cell[c].attr = static_cast<std::uint16_t>(top * 16 + bottom);
    }
  }
}

void write_screen() { platform::screen_write(GSCREENBUFFER, CI); }

void BLITSCREENHIRES() {
  convert_hires();
  WAITRETRACE();
  write_screen();
}

}  // namespace textlib
