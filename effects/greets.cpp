// The greetings zoom scroller: a 100-row window of GREETS, magnified about the
// centre of the screen, written as intensities for BLITSCREEN160.
#include <cmath>
#include <cstdint>

#include "data/greetpics.h"
#include "effects/effects.h"
#include "textlib/textlib.h"

namespace effects {

// Columns 80..159 count outward from picture column 80 and 0..79 from 79 (rows
// likewise from 50 and 49), so the zoom centre lies between the middle pixels.
// The scale and the sums are long double (80-bit on x86) and rounded to
// nearest with halves to even (the default rounding mode); halves occur when
// zoom + 256 is a multiple of 512. The scale never exceeds 1, so every entry
// stays within 0..159 and 0..99.
void zoom_tables(std::uint16_t zoom, std::uint16_t xtab[160], std::uint16_t ytab[100]) {
  const long double s = 256.0L / (static_cast<long double>(zoom) + 256.0L);
  for (int k = 0; k < 80; ++k) {
    xtab[80 + k] = static_cast<std::uint16_t>(std::lrint(80.0L + k * s));
    xtab[79 - k] = static_cast<std::uint16_t>(std::lrint(79.0L - k * s));
  }
  for (int k = 0; k < 50; ++k) {
    ytab[50 + k] = static_cast<std::uint16_t>(std::lrint(50.0L + k * s));
    ytab[49 - k] = static_cast<std::uint16_t>(std::lrint(49.0L - k * s));
  }
}

// Writes every pixel of SCRBUFF from rows scroll .. scroll + 99 of GREETS.
// The scene keeps scroll below 900; a larger one (a frame that stalled past
// the scene's end) shows the last window instead of reading past the picture.
void PUTGREETS(std::uint16_t scroll, std::uint16_t zoom) {
  constexpr int W = textlib::BUFF_WIDTH;
  constexpr std::uint16_t LAST_WINDOW = greetpics::GREETS_HEIGHT - textlib::BUFF_HEIGHT;
  if (scroll > LAST_WINDOW) scroll = LAST_WINDOW;
  std::uint16_t xtab[W];
  std::uint16_t ytab[textlib::BUFF_HEIGHT];
  zoom_tables(zoom, xtab, ytab);
  for (int r = 0; r < textlib::BUFF_HEIGHT; ++r) {
    const std::uint8_t* src = &greetpics::GREETS[(scroll + ytab[r]) * W];
    std::uint8_t* out = &textlib::SCRBUFF[r * W];
    for (int c = 0; c < W; ++c) out[c] = src[xtab[c]];
  }
}

}  // namespace effects
