// lib3d face visibility and depth sort, for drawing solids with the painter's
// method.
#include <cstdint>

#include "lib3d/lib3d.h"

namespace lib3d {

std::uint16_t FACES[MAX_POINTS];
std::uint16_t SFACES[MAX_POINTS];
std::uint16_t FACEZ[MAX_POINTS];

// Twice the signed area, positive when A, B, C run clockwise with rows growing
// downward. Held in 64 bits, so even corners far off the screen give the true
// sign.
bool CHECKFACE(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by,
               std::int32_t cx, std::int32_t cy) {
  const std::int64_t s =
      (static_cast<std::int64_t>(cx) - ax) * (static_cast<std::int64_t>(cy) - by) -
      (static_cast<std::int64_t>(cx) - bx) * (static_cast<std::int64_t>(cy) - ay);
  return s <= 0;
}

// Two counting passes, low byte of the key then high byte; each keeps the
// input order within a bucket, so equal keys stay in the caller's order (the
// glenz object relies on face-number order for ties). The work list is on the
// stack: nothing is allocated per frame. Counts above the arrays' size are
// taken as the whole array.
void SORTFACES(std::uint16_t count) {
  const int n = count < MAX_POINTS ? count : MAX_POINTS;
  std::int32_t counts_lo[256] = {}, counts_hi[256] = {};
  std::int32_t position[256];
  std::uint16_t work[MAX_POINTS];

  // Both histograms in one scan: the keys do not change between the passes.
  for (int i = 0; i < n; ++i) {
    const std::uint16_t key = FACEZ[SFACES[i]];
    ++counts_lo[key & 255];
    ++counts_hi[key >> 8];
  }

  position[0] = 0;
  for (int k = 1; k < 256; ++k) position[k] = position[k - 1] + counts_lo[k - 1];
  for (int i = 0; i < n; ++i) work[position[FACEZ[SFACES[i]] & 255]++] = SFACES[i];

  position[0] = 0;
  for (int k = 1; k < 256; ++k) position[k] = position[k - 1] + counts_hi[k - 1];
  for (int i = 0; i < n; ++i) SFACES[position[FACEZ[work[i]] >> 8]++] = work[i];
}

}  // namespace lib3d
