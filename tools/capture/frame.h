// capture/frame: one frame of one scene, drawn by the program's own modules
// from given time counters, without waiting and without writing to a screen.
#pragma once

#include <cstdint>

#include "platform/console.h"

namespace capture {

// COUNTER, COUNTER2, COUNTER3, COUNTER4 and SYNCCOUNTER, in that order.
struct Counters {
  std::uint16_t counter = 0, counter2 = 0, counter3 = 0, counter4 = 0, sync = 0;
};

// Sets the five counters, builds the sine tables, loads the scene's shape,
// draws one frame of scene (1..22) into textlib::SCRBUFF and converts it into
// cells with the scene's presenter (the shades for the greetings, half blocks
// for the rest). textlib::CI points at cells afterwards. The caller keeps the
// scene in range.
void capture_frame(int scene, const Counters& counters, platform::CharInfo* cells);

}  // namespace capture
