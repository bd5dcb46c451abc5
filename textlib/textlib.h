// textlib: the pixel buffer, the 80 x 50 cell screen, the frame clock, the
// presenters that turn pixels into cells, and the raster primitives. Nothing
// here knows what a terminal is: cells go out through platform/console.h.
//
// Sizes: SCRBUFF 160 x 100 bytes (16000), CI 80 x 50 cells (4000),
// INTER 256 bytes, TABI 16 entries, PALLI 17 entries, ANSIPICS 16000 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/console.h"

namespace textlib {

constexpr int BUFF_WIDTH = 160;
constexpr int BUFF_HEIGHT = 100;
constexpr int BUFF_SIZE = BUFF_WIDTH * BUFF_HEIGHT;

// ---- the pixel buffer, the cells, the clock (screen.cpp) -------------------
extern std::uint8_t SCRBUFF[BUFF_SIZE];
// The cell array, allocated once by INITSCREEN and never freed.
extern platform::CharInfo* CI;
extern platform::ScreenHandle GSCREENBUFFER;

// Clock state. The counters are written only by WAITRETRACE (tests set them).
extern std::uint32_t OLDTICKS;
extern std::uint32_t STARTTICKS;
extern std::uint32_t SYNCTICKS;
extern std::uint16_t COUNTER;
extern std::uint16_t COUNTER2;
extern std::uint16_t COUNTER3;
extern std::uint16_t COUNTER4;
extern std::uint16_t SYNCCOUNTER;

// Scratch loop indices of the module; the demo sequencer uses I as well.
extern std::uint16_t I;
extern std::int32_t X;
extern std::int32_t Y;

// Blend of two neighbouring pixels into one colour: index right * 16 + left.
extern const std::uint8_t INTER[256];

// Clears the starting console, opens the module's own 80 x 50 screen (title
// "Ostrevandine Textmodesystem", no cursor), zeroes SCRBUFF, allocates CI and
// starts the clock. Once, before any presenter.
void INITSCREEN();
// Fills SCRBUFF with the low byte of colour.
void CLEARBUFF(std::uint16_t colour);
// Sets pixel (x, y) to the low byte of colour; coordinates are 16-bit unsigned,
// so a negative value passed as its low 16 bits is dropped like any x >= 160
// or y >= 100.
inline void PUTPIXEL(std::uint16_t x, std::uint16_t y, std::uint16_t colour) {
  if (x < BUFF_WIDTH && y < BUFF_HEIGHT) SCRBUFF[y * BUFF_WIDTH + x] = static_cast<std::uint8_t>(colour);
}
// Busy-waits for the frame deadline, sets the next one 24 ms after the end of
// the wait, and updates the five counters.
void WAITRETRACE();
// All five counters count from now (from the next WAITRETRACE on).
void RESETTICKS();
// Only SYNCCOUNTER counts from now.
void RESETSYNC();
// Half-block presenter: converts SCRBUFF (colour indices) into CI, waits for
// the frame clock, writes the screen.
void BLITSCREENHIRES();

// The presenters' steps, for the capture program and the benchmarks: the
// conversion into CI alone, and the one whole-screen write.
void convert_hires();
void write_screen();

// ---- dithered shade presenter (shade.cpp) -----------------------------------
// 4 x 4 threshold by cell (row AND 3) * 4 + (column AND 3).
extern const std::uint16_t TABI[16];
// Level 0..16 to character (low byte) and attribute (high byte).
extern const std::uint16_t PALLI[17];
// Shows SCRBUFF as intensities 0..255, one dithered shade per cell.
void BLITSCREEN160();
void convert_160();

// ---- raster primitives (raster.cpp) -----------------------------------------
// Sets the pixels of row y from the smaller to the larger x, both ends
// included, clipped to columns 0..159; the row is left to PUTPIXEL.
void HORIZLINE(std::int32_t x1, std::int32_t x2, std::int32_t y, std::int32_t colour);
// Fills the triangle row by row: row y2 twice, the bottom row only when y2 = y3.
void TRIFILLFLAT(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                 std::int32_t x3, std::int32_t y3, std::uint8_t colour);
// Fills columns x .. x + width - 1 of rows y .. y + height - 1.
void PUTBOX(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
            std::uint8_t colour);
// A line two pixels thick from (x1, y1) to (x2, y2).
void DRAWLINE(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
              std::int32_t colour);

// ---- further presenters (presenters.cpp) ------------------------------------
// Two character pictures of 8000 bytes (character, attribute per cell).
extern std::uint8_t ANSIPICS[16000];
// Shows bytes 0..3999 of SCRBUFF as 80 x 50 grey shade cells.
void BLITSCREEN80();
void convert_80();
// Half-block picture overlaid from ANSIPICS + offset where the cell's distance
// from the centre plus level reaches 255.
void BLITSCREENHIRESANSI(std::uint16_t offset, std::uint16_t level);
void convert_hires_ansi(std::uint16_t offset, std::uint16_t level);

// ---- further presenters: their tables (presenters.cpp)
// Nested namespaces: textlib::INTER and textlib::PALLI belong to the
// half-block and the shade presenters.
constexpr std::size_t ANSIPICS_SIZE = 16000;
constexpr std::size_t ANSI_PICTURE_SIZE = 8000;
namespace blit80 {
// BLITSCREEN80's ramp: level 0..15 to character (low byte) and attribute
// (high byte). A byte whose low six bits are 16 or more shows as level 15.
extern const std::uint16_t PALLI[16];
}  // namespace blit80
namespace ansi {
// BLITSCREENHIRESANSI's own blend table, entry for entry equal to INTER.
extern const std::uint8_t INTER[256];
}  // namespace ansi
// ---- end of the further presenters' block -----------------------------------

// ---- for tests and tools ----------------------------------------------------
// Every variable of this header as at program start: the buffers zero, no
// cell array and no screen, the tick counts and counters 0. A variable added
// here is added to it too (screen.cpp).
void reset_module_state();

}  // namespace textlib
