// The sine and cosine tables; newdemo::INITSINES fills them at start-up.
// And the reset of the whole module's state (the matrix and the points of
// project.cpp, the faces of faces.cpp too).
#include <cstring>

#include "lib3d/lib3d.h"

namespace lib3d {

std::int32_t SN[TABLE_SIZE];
std::int32_t CO[TABLE_SIZE];

void reset_module_state() {
  std::memset(SN, 0, sizeof SN);
  std::memset(CO, 0, sizeof CO);
  X1 = X2 = X3 = 0;
  Y1 = Y2 = Y3 = 0;
  Z1 = Z2 = Z3 = 0;
  std::memset(MX, 0, sizeof MX);
  std::memset(MY, 0, sizeof MY);
  std::memset(MZ, 0, sizeof MZ);
  std::memset(PX, 0, sizeof PX);
  std::memset(PY, 0, sizeof PY);
  std::memset(PZ, 0, sizeof PZ);
  std::memset(FACES, 0, sizeof FACES);
  std::memset(SFACES, 0, sizeof SFACES);
  std::memset(FACEZ, 0, sizeof FACEZ);
}

}  // namespace lib3d
