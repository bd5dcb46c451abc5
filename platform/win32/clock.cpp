// platform/win32/clock: the tick count and the frame clock's sleep.
//
// The tick count is the performance counter in whole milliseconds (GetTickCount
// moves in steps of the system timer, 10 to 16 ms, too coarse for a 24 ms
// frame clock). A wait sleeps to the start of its deadline's millisecond on a
// high-resolution waitable timer where Windows has one (Windows 10 from 1803);
// elsewhere on Sleep, with the system timer asked for 1 ms steps for the life
// of the process. Under wine, whose server rounds a timer's wait up to whole
// milliseconds (a quarter of the waits then end past their millisecond), on
// wine's own delay, which keeps to the microsecond. It never spins: a wait
// that wakes early sleeps again for the rest, and one that wakes late returns
// at once.
#include <windows.h>
#include <timeapi.h>

#include <cstdint>
#include <cstdlib>

#include "platform/ticks.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace platform {

namespace {

std::int64_t counter_frequency() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return f.QuadPart > 0 ? static_cast<std::int64_t>(f.QuadPart) : std::int64_t{1000};
  }();
  return frequency;
}

std::int64_t counter_now() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// Whole milliseconds of a counter reading, split into seconds and the rest
// before the multiplication so that it cannot overflow.
std::int64_t counter_ms(std::int64_t count) {
  const std::int64_t f = counter_frequency();
  return count / f * 1000 + count % f * 1000 / f;
}

// The first counter reading of millisecond ms (the inverse of counter_ms).
std::int64_t ms_counter(std::int64_t ms) {
  const std::int64_t f = counter_frequency();
  return ms / 1000 * f + (ms % 1000 * f + 999) / 1000;
}

void end_timer_period() { timeEndPeriod(1); }

// ntdll's delay, as wine has it: a relative interval is negative, in 100 ns.
using Delay = LONG(NTAPI*)(BOOLEAN alertable, PLARGE_INTEGER interval);

struct Sleeper {
  Delay wine_delay = nullptr;  // under wine
  HANDLE timer = nullptr;      // elsewhere, where Windows has the timer
};

// How the waits sleep, chosen once; with neither, Sleep in 1 ms steps.
const Sleeper& sleeper() {
  static const Sleeper chosen = [] {
    Sleeper s;
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr) {
      s.wine_delay = reinterpret_cast<Delay>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDelayExecution")));
    }
    if (s.wine_delay == nullptr) {
      s.timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    }
    if (s.wine_delay == nullptr && s.timer == nullptr && timeBeginPeriod(1) == TIMERR_NOERROR) {
      std::atexit(end_timer_period);
    }
    return s;
  }();
  return chosen;
}

// Sleeps counts of the performance counter, or a little more.
void sleep_counts(std::int64_t counts) {
  const Sleeper& s = sleeper();
  if (s.wine_delay != nullptr || s.timer != nullptr) {
    // A relative time is negative, in 100 ns steps (rounded up).
    const std::int64_t f = counter_frequency();
    LARGE_INTEGER due{};
    due.QuadPart = -((counts / f * 10'000'000) + (counts % f * 10'000'000 + f - 1) / f);
    if (s.wine_delay != nullptr) {
      s.wine_delay(FALSE, &due);
      return;
    }
    if (SetWaitableTimer(s.timer, &due, 0, nullptr, nullptr, FALSE) &&
        WaitForSingleObject(s.timer, INFINITE) == WAIT_OBJECT_0) {
      return;
    }
  }
  // Sleep(n) with 1 ms steps sleeps n to n + 1 ms: one step short of the
  // deadline's start, so that it ends inside the deadline's millisecond.
  const std::int64_t ms = counts * 1000 / counter_frequency();
  Sleep(ms > 1 ? static_cast<DWORD>(ms - 1) : 1);
}

}  // namespace

// Cut to 32 bits, the count wraps like GetTickCount.
std::uint32_t tick_ms() { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(counter_ms(counter_now()))); }

void wait_until_ms(std::uint32_t deadline) {
  for (;;) {
    const std::int64_t now = counter_now();
    const std::int64_t now_ms = counter_ms(now);
    const auto ahead = static_cast<std::int32_t>(deadline - static_cast<std::uint32_t>(now_ms));
    if (ahead <= 0) return;
    sleep_counts(ms_counter(now_ms + ahead) - now);
  }
}

}  // namespace platform
