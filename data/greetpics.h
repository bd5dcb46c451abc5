// greetpics: the greetings picture, 160 x 1000 intensities (0 dark .. 255
// bright), rows 0 to 101 black. Built from data/art by the art converter.
#pragma once

#include <cstdint>

namespace greetpics {

constexpr int GREETS_WIDTH = 160;
constexpr int GREETS_HEIGHT = 1000;
extern const std::uint8_t GREETS[GREETS_WIDTH * GREETS_HEIGHT];

}  // namespace greetpics
