// Glenz object: an open shell of twelve triangles over the faces of a cube,
// with a black drop shadow, faces towards the viewer white and the inner sides
// seen through the gaps light blue, painted from the farthest face to the
// nearest.
#include <cstdint>

#include "data/shapes.h"
#include "effects/effects.h"
#include "lib3d/lib3d.h"
#include "textlib/textlib.h"

namespace effects {

namespace {

constexpr std::uint8_t SHADOW_COLOUR = 0;
constexpr std::uint8_t FRONT_COLOUR = 15;
constexpr std::uint8_t BACK_COLOUR = 9;
constexpr std::int32_t SHADOW_OFFSET = 8;

// A corner moved by the shadow offset; a corner projected to the very end of
// the 32-bit range stays there instead of wrapping round.
std::int32_t shadow(std::int32_t v) {
  return v > INT32_MAX - SHADOW_OFFSET ? INT32_MAX : v + SHADOW_OFFSET;
}

}  // namespace

// The points take entries 0..13 of the shared arrays (the star uses the same
// ones); FACES[j] is the offset of face j in GLENZFACES.
void PREPGLENZ() {
  for (int i = 0; i < shapes::GLENZ_POINTS; ++i) {
    lib3d::MX[i] = shapes::GLENZDOTS[3 * i];
    lib3d::MY[i] = shapes::GLENZDOTS[3 * i + 1];
    lib3d::MZ[i] = shapes::GLENZDOTS[3 * i + 2];
  }
  for (int j = 0; j < shapes::GLENZ_FACECOUNT; ++j)
    lib3d::FACES[j] = static_cast<std::uint16_t>(3 * j);
}

// The shadow goes down first, so faces cover it where they overlap it. A
// face's colour comes from the winding of its rounded corners, taken before
// the sort; its key is the truncated mean of its corners' keys, and equal keys
// keep face-number order. Draws over the buffer without clearing it.
void ROTATEGLENZ(std::int32_t xangle, std::int32_t yangle, std::int32_t zangle,
                 std::int32_t centrex, std::int32_t centrey, std::int32_t distance) {
  using namespace lib3d;
  using shapes::GLENZFACES;
  constexpr int faces = shapes::GLENZ_FACECOUNT;

  ROTATEMATRIX(static_cast<std::uint16_t>(xangle), static_cast<std::uint16_t>(yangle),
               static_cast<std::uint16_t>(zangle));
  ROTATEPOINTS(centrex, centrey, distance, shapes::GLENZ_POINTS);

  for (int j = 0; j < faces; ++j) {
    const int f = FACES[j];
    const int a = GLENZFACES[f], b = GLENZFACES[f + 1], c = GLENZFACES[f + 2];
    textlib::TRIFILLFLAT(shadow(PX[a]), shadow(PY[a]), shadow(PX[b]), shadow(PY[b]),
                         shadow(PX[c]), shadow(PY[c]), SHADOW_COLOUR);
  }

  for (int j = 0; j < faces; ++j) {
    const int f = FACES[j];
    const int a = GLENZFACES[f], b = GLENZFACES[f + 1], c = GLENZFACES[f + 2];
    FACEZ[f] = static_cast<std::uint16_t>((PZ[a] + PZ[b] + PZ[c]) / 3);
    SFACES[j] = static_cast<std::uint16_t>(f);
  }

  std::uint8_t colour[faces];
  for (int j = 0; j < faces; ++j) {
    const int f = SFACES[j];
    const int a = GLENZFACES[f], b = GLENZFACES[f + 1], c = GLENZFACES[f + 2];
    colour[j] = CHECKFACE(PX[a], PY[a], PX[b], PY[b], PX[c], PY[c]) ? FRONT_COLOUR : BACK_COLOUR;
  }

  SORTFACES(faces);

  for (int j = 0; j < faces; ++j) {
    const int f = SFACES[j];
    const int a = GLENZFACES[f], b = GLENZFACES[f + 1], c = GLENZFACES[f + 2];
    textlib::TRIFILLFLAT(PX[a], PY[a], PX[b], PY[b], PX[c], PY[c], colour[f / 3]);
  }
}

}  // namespace effects
