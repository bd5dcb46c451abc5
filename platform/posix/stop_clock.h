// platform/posix/stop_clock: the tick count without the time the process
// spends stopped. A show stopped by job control (SIGTSTP, SIGSTOP) and
// continued goes on where it stood: its timed scenes keep their place in the
// music, which stopped with the process.
//
// A stop announced by SIGTSTP is measured from its start. One that is not
// (SIGSTOP has no handler) is measured from the latest reading of the tick
// count, since the show reads it at least every frame period; a gap shorter
// than UNANNOUNCED_STOP_NS is taken as no stop (a SIGCONT sent to a running
// process). Every function is async-signal-safe: the signal handlers call
// them.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform::posix {

// Four frame periods: the show reads the tick count every frame (24 ms), so
// a running show leaves no gap this long but in a frame four times slower
// than its own; a stop a person makes (`kill -STOP`, a debugger) is far
// longer. The sound core tells a stop by its own thread's gap instead, with
// STOPPED_NS (platform/player/core_state.h, 200 ms: ten of that thread's
// longest sleeps, and under its stall watch). A stop longer than both is
// taken out of the tick count and out of the silent clock (the music with
// no device; a device stops with the process) alike, so picture and music
// stay together; one no handler saw that falls between them (0.1 to 0.2 s)
// leaves the silent clock that much ahead of the picture.
constexpr std::int64_t UNANNOUNCED_STOP_NS = 100'000'000;

struct StopClock {
  std::atomic<std::int64_t> stopped_ns{0};      // all the stops so far
  std::atomic<std::int64_t> last_read_ns{0};    // monotonic time of the latest reading
  std::atomic<std::int64_t> stop_began_ns{-1};  // a stop announced and not yet over
};

// The tick count at monotonic time now_ns: milliseconds of the time not
// stopped, cut to 32 bits.
inline std::uint32_t stop_clock_ticks(StopClock& c, std::int64_t now_ns) {
  c.last_read_ns.store(now_ns, std::memory_order_relaxed);
  const std::int64_t running = now_ns - c.stopped_ns.load(std::memory_order_relaxed);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(running / 1'000'000));
}

// The monotonic time at which the tick count reaches tick, seen from now_ns
// (for a sleep to that moment); tick lies ahead of the count by less than
// 2^31 ms.
inline std::int64_t stop_clock_time_of(StopClock& c, std::uint32_t tick, std::int64_t now_ns) {
  const std::int64_t running = now_ns - c.stopped_ns.load(std::memory_order_relaxed);
  const auto now_tick = static_cast<std::uint32_t>(static_cast<std::uint64_t>(running / 1'000'000));
  const auto ahead = static_cast<std::int32_t>(tick - now_tick);
  return now_ns - running % 1'000'000 + static_cast<std::int64_t>(ahead) * 1'000'000;
}

// SIGTSTP, just before the process stops itself.
inline void stop_clock_stopping(StopClock& c, std::int64_t now_ns) {
  c.stop_began_ns.store(now_ns, std::memory_order_relaxed);
}

// The process runs again (after SIGTSTP's stop, or SIGCONT after any stop).
inline void stop_clock_continued(StopClock& c, std::int64_t now_ns) {
  const std::int64_t began = c.stop_began_ns.exchange(-1, std::memory_order_relaxed);
  std::int64_t from = began;
  if (from < 0) {
    from = c.last_read_ns.load(std::memory_order_relaxed);
    if (now_ns - from < UNANNOUNCED_STOP_NS) return;
  }
  if (now_ns > from) c.stopped_ns.fetch_add(now_ns - from, std::memory_order_relaxed);
  // Readings go on from where they stood.
  c.last_read_ns.store(now_ns, std::memory_order_relaxed);
}

}  // namespace platform::posix
