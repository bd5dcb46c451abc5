// The sine and cosine tables; newdemo::INITSINES fills them at start-up.
#include "lib3d/lib3d.h"

namespace lib3d {

std::int32_t SN[TABLE_SIZE];
std::int32_t CO[TABLE_SIZE];

}  // namespace lib3d
