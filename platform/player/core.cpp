// platform/player/core: the sound library's nine functions, written once for
// every output (platform/sound.h states their contract). The core owns the
// stream: the frames counted from FSOUND_Init, the playing module, the marks,
// and one thread of its own that is either
//   - the silent clock: with no device (the null output) or after a stall, it
//     renders each chunk when the steady clock reaches it and discards it, so
//     the position moves at the music's own pace without sound; or
//   - the stall watch: while a device plays, it pumps an output that is fed
//     from outside and hands the stream to the silent clock when the device
//     has heard nothing new for STALL_S; when the device calls back again it
//     takes it back where the silent clock stands.
// The position calls answer with what will be heard when the show's
// reaction to them reaches the screen (platform/presentation.h): the frame
// heard now and as many more as the show's delay lasts. So that those
// frames' marks exist, the stream is rendered AHEAD_FRAMES beyond what the
// device has taken, and the silent clock as far beyond what it has "heard".
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <libopenmpt/libopenmpt.h>

#include "platform/player/device.h"
#include "platform/player/player.h"
#include "platform/player/seqlock.h"
#include "platform/presentation.h"

namespace platform::player {

namespace {

// Where the stream goes; one state for the program's thread, the core's and
// the device's. The device is fed in `device` alone; the others are the
// silent clock's.
enum class Route : int {
  device,     // the device plays the stream (from FSOUND_Init on, if one opened)
  silent,     // no device this session: the silent clock from the start
  stalled,    // the device stopped; the silent clock carries on
  returning,  // stalled, and the device called back: the core's thread takes it back
};

// A device quiet for this long while a module plays is given up.
constexpr double STALL_S = 0.5;
// The silent clock renders this far ahead of what is heard, the stream this
// far beyond what the device took: more than any position call answers for
// (two frame periods, 2117 frames) and a chunk.
constexpr std::uint64_t SILENT_LEAD_FRAMES = 16 * CHUNK_FRAMES;
constexpr std::size_t AHEAD_FRAMES = 16 * CHUNK_FRAMES;
// Room for what is rendered ahead and the largest buffer a device asks for.
constexpr std::size_t FIFO_FRAMES = 4 * AHEAD_FRAMES;
// A wake-up later than this after the last means the process was stopped.
constexpr std::int64_t STOPPED_NS = 200'000'000;
constexpr const char* STALL_NOTICE = "Sound: the output device stopped; the music plays on without sound.";
constexpr const char* RETURN_NOTICE = "Sound: the output device is back; the music plays on it again.";

// ---- state of the program's thread -----------------------------------------------
Options g_next_options;
Options g_options;
bool g_initialised = false;
std::int32_t g_error = FMOD_ERR_NONE;
std::int32_t g_rate = MIX_RATE;
const Device* g_device = nullptr;  // nullptr: the null output
std::thread g_thread;
std::string g_notice;
PositionCalls g_calls;  // the show's position calls, for how far ahead each answers

// ---- shared with the core's thread and the device --------------------------------
std::mutex g_render;                              // held while a module is rendered or handed over
Song* g_playing = nullptr;                        // guarded by g_render
std::atomic<const Song*> g_playing_song{nullptr};  // the same, for the position calls
std::atomic<Route> g_route{Route::silent};
std::atomic<bool> g_quit{false};
// The core's thread sleeps on this between its steps, so that FSOUND_Close
// (the show's end) need not wait out a sleep before the thread ends.
std::mutex g_sleep_lock;
std::condition_variable g_wake;
std::atomic<bool> g_song_started{false};  // a module plays: the stall watch counts
std::atomic<bool> g_failed{false};        // the device gave up for good
std::atomic<int> g_returns{0};            // how often the device was taken back
std::atomic<std::uint64_t> g_mixed{0};    // frames of the stream rendered so far
std::atomic<std::uint64_t> g_handed{0};   // of them, handed to the device
std::atomic<std::uint64_t> g_heard{0};    // the furthest frame reported heard
std::atomic<std::int64_t> g_progress_ns{0};  // when the device last heard a new frame

std::int16_t g_scratch[2 * CHUNK_FRAMES];  // the silent clock's discarded samples
// The stream's frames g_handed .. g_mixed, rendered and not yet handed out,
// at fifo[frame % FIFO_FRAMES]. Guarded by g_render.
std::int16_t g_fifo[2 * FIFO_FRAMES];

// Which stream frame is heard at which steady time, read without blocking
// (seqlock.h); one writer at a time.
struct Clock {
  Sequence seq{0};
  std::atomic<std::uint64_t> frame{0};
  std::atomic<double> at_s{0};
  std::atomic<bool> set{false};
};
Clock g_stream_clock;  // written by the device
Clock g_silent_clock;  // written by the core's thread (and FSOUND_Init before it runs)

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

// The mark heard ahead_s after now when it is the playing module's (mod's,
// unless null): what is heard now and the frames played meanwhile, as far as
// they are rendered.
bool heard_mark(FMUSIC_MODULE* mod, double ahead_s, MarkCopy& out, std::int32_t vu_channel = 0, float* vu = nullptr) {
  const Song* playing = g_playing_song.load(std::memory_order_acquire);
  if (playing == nullptr || (mod != nullptr && reinterpret_cast<const Song*>(mod) != playing)) return false;
  const std::uint64_t ahead = static_cast<std::uint64_t>(std::lround(ahead_s * g_rate));
  const std::uint64_t frame = std::min(heard_frame(now_s()) + ahead, g_mixed.load(std::memory_order_acquire));
  return audible_mark(frame, out, vu_channel, vu) && out.song == playing;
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

void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// ---- the core's thread -----------------------------------------------------------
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

void core_thread() {
  if (g_device != nullptr && g_device->thread_start != nullptr) g_device->thread_start();
  // A wake-up far later than asked means the whole process was stopped (job
  // control, a suspended machine): the device was stopped with it, so the
  // quiet is counted from the wake-up, not from its last frame.
  std::int64_t last_wake_ns = now_ns();
  std::int64_t quiet_from_ns = 0;
  while (!g_quit.load(std::memory_order_acquire)) {
    const std::int64_t wake_ns = now_ns();
    if (wake_ns - last_wake_ns > STOPPED_NS) {
      quiet_from_ns = wake_ns;
      if (g_route.load(std::memory_order_acquire) != Route::device)
        silent_clock_stopped(static_cast<double>(wake_ns - last_wake_ns) * 1e-9);
    }
    last_wake_ns = wake_ns;
    double sleep_s = 0;
    const Route route = g_route.load(std::memory_order_acquire);
    if (route == Route::device) {
      if (g_device->pump != nullptr) g_device->pump();
      const std::int64_t since = std::max(g_progress_ns.load(std::memory_order_acquire), quiet_from_ns);
      const bool quiet = static_cast<double>(now_ns() - since) * 1e-9 > STALL_S;
      if (g_song_started.load(std::memory_order_acquire) && (quiet || g_failed.load(std::memory_order_acquire))) {
        hand_back();
        continue;
      }
      sleep_s = g_device->pump != nullptr ? PUMP_S : 0.020;
    } else {
      if (route == Route::returning && g_device != nullptr && g_device->resumed != nullptr) {
        take_back();
        continue;
      }
      sleep_s = std::clamp(silent_step(), 0.0005, 0.010);
    }
    std::unique_lock<std::mutex> sleeping(g_sleep_lock);
    g_wake.wait_for(sleeping, std::chrono::microseconds(static_cast<std::int64_t>(sleep_s * 1e6)),
                    [] { return g_quit.load(std::memory_order_acquire); });
  }
}

// Resets what a session of the sound system counts.
void reset_stream() {
  g_mixed.store(0);
  g_handed.store(0);
  g_returns.store(0);
  g_calls = PositionCalls{};
  g_heard.store(0);
  g_song_started.store(false);
  g_failed.store(false);
  g_progress_ns.store(now_ns());
  clear_clock(g_stream_clock);
  write_clock(g_silent_clock, 0, now_s());
  forget_marks();
}

}  // namespace

// ---- for the outputs -----------------------------------------------------------------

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

const Options& active_options() { return g_options; }

// ---- the sound library's functions --------------------------------------------------

std::int8_t FSOUND_Init(std::int32_t mixrate, std::int32_t, std::uint32_t) {
  if (g_initialised) {
    g_error = FMOD_ERR_BUSY;
    return 0;
  }
  if (mixrate < 8000 || mixrate > 192000) {
    g_error = FMOD_ERR_INVALID_PARAM;
    return 0;
  }
  g_options = g_next_options;
  g_rate = mixrate;
  g_notice.clear();
  reset_stream();
  g_device = g_options.force_silent ? nullptr : g_options.device != nullptr ? g_options.device : &sound_device();
  // The device's first callbacks may come before open returns: they render.
  g_route.store(g_device != nullptr ? Route::device : Route::silent, std::memory_order_release);
  const char* why = g_device != nullptr ? g_device->open(mixrate) : nullptr;
  if (g_device == nullptr || why != nullptr) {
    g_route.store(Route::silent, std::memory_order_release);
    if (why != nullptr) {
      g_notice = std::string("Sound: ") + why + "; the music plays without sound.";
      g_device = nullptr;
      reset_stream();  // what the device's callbacks counted before it failed
    }
  }
  g_quit.store(false);
  try {
    g_thread = std::thread(core_thread);
  } catch (...) {
    if (g_device != nullptr) g_device->close();
    g_device = nullptr;
    g_notice.clear();
    g_error = FMOD_ERR_MEMORY;
    return 0;
  }
  if (!g_notice.empty()) say(g_notice);
  // A program that ends without FSOUND_Close (an exit on some other way out)
  // must not leave the core's thread and the device running into the
  // teardown of the state here and in the output: registered now, after
  // every static object is made, this runs before any is destroyed.
  static const bool closes_at_exit = std::atexit(&FSOUND_Close) == 0;
  (void)closes_at_exit;
  g_initialised = true;
  g_error = FMOD_ERR_NONE;
  return 1;
}

void FSOUND_Close() {
  if (!g_initialised) return;
  {
    std::lock_guard<std::mutex> sleeping(g_sleep_lock);
    g_quit.store(true, std::memory_order_release);
  }
  g_wake.notify_all();
  if (g_thread.joinable()) g_thread.join();
  {
    std::lock_guard<std::mutex> lock(g_render);
    g_playing = nullptr;
    g_playing_song.store(nullptr, std::memory_order_release);
    // The device's last callbacks get silence; a stall is kept, for
    // silent_notice, until the next FSOUND_Init.
    Route device = Route::device;
    g_route.compare_exchange_strong(device, Route::silent, std::memory_order_acq_rel);
  }
  g_song_started.store(false);
  forget_marks();
  if (g_device != nullptr) g_device->close();
  g_device = nullptr;
  // The modules go with the sound system; their handles are stale from now on.
  free_all_songs();
  g_initialised = false;
}

std::int32_t FSOUND_GetError() { return g_error; }

FMUSIC_MODULE* FMUSIC_LoadSong(const char* name) {
  if (!g_initialised) {
    g_error = FMOD_ERR_UNINITIALIZED;
    return nullptr;
  }
  Song* song = nullptr;
  g_error = load_song(name, &read_module_file, song);
  return reinterpret_cast<FMUSIC_MODULE*>(song);
}

// The checks of the calls that take a module: the sound system first, then
// the handle. nullptr with the error code set when either fails.
static Song* song_to_use(FMUSIC_MODULE* mod) {
  if (!g_initialised) {
    g_error = FMOD_ERR_UNINITIALIZED;
    return nullptr;
  }
  Song* song = loaded_song(mod);
  if (song == nullptr) g_error = FMOD_ERR_INVALID_PARAM;
  return song;
}

std::int8_t FMUSIC_PlaySong(FMUSIC_MODULE* mod) {
  Song* song = song_to_use(mod);
  if (song == nullptr) return 0;
  {
    std::lock_guard<std::mutex> lock(g_render);
    if (g_playing != song) {
      openmpt_module_set_position_order_row(song->mod, 0, 0);
      forget_marks();
      g_playing = song;
      g_playing_song.store(song, std::memory_order_release);
    }
  }
  g_progress_ns.store(now_ns(), std::memory_order_release);
  g_song_started.store(true, std::memory_order_release);
  g_error = FMOD_ERR_NONE;
  return 1;
}

std::int8_t FMUSIC_FreeSong(FMUSIC_MODULE* mod) {
  Song* song = song_to_use(mod);
  if (song == nullptr) return 0;
  {
    std::lock_guard<std::mutex> lock(g_render);
    if (g_playing == song) {
      g_playing = nullptr;
      g_playing_song.store(nullptr, std::memory_order_release);
      g_song_started.store(false, std::memory_order_release);
    }
    // The ring holds marks of the playing song, or of render(); a song loaded
    // later at the same address must not inherit them.
    if (g_playing == nullptr) forget_marks();
  }
  free_song(song);
  g_error = FMOD_ERR_NONE;
  return 1;
}

// What will be heard when the show's reaction to the answer reaches the
// screen (platform/presentation.h).
std::int32_t FMUSIC_GetOrder(FMUSIC_MODULE* mod) {
  MarkCopy m{};
  const double ahead = answer_ahead_s(g_calls, PositionCall::order, now_s());
  return mod != nullptr && heard_mark(mod, ahead, m) ? m.order : 0;
}

std::int32_t FMUSIC_GetRow(FMUSIC_MODULE* mod) {
  MarkCopy m{};
  const double ahead = answer_ahead_s(g_calls, PositionCall::row, now_s());
  return mod != nullptr && heard_mark(mod, ahead, m) ? m.row : 0;
}

float FSOUND_GetCurrentVU(std::int32_t channel) {
  if (channel < 0 || channel >= VU_CHANNELS) return 0.0f;
  MarkCopy m{};
  float level = 0.0f;
  if (!heard_mark(nullptr, level_ahead_s(g_calls, now_s()), m, channel, &level) || channel >= m.channels) return 0.0f;
  return level;
}

// ---- for tests and tools --------------------------------------------------------------

void set_options(const Options& options) { g_next_options = options; }

Output output() {
  if (!g_initialised) return Output::closed;
  return g_route.load(std::memory_order_acquire) == Route::device ? Output::stream : Output::silent;
}

const char* silent_notice() {
  const Route route = g_route.load(std::memory_order_acquire);
  if (route == Route::stalled || route == Route::returning) return STALL_NOTICE;
  if (g_returns.load(std::memory_order_acquire) > 0) return RETURN_NOTICE;
  return g_notice.c_str();
}

int stream_returns() { return g_returns.load(std::memory_order_acquire); }

openmpt_module* module_of(FMUSIC_MODULE* mod) {
  const Song* song = loaded_song(mod);
  return song != nullptr ? song->mod : nullptr;
}

std::size_t copy_marks(Mark* out, std::size_t max) {
  const std::uint64_t written = marks_written();
  const std::uint64_t oldest = marks_oldest(written);
  const std::uint64_t from = std::max(oldest, written > max ? written - max : 0);
  std::size_t n = 0;
  for (std::uint64_t i = from; i < written; ++i) {
    MarkCopy m{};
    if (!read_mark(i, m, 0, nullptr)) continue;
    if (marks_written() > i + MARKS - 1) continue;  // its slot holds a newer mark by now
    out[n++] = Mark{m.frame, m.order, m.row};
  }
  return n;
}

std::uint64_t heard_now() { return g_initialised ? heard_frame(now_s()) : 0; }

std::size_t render(FMUSIC_MODULE* mod, std::int16_t* interleaved, std::size_t frames) {
  Song* song = loaded_song(mod);
  if (song == nullptr) return 0;
  std::lock_guard<std::mutex> lock(g_render);
  if (g_playing == song) return 0;
  // Marks only while nothing plays, so a playing module's position stays its own.
  render_song(song, g_rate, interleaved, frames, 0, g_playing == nullptr);
  return frames;
}

}  // namespace platform::player

