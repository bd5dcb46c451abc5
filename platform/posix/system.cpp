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

std::int64_t monotonic_ns() {
  struct timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace posix

// The frame clock (WAITRETRACE, RESETTICKS, RESETSYNC, INITSCREEN): the
// monotonic clock in milliseconds, its low 32 bits.
std::uint32_t tick_ms() {
  struct timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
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
