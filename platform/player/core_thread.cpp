// platform/player/core_thread: the sound core's own thread. It is either
//   - the silent clock: with no device (the null output) or after a stall, it
//     renders each chunk when the steady clock reaches it and discards it, so
//     the position moves at the music's own pace without sound; or
//   - the stall watch: while a device plays, it pumps an output that is fed
//     from outside and hands the stream to the silent clock when the device
//     has heard nothing new for STALL_S; when the device calls back again it
//     takes it back where the silent clock stands.
// A build without threads (the browser's) runs the same steps through
// core_step, from the program's own waits.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core_state.h"  // private: beside this file

namespace platform::player {

namespace {

std::int16_t g_scratch[2 * CHUNK_FRAMES];  // the silent clock's discarded samples

// The silent clock's step: renders what is due and returns how long to sleep.
double silent_step() {
  std::lock_guard<std::mutex> lock(g_render);
  const double now = now_s();
  std::uint64_t base = 0;
  double base_s = 0;
  read_clock(g_silent_clock, base, base_s);
  const std::uint64_t mixed = g_mixed.load(std::memory_order_relaxed);
  // Far behind (the machine slept): start again from here instead of racing.
  const double due = static_cast<double>(base) + (now - base_s) * g_rate;
  if (due > static_cast<double>(mixed) + g_rate) {
    write_clock(g_silent_clock, mixed, now);
    base = mixed;
    base_s = now;
  }
  const auto heard = static_cast<std::uint64_t>(std::max(0.0, static_cast<double>(base) + (now - base_s) * g_rate));
  while (g_mixed.load(std::memory_order_relaxed) < heard + SILENT_LEAD_FRAMES) render_locked(g_scratch, CHUNK_FRAMES);
  const double next_due = base_s + static_cast<double>(g_mixed.load(std::memory_order_relaxed) - SILENT_LEAD_FRAMES - base) / g_rate;
  return next_due - now_s();
}

// The device calls back again after a stall: it takes over where the silent
// clock stands. What the silent clock rendered ahead counts as heard; the
// device's next buffer begins after it, and the position goes on from there.
void take_back() {
  say(RETURN_NOTICE);
  {
    std::lock_guard<std::mutex> lock(g_render);
    g_handed.store(g_mixed.load(std::memory_order_relaxed), std::memory_order_release);
    clear_clock(g_stream_clock);
    g_progress_ns.store(now_ns(), std::memory_order_release);
    g_route.store(Route::device, std::memory_order_release);
  }
  g_returns.fetch_add(1, std::memory_order_acq_rel);
  g_device->resumed();
}

// The process was stopped for gap_s: the silent clock's music stood still
// with it, as the program's tick count does, and goes on where it stopped.
void silent_clock_stopped(double gap_s) {
  std::lock_guard<std::mutex> lock(g_render);
  std::uint64_t base = 0;
  double base_s = 0;
  if (read_clock(g_silent_clock, base, base_s)) write_clock(g_silent_clock, base, base_s + gap_s);
}

// The device stopped: the silent clock carries on from the frame heard now.
void hand_back() {
  // Said first: whoever sees the silent clock in charge has the notice too.
  say(STALL_NOTICE);
  {
    std::lock_guard<std::mutex> lock(g_render);
    const double now = now_s();
    write_clock(g_silent_clock, heard_frame(now), now);
    g_route.store(Route::stalled, std::memory_order_release);
  }
  if (g_device != nullptr && g_device->stalled != nullptr) g_device->stalled();
}

// What the core's thread keeps from one step to the next.
struct Steps {
  std::int64_t last_wake_ns = 0;
  std::int64_t quiet_from_ns = 0;
};
Steps g_steps;
bool g_stepping = false;  // a build without threads: core_step does the thread's work

// One pass of the core's thread: returns the seconds to sleep before the next.
double core_pass(Steps& steps) {
  // A wake-up far later than asked means the whole process was stopped (job
  // control, a suspended machine): the device was stopped with it, so the
  // quiet is counted from the wake-up, not from its last frame.
  const std::int64_t wake_ns = now_ns();
  if (wake_ns - steps.last_wake_ns > STOPPED_NS) {
    steps.quiet_from_ns = wake_ns;
    if (g_route.load(std::memory_order_acquire) != Route::device)
      silent_clock_stopped(static_cast<double>(wake_ns - steps.last_wake_ns) * 1e-9);
  }
  steps.last_wake_ns = wake_ns;
  const Route route = g_route.load(std::memory_order_acquire);
  if (route == Route::device) {
    if (g_device->pump != nullptr) g_device->pump();
    const std::int64_t since = std::max(g_progress_ns.load(std::memory_order_acquire), steps.quiet_from_ns);
    const bool quiet = static_cast<double>(now_ns() - since) * 1e-9 > STALL_S;
    if (g_song_started.load(std::memory_order_acquire) && (quiet || g_failed.load(std::memory_order_acquire))) {
      hand_back();
      return 0;
    }
    return g_device->pump != nullptr ? PUMP_S : WATCH_S;
  }
  if (route == Route::returning && g_device != nullptr && g_device->resumed != nullptr) {
    take_back();
    return 0;
  }
  return std::clamp(silent_step(), 0.0005, 0.010);
}

}  // namespace

void core_thread() {
  if (g_device != nullptr && g_device->thread_start != nullptr) g_device->thread_start();
  Steps steps;
  steps.last_wake_ns = now_ns();
  while (!g_quit.load(std::memory_order_acquire)) {
    const double sleep_s = core_pass(steps);
    if (sleep_s <= 0) continue;
    std::unique_lock<std::mutex> sleeping(g_sleep_lock);
    g_wake.wait_for(sleeping, std::chrono::microseconds(static_cast<std::int64_t>(sleep_s * 1e6)),
                    [] { return g_quit.load(std::memory_order_acquire); });
  }
}

bool start_core(std::thread& thread) {
  if constexpr (!CORE_THREAD) {
    if (g_device != nullptr && g_device->thread_start != nullptr) g_device->thread_start();
    g_steps = Steps{};
    g_steps.last_wake_ns = now_ns();
    g_stepping = true;
    return true;
  }
  try {
    thread = std::thread(core_thread);
  } catch (...) {
    return false;
  }
  return true;
}

void stop_core_steps() { g_stepping = false; }

double core_step() { return g_stepping ? std::max(core_pass(g_steps), 0.0) : 0.0; }

}  // namespace platform::player
