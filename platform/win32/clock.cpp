// platform/win32: the frame clock's sleep. Sleep() keeps to the system
// timer's steps (10 to 16 ms) unless the timer is asked for 1 ms steps: it
// is, for the life of the process (ended at exit), and the last millisecond
// before the deadline is spent yielding, so the wait still returns in the
// deadline's millisecond.
#include <windows.h>
#include <timeapi.h>

#include <cstdint>
#include <cstdlib>

#include "platform/ticks.h"

namespace platform {

namespace {

void end_timer_period() { timeEndPeriod(1); }

void fine_timer() {
  static const bool asked = [] {
    const bool ok = timeBeginPeriod(1) == TIMERR_NOERROR;
    if (ok) std::atexit(end_timer_period);
    return ok;
  }();
  (void)asked;
}

}  // namespace

void wait_until_ms(std::uint32_t deadline) {
  fine_timer();
  for (;;) {
    const auto ahead = static_cast<std::int32_t>(deadline - tick_ms());
    if (ahead <= 0) return;
    Sleep(ahead > 2 ? static_cast<DWORD>(ahead - 2) : 0);
  }
}

}  // namespace platform
