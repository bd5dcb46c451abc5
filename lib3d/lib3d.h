// lib3d: sine tables, the rotation matrix, rotation and projection of the
// shared point arrays, the winding test and the depth sort of faces.
//
// Sizes: SN, CO 2048 entries (two periods of 1024 steps); the point and face
// arrays 16385 entries each.
#pragma once

#include <cstdint>

namespace lib3d {

constexpr int TABLE_SIZE = 2048;
constexpr int MAX_POINTS = 16385;

// round(512 sin) and round(512 cos), filled by newdemo::INITSINES.
extern std::int32_t SN[TABLE_SIZE];
extern std::int32_t CO[TABLE_SIZE];

// The rotation matrix that ROTATEMATRIX leaves for ROTATEPOINTS.
extern double X1, X2, X3, Y1, Y2, Y3, Z1, Z2, Z3;

// Model coordinates in, 256 per model unit.
extern std::int32_t MX[MAX_POINTS];
extern std::int32_t MY[MAX_POINTS];
extern std::int32_t MZ[MAX_POINTS];
// Projected columns and rows (unclipped) and 16-bit depth keys out.
extern std::int32_t PX[MAX_POINTS];
extern std::int32_t PY[MAX_POINTS];
extern std::uint16_t PZ[MAX_POINTS];

// Face offsets by face number, the list to sort, and keys by face offset.
extern std::uint16_t FACES[MAX_POINTS];
extern std::uint16_t SFACES[MAX_POINTS];
extern std::uint16_t FACEZ[MAX_POINTS];

// Angles index SN and CO unreduced; callers keep them below 2048.
void ROTATEMATRIX(std::uint16_t xangle, std::uint16_t yangle, std::uint16_t zangle);
// Rotates points 0..count-1, adds distance (model units) to the depth,
// projects about (centrex, centrey) and writes PX, PY, PZ.
void ROTATEPOINTS(std::int32_t centrex, std::int32_t centrey, std::int32_t distance,
                  std::int32_t count);
// True when A, B, C run counter-clockwise on the screen or lie on one line.
bool CHECKFACE(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by,
               std::int32_t cx, std::int32_t cy);
// Stable radix sort of SFACES[0..count-1] by ascending FACEZ[SFACES[i]].
void SORTFACES(std::uint16_t count);

// ---- for tests and tools ----------------------------------------------------
// Every variable of this header as at program start: the tables, the matrix,
// the points and the faces all zero. A variable added here is added to it
// too (tables.cpp).
void reset_module_state();

}  // namespace lib3d
