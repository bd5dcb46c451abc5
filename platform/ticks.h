// platform/ticks: the millisecond tick count behind the frame clock.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds from a clock that only rises, as 32 bits: it wraps at 2^32
// (about 49.7 days) and callers compare signed differences, not raw values.
std::uint32_t tick_ms();

// Sleeps about ms milliseconds (the key wait's pause).
void sleep_ms(std::uint32_t ms);

}  // namespace platform
