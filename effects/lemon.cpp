// The lemon dots: 48 rings of 32 white dots around pixel (59, 49), each ring's
// radius pulsing with radphase and its turn twisted with angphase.
#include <cstdint>

#include "demo/sines.h"
#include "effects/effects.h"
#include "lib3d/lib3d.h"
#include "textlib/textlib.h"

namespace effects {

namespace {

constexpr std::int32_t RINGS = 48;
constexpr std::int32_t DOTS = 32;
constexpr std::int32_t CENTRE_X = 59;
constexpr std::int32_t CENTRE_Y = 49;
constexpr std::int32_t DOT_COLOUR = 15;

// Callers keep radphase in 0..1671 and angphase in 0..1953, so every index is
// below 2048; the mask only keeps other values from reading past the tables.
inline std::uint32_t table_index(std::int32_t index) {
  return static_cast<std::uint32_t>(index) & (lib3d::TABLE_SIZE - 1);
}

}  // namespace

// The divisions are signed and truncate toward zero, and the coordinates go to
// PUTPIXEL as their low 16 bits, so a dot left of or above the buffer wraps to
// 65xxx and is clipped like one past the right or bottom edge.
void LEMONDOTS(std::int32_t radphase, std::int32_t angphase) {
  for (std::int32_t i = 0; i < RINGS; ++i) {
    const std::int32_t twist = lib3d::SN[table_index(2 * i + angphase)] + lib3d::SN[8 * i];
    const std::int32_t r = newdemo::SN2[table_index(8 * i + radphase)] + 16;
    for (std::int32_t j = 0; j < DOTS; ++j) {
      // The low 10 bits of a negative sum are its remainder modulo 1024.
      const std::int32_t a = (twist + 32 * j) & 1023;
      const std::int32_t x = r * lib3d::SN[a] / 2096 + CENTRE_X;
      const std::int32_t y = r * lib3d::CO[a] / 2096 + CENTRE_Y;
      textlib::PUTPIXEL(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), DOT_COLOUR);
    }
  }
}

}  // namespace effects
