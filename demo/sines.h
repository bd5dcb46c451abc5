// The sine tables of the whole program: lib3d's SN and CO and the main
// program's SN2, built once at start-up by INITSINES.
#pragma once

#include <cstdint>

#include "lib3d/lib3d.h"

namespace newdemo {

// 1024 steps cover 6.283 radians, not a whole turn: the second period is not a
// copy of the first.
constexpr double STP = 0.0061357421875;

// round(127 sin) + 127, 0..254.
extern std::int32_t SN2[lib3d::TABLE_SIZE];

// Fills SN, CO and SN2, all 2048 entries.
void INITSINES();

// ---- for tests and tools ----------------------------------------------------
// SN2 as at program start: zero (lib3d's tables have lib3d's reset).
void reset_sines();

}  // namespace newdemo
