// platform/ticks: the millisecond tick count behind the frame clock.
#pragma once

#include <cstdint>

namespace platform {

// The frame clock's period: WAITRETRACE lets one frame out every FRAME_MS
// milliseconds of the tick count.
constexpr std::uint32_t FRAME_MS = 24;

// Milliseconds from a clock that only rises, as 32 bits: it wraps at 2^32
// (about 49.7 days) and callers compare signed differences, not raw values.
std::uint32_t tick_ms();

// Sleeps about ms milliseconds (the key wait's pause).
void sleep_ms(std::uint32_t ms);

// The frame clock's and the sync waits' pause: sleeps until the tick count
// reaches deadline, a deadline at most a few frame periods ahead in wrapping
// arithmetic (one that has passed returns at once). It returns within the
// deadline's millisecond when the machine lets it, never before it begins,
// except on a signal: callers test the tick count again. Meanwhile the
// platform gets on with its own work (the rest of a frame the terminal took
// in part goes out). Time the process spends stopped does not count in the
// tick count, so a deadline keeps its distance across a stop.
void wait_until_ms(std::uint32_t deadline);

}  // namespace platform
