// logopics: the two logo pictures, 160 x 100 console colour indices each,
// back to back (the first at offset 0, the second at 16000). Built from
// data/art by the art converter.
#pragma once

#include <cstdint>

namespace logopics {

constexpr int LOGO_SIZE = 16000;
extern const std::uint8_t LOGOS[2 * LOGO_SIZE];

}  // namespace logopics
