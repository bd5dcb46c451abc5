// platform/player/stream: the stream the outputs render and the clocks of
// what is heard. An output (device.h) takes the stream's next frames with
// mix_stream, rendered AHEAD_FRAMES beyond what it has taken so that the marks
// the position calls look for exist already, and says with stream_heard
// which frame the listener hears when; heard_frame turns the clock in charge
// (the device's, or the silent clock's) into the frame heard now.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "core_state.h"  // private: beside this file

namespace platform::player {

namespace {

// The stream's frames g_handed .. g_mixed, rendered and not yet handed out,
// at fifo[frame % FIFO_FRAMES]. Guarded by g_render.
std::int16_t g_fifo[2 * FIFO_FRAMES];

}  // namespace

const auto g_epoch = std::chrono::steady_clock::now();

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - g_epoch).count();
}

void write_clock(Clock& c, std::uint64_t frame, double at_s) {
  const std::uint32_t count = write_begin(c.seq);
  c.frame.store(frame, std::memory_order_relaxed);
  c.at_s.store(at_s, std::memory_order_relaxed);
  c.set.store(true, std::memory_order_relaxed);
  write_end(c.seq, count);
}

// False when the clock was never set.
bool read_clock(const Clock& c, std::uint64_t& frame, double& at_s) {
  for (;;) {
    const std::uint32_t before = read_begin(c.seq);
    if (before & 1u) continue;
    frame = c.frame.load(std::memory_order_relaxed);
    at_s = c.at_s.load(std::memory_order_relaxed);
    const bool set = c.set.load(std::memory_order_relaxed);
    if (read_held(c.seq, before)) return set;
  }
}

void clear_clock(Clock& c) {
  write_clock(c, 0, 0);
  c.set.store(false, std::memory_order_release);
}

// The frame of the stream the listener hears at steady time now, as the
// clock in charge has it; never past what is rendered, never back.
// The one place where an output's latency enters the position.
std::uint64_t heard_frame(double now) {
  const Clock& clock = g_route.load(std::memory_order_acquire) == Route::device ? g_stream_clock : g_silent_clock;
  std::uint64_t frame = 0;
  double at_s = 0;
  double heard = 0;
  if (read_clock(clock, frame, at_s)) heard = static_cast<double>(frame) + (now - at_s) * g_rate;
  const double mixed = static_cast<double>(g_mixed.load(std::memory_order_acquire));
  const auto h = static_cast<std::uint64_t>(std::clamp(heard, 0.0, mixed));
  std::uint64_t seen = g_heard.load(std::memory_order_relaxed);
  while (h > seen && !g_heard.compare_exchange_weak(seen, h, std::memory_order_relaxed)) {}
  return std::max(h, seen);
}

// Renders the stream's next frames; the render lock is held.
void render_locked(std::int16_t* out, std::size_t frames) {
  const std::uint64_t first = g_mixed.load(std::memory_order_relaxed);
  if (g_playing != nullptr) {
    render_song(g_playing, g_rate, out, frames, first, true);
  } else {
    std::fill(out, out + 2 * frames, std::int16_t{0});
  }
  g_mixed.store(first + frames, std::memory_order_release);
}

double now_s() { return static_cast<double>(now_ns()) * 1e-9; }

std::uint64_t mix_stream(std::int16_t* out, std::size_t frames, bool wait, bool* played) {
  if (played != nullptr) *played = false;
  std::unique_lock<std::mutex> lock(g_render, std::defer_lock);
  if (wait) {
    lock.lock();
  } else if (!lock.try_lock()) {
    // Silence in place of frames rendered ahead: they are skipped.
    std::fill(out, out + 2 * frames, std::int16_t{0});
    return g_handed.fetch_add(frames, std::memory_order_acq_rel);
  }
  if (g_route.load(std::memory_order_relaxed) != Route::device || frames > FIFO_FRAMES - AHEAD_FRAMES) {
    std::fill(out, out + 2 * frames, std::int16_t{0});
    return g_handed.load(std::memory_order_relaxed);
  }
  const std::uint64_t first = g_handed.load(std::memory_order_relaxed);
  if (g_mixed.load(std::memory_order_relaxed) < first) g_mixed.store(first, std::memory_order_relaxed);
  // Render on, chunk by chunk, until AHEAD_FRAMES lie beyond these frames.
  while (g_mixed.load(std::memory_order_relaxed) < first + frames + AHEAD_FRAMES) {
    const std::uint64_t at = g_mixed.load(std::memory_order_relaxed) % FIFO_FRAMES;
    render_locked(g_fifo + 2 * at, std::min<std::size_t>(CHUNK_FRAMES, FIFO_FRAMES - at));
  }
  for (std::size_t k = 0; k < frames; ++k) {
    const std::size_t at = (first + k) % FIFO_FRAMES;
    out[2 * k] = g_fifo[2 * at];
    out[2 * k + 1] = g_fifo[2 * at + 1];
  }
  if (played != nullptr) *played = g_playing != nullptr;
  g_handed.store(first + frames, std::memory_order_release);
  return first;
}

void stream_heard(std::uint64_t frame, double at_s) {
  std::uint64_t last = 0;
  double last_s = 0;
  if (!read_clock(g_stream_clock, last, last_s) || frame != last) g_progress_ns.store(now_ns(), std::memory_order_release);
  write_clock(g_stream_clock, frame, at_s);
}

void stream_failed() { g_failed.store(true, std::memory_order_release); }

void stream_alive() {
  Route stalled = Route::stalled;
  g_route.compare_exchange_strong(stalled, Route::returning, std::memory_order_acq_rel);
}

}  // namespace platform::player
