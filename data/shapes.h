// shapes: the model points of the star and the glenz object (x, y, z per
// point, 256 per model unit) and the glenz faces (three vertex indices each).
#pragma once

#include <cstdint>

namespace shapes {

constexpr int STAR_POINTS = 6;
constexpr int GLENZ_POINTS = 14;
constexpr int GLENZ_FACECOUNT = 12;

constexpr std::int32_t STARDOTS[STAR_POINTS * 3] = {
    0,     1024, 0,  //
    -1024, -512, 0,  //
    1024,  -512, 0,  //
    -1024, 512,  0,  //
    1024,  512,  0,  //
    0,     -1024, 0,
};

constexpr std::int32_t GLENZDOTS[GLENZ_POINTS * 3] = {
    -1024, 1024,  1024,   // cube corners
    1024,  1024,  1024,   //
    1024,  1024,  -1024,  //
    -1024, 1024,  -1024,  //
    -1024, -1024, 1024,   //
    1024,  -1024, 1024,   //
    1024,  -1024, -1024,  //
    -1024, -1024, -1024,  //
    0,     0,     1536,   // apex on +z
    1536,  0,     0,      // +x
    0,     0,     -1536,  // -z
    -1536, 0,     0,      // -x
    0,     1536,  0,      // +y
    0,     -1536, 0,      // -y
};

// The apex is always a face's first vertex; (B - A) x (C - A) points outwards.
constexpr std::uint16_t GLENZFACES[GLENZ_FACECOUNT * 3] = {
    8,  1, 0,  8,  4, 5,  9,  1, 5,  9,  6, 2,  10, 3, 2,  10, 6, 7,
    11, 3, 7,  11, 4, 0,  12, 3, 0,  12, 1, 2,  13, 4, 7,  13, 6, 5,
};

}  // namespace shapes
