// platform/player/core: the sound library's nine functions, written once for
// every output (platform/sound.h states their contract). The core owns the
// stream: the frames counted from FSOUND_Init, the playing module, the marks,
// and one thread of its own, the silent clock or the stall watch
// (core_thread.cpp). The outputs render the stream and say when it is heard
// (stream.cpp); what the three files share is core_state.h.
// The position calls answer with what will be heard when the show's
// reaction to them reaches the screen (platform/presentation.h): the frame
// heard now and as many more as the show's delay lasts. So that those
// frames' marks exist, the stream is rendered AHEAD_FRAMES beyond what the
// device has taken, and the silent clock as far beyond what it has "heard".
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <libopenmpt/libopenmpt.h>

#include "core_state.h"  // private: beside this file
#include "platform/player/player.h"
#include "platform/presentation.h"

namespace platform::player {

std::int32_t g_rate = MIX_RATE;
const Device* g_device = nullptr;
std::mutex g_render;
Song* g_playing = nullptr;
std::atomic<const Song*> g_playing_song{nullptr};
std::atomic<Route> g_route{Route::silent};
std::atomic<bool> g_quit{false};
std::mutex g_sleep_lock;
std::condition_variable g_wake;
std::atomic<bool> g_song_started{false};
std::atomic<bool> g_failed{false};
std::atomic<int> g_returns{0};
std::atomic<std::uint64_t> g_mixed{0};
std::atomic<std::uint64_t> g_handed{0};
std::atomic<std::uint64_t> g_heard{0};
std::atomic<std::int64_t> g_progress_ns{0};
Clock g_stream_clock;
Clock g_silent_clock;

void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

namespace {

// ---- state of the program's thread -----------------------------------------------
Options g_next_options;
Options g_options;
bool g_initialised = false;
std::int32_t g_error = FMOD_ERR_NONE;
std::thread g_thread;
std::string g_notice;
PositionCalls g_calls;  // the show's position calls, for how far ahead each answers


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
  if (!start_core(g_thread)) {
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
  stop_core_steps();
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
  g_error = load_song(name, song);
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

const Options& active_options() { return g_options; }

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

