// SN, CO and SN2, built once at start-up. The angle is a running sum of STP,
// and sin and cos are taken at extended precision, then stored as doubles.
#include <cmath>
#include <cstring>

#include "demo/sines.h"

namespace newdemo {

std::int32_t SN2[lib3d::TABLE_SIZE];

void reset_sines() { std::memset(SN2, 0, sizeof SN2); }

void INITSINES() {
  double r = 0.0;
  for (int i = 0; i < lib3d::TABLE_SIZE; ++i) {
    const double s = static_cast<double>(std::sin(static_cast<long double>(r)));
    lib3d::SN[i] = static_cast<std::int32_t>(std::nearbyint(static_cast<long double>(s) * 512));
    SN2[i] = static_cast<std::int32_t>(std::nearbyint(static_cast<long double>(s) * 127)) + 127;
    const double c = static_cast<double>(std::cos(static_cast<long double>(r)));
    lib3d::CO[i] = static_cast<std::int32_t>(std::nearbyint(static_cast<long double>(c) * 512));
    r += STP;
  }
}

}  // namespace newdemo
