// The logo distorter: a logo of LOGOS bent by two sine waves, the rows pushed
// sideways and the columns up and down.
#include <cstdint>

#include "data/logopics.h"
#include "effects/effects.h"
#include "lib3d/lib3d.h"
#include "textlib/textlib.h"

namespace effects {

namespace {

// SN divided by 32, truncated toward zero (-40 gives -1, -31..31 give 0), so
// a shift lies in -16..16.
inline int wave_shift(std::uint32_t phase) {
  return lib3d::SN[phase & 1023] / 32;
}

inline int clamp_to(int v, int hi) {
  return v < 0 ? 0 : (v > hi ? hi : v);
}

}  // namespace

// Output pixel (j, i) shows picture pixel (j + hs(i), i + vs(j)), clamped to
// the picture; the pictures' edge lines are background, so the clamped reads at
// the borders show background. Writes every pixel of SCRBUFF.
// picofs is 0 or 16000; anything beyond 16000 is taken as 16000, so no read
// leaves LOGOS.
void PUTLOGO(std::uint16_t xphase, std::uint16_t yphase, std::uint16_t picofs) {
  constexpr int W = textlib::BUFF_WIDTH;
  constexpr int H = textlib::BUFF_HEIGHT;
  if (picofs > logopics::LOGO_SIZE) picofs = logopics::LOGO_SIZE;
  const std::uint8_t* picture = &logopics::LOGOS[picofs];

  // The vertical shift of a column is the same on every row.
  int vs[W];
  for (int j = 0; j < W; ++j) vs[j] = wave_shift(8u * j + yphase);

  for (int i = 0; i < H; ++i) {
    const int hs = wave_shift(8u * i + xphase);
    std::uint8_t* out = &textlib::SCRBUFF[i * W];
    for (int j = 0; j < W; ++j) {
      const int sx = clamp_to(j + hs, W - 1);
      const int sy = clamp_to(i + vs[j], H - 1);
      out[j] = picture[sy * W + sx];
    }
  }
}

}  // namespace effects
