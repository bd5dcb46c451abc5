// lib3d rotation and projection: the matrix from three table angles, and the
// shared point arrays that the star fader and the glenz object load in turn.
#include <cmath>
#include <cstdint>

#include "lib3d/lib3d.h"

namespace lib3d {

double X1, X2, X3, Y1, Y2, Y3, Z1, Z2, Z3;

std::int32_t MX[MAX_POINTS];
std::int32_t MY[MAX_POINTS];
std::int32_t MZ[MAX_POINTS];
std::int32_t PX[MAX_POINTS];
std::int32_t PY[MAX_POINTS];
std::uint16_t PZ[MAX_POINTS];

namespace {

// Nearest integer, halfway to even (the default rounding mode). A projection
// beyond the 32-bit range (a point almost at the viewer) sticks to the range's
// ends, and one with no direction at all (a point at the viewer) is the
// centre.
std::int32_t rnd(double v) {
  if (!(v > INT32_MIN)) return v < 0 ? INT32_MIN : 0;  // also NaN
  if (!(v < INT32_MAX)) return INT32_MAX;
  return static_cast<std::int32_t>(std::lrint(v));
}

// Offset plus centre without wrapping past the 32-bit range.
std::int32_t at_centre(std::int32_t offset, std::int32_t centre) {
  const std::int64_t v = static_cast<std::int64_t>(offset) + centre;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

}  // namespace

// Callers pass 0 or 10-bit counters; larger angles are taken modulo the two
// table periods, so no angle reads past the tables.
void ROTATEMATRIX(std::uint16_t xangle, std::uint16_t yangle, std::uint16_t zangle) {
  const double sa = SN[xangle % TABLE_SIZE] / 512.0, ca = CO[xangle % TABLE_SIZE] / 512.0;
  const double sb = SN[yangle % TABLE_SIZE] / 512.0, cb = CO[yangle % TABLE_SIZE] / 512.0;
  const double sc = SN[zangle % TABLE_SIZE] / 512.0, cc = CO[zangle % TABLE_SIZE] / 512.0;
  X1 = cb * cc;
  X2 = sa * sb * cc + ca * sc;
  X3 = ca * sb * cc - sa * sc;
  Y1 = cb * sc;
  Y2 = sa * sb * sc - ca * cc;
  Y3 = ca * sb * sc + sa * cc;
  Z1 = sb;
  Z2 = cb * sa;
  Z3 = cb * ca;
}

// The x and y rows subtract their second and third products, the z row adds
// them: with y downward and z away from the viewer this is a proper rotation.
// The depth key is the low 16 bits of -256 (rz + 128): 32768 at rz = 0, less
// for points farther away. Callers keep the depth rz + distance positive.
void ROTATEPOINTS(std::int32_t centrex, std::int32_t centrey, std::int32_t distance,
                  std::int32_t count) {
  if (count > MAX_POINTS) count = MAX_POINTS;
  for (std::int32_t i = 0; i < count; ++i) {
    const double x = MX[i] / 256.0, y = MY[i] / 256.0, z = MZ[i] / 256.0;
    const double rx = X1 * x - X2 * y - X3 * z;
    const double ry = Y1 * x - Y2 * y - Y3 * z;
    const double rz = Z1 * x + Z2 * y + Z3 * z;
    const double d = rz + distance;
    PX[i] = at_centre(rnd(128.0 * rx / d), centrex);
    PY[i] = at_centre(rnd(128.0 * ry / d), centrey);
    PZ[i] = static_cast<std::uint16_t>(std::llrint((rz + 128.0) * -256.0));
  }
}

}  // namespace lib3d
