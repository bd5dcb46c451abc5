// platform/posix/system: platform/ticks.h and platform/process.h: the
// millisecond tick count, the sleep, and the way out of the process.
#include <errno.h>
#include <time.h>

#include <cstdlib>

#include "platform/posix/posix.h"
#include "platform/process.h"
#include "platform/ticks.h"

namespace platform {

namespace posix {

StopClock stop_clock;

std::int64_t monotonic_ns() {
  struct timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace posix

// The frame clock (WAITRETRACE, RESETTICKS, RESETSYNC, INITSCREEN): the
// monotonic clock in milliseconds without the time the process was stopped,
// its low 32 bits.
std::uint32_t tick_ms() { return posix::stop_clock_ticks(posix::stop_clock, posix::monotonic_ns()); }

// WAITRETRACE and the sync waits: a sleep on the monotonic clock to the
// start of the deadline's millisecond. A signal ends it early; the caller
// tests the tick count again. (What the terminal needs meanwhile, the rest
// of a frame it took in part among it, the writer thread gives it.)
void wait_until_ms(std::uint32_t deadline) {
  const std::int64_t now = posix::monotonic_ns();
  if (static_cast<std::int32_t>(deadline - posix::stop_clock_ticks(posix::stop_clock, now)) <= 0) return;
  const std::int64_t target = posix::stop_clock_time_of(posix::stop_clock, deadline, now);
  const struct timespec at{static_cast<time_t>(target / 1'000'000'000), static_cast<long>(target % 1'000'000'000)};
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
}

// The key wait, between its polls: the whole pause, whatever signals come
// meanwhile.
void sleep_ms(std::uint32_t ms) {
  struct timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  struct timespec rem{};
  while (nanosleep(&req, &rem) == -1 && errno == EINTR) req = rem;
}

// The demo's quit on a key and the program's main at the end of the show:
// the terminal given back first.
void process_exit(int code) {
  posix::give_back_at_exit();
  std::exit(code);
}

}  // namespace platform
