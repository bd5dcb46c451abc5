// platform/web/system: the tick count, the waits and the end of the program.
// Every wait hands the thread back to the browser, and the sound core's
// steps (which a native build runs on a thread of their own) run from here.
#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/player/device.h"
#include "platform/process.h"
#include "platform/ticks.h"
#include "platform/web/web.h"

namespace platform {

namespace {

// Below this many milliseconds a wait is not trusted to a timer (the browser
// keeps a timer to 4 ms and more once timers nest): it gives the thread back
// for a moment only, again and again, until its time has come.
constexpr double TIMER_MIN_MS = 5;
// A timer is set this much short of the time, to make up for its lateness.
constexpr double TIMER_EARLY_MS = 2;

double g_next_step_ms = 0;  // when the sound core's next step is due

// Runs the sound core's step when it is due; returns when the next one is.
double run_sound_steps(double now) {
  if (now >= g_next_step_ms) {
    const double due_s = player::core_step();
    g_next_step_ms = now + due_s * 1000.0;
  }
  return g_next_step_ms;
}

// Gives the thread to the browser until about until_ms on the page's clock.
void sleep_until(double until_ms, double now) {
  const double ms = until_ms - now;
  web::page_sleep_ms(ms >= TIMER_MIN_MS ? ms - TIMER_EARLY_MS : 0);
}

}  // namespace

std::uint32_t tick_ms() {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::floor(web::page_now_ms())));
}

void sleep_ms(std::uint32_t ms) {
  const double until = web::page_now_ms() + ms;
  for (double now = web::page_now_ms(); now < until; now = web::page_now_ms()) {
    const double step = run_sound_steps(now);
    sleep_until(step > now && step < until ? step : until, now);
  }
}

void wait_until_ms(std::uint32_t deadline) {
  for (;;) {
    const std::uint32_t tick = tick_ms();
    const auto ahead = static_cast<std::int32_t>(deadline - tick);
    if (ahead <= 0) return;
    const double now = web::page_now_ms();
    const double until = std::floor(now) + ahead;
    const double step = run_sound_steps(now);
    sleep_until(step > now && step < until ? step : until, now);
  }
}

// The page is told first, so its end screen comes up whatever the runtime's
// own exit does next.
void process_exit(int code) {
  std::fflush(nullptr);
  web::page_ended(code);
  emscripten_force_exit(code);
  std::abort();
}

}  // namespace platform
