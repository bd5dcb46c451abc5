// Star fader: a flat six-pointed star of two triangles, tilting and spinning
// with COUNTER4, at a distance the timeline moves to fade the screen from one
// colour to another.
#include <cstdint>

#include "data/shapes.h"
#include "effects/effects.h"
#include "lib3d/lib3d.h"
#include "textlib/textlib.h"

namespace effects {

// The star takes points 0..5 of the shared arrays; the glenz object loads its
// own shape there, so every star scene loads the star again.
void PREPFADER() {
  for (int i = 0; i < shapes::STAR_POINTS; ++i) {
    lib3d::MX[i] = shapes::STARDOTS[3 * i];
    lib3d::MY[i] = shapes::STARDOTS[3 * i + 1];
    lib3d::MZ[i] = shapes::STARDOTS[3 * i + 2];
  }
}

// No turn about x; the y and z angles both follow COUNTER4, so the star faces
// the viewer at 0 and 512 and is edge-on at 256 and 768. The centre is
// (79, 49). Draws over the buffer without clearing it; at distance 4 or less
// the star covers every pixel.
void FADER(std::int32_t distance, std::uint8_t colour) {
  using namespace lib3d;
  ROTATEMATRIX(0, textlib::COUNTER4, textlib::COUNTER4);
  ROTATEPOINTS(79, 49, distance, shapes::STAR_POINTS);
  textlib::TRIFILLFLAT(PX[0], PY[0], PX[1], PY[1], PX[2], PY[2], colour);
  textlib::TRIFILLFLAT(PX[3], PY[3], PX[4], PY[4], PX[5], PY[5], colour);
}

}  // namespace effects
