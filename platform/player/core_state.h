// platform/player/core_state: what the sound core's three files share, and
// no one else (included as "core_state.h" from beside it):
//   core.cpp         the nine functions, the session of the sound system;
//   stream.cpp       the stream the outputs render (device.h) and the clocks
//                    that say which of its frames is heard when;
//   core_thread.cpp  the core's own thread: the silent clock and the stall
//                    watch.
// See core.cpp for the whole.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/player/device.h"
#include "platform/player/module.h"
#include "platform/player/seqlock.h"

namespace platform::player {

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
// Ten of this thread's longest sleeps (20 ms), so a thread a loaded machine
// holds back is not taken for a stopped process; and well under STALL_S, so
// a stop long enough to pass for a stalled device is seen as a stop first.
// The tick count tells a stop no handler saw by a gap of 100 ms since the
// show last read it (UNANNOUNCED_STOP_NS, platform/posix/stop_clock.h: four
// frame periods, the show's own thread reading every frame); a stop longer
// than both is taken out of both clocks.
constexpr std::int64_t STOPPED_NS = 200'000'000;
// While a device pulls the stream by itself (PortAudio's callback renders),
// the core's thread only watches for a stall: a look every WATCH_S finds one
// within a twentieth of STALL_S past it, costs nothing to speak of, and stays
// far below STOPPED_NS, so an ordinary wake-up is never taken for a stop.
constexpr double WATCH_S = 0.020;
constexpr const char* STALL_NOTICE = "Sound: the output device stopped; the music plays on without sound.";
constexpr const char* RETURN_NOTICE = "Sound: the output device is back; the music plays on it again.";

// ---- the session (set by the program's thread) ------------------------------------
extern std::int32_t g_rate;
extern const Device* g_device;  // nullptr: the null output

// ---- shared with the core's thread and the device --------------------------------
extern std::mutex g_render;                  // held while a module is rendered or handed over
extern Song* g_playing;                      // guarded by g_render
extern std::atomic<const Song*> g_playing_song;  // the same, for the position calls
extern std::atomic<Route> g_route;
extern std::atomic<bool> g_quit;
// The core's thread sleeps on this between its steps, so that FSOUND_Close
// (the show's end) need not wait out a sleep before the thread ends.
extern std::mutex g_sleep_lock;
extern std::condition_variable g_wake;
extern std::atomic<bool> g_song_started;  // a module plays: the stall watch counts
extern std::atomic<bool> g_failed;        // the device gave up for good
extern std::atomic<int> g_returns;        // how often the device was taken back
extern std::atomic<std::uint64_t> g_mixed;   // frames of the stream rendered so far
extern std::atomic<std::uint64_t> g_handed;  // of them, handed to the device
extern std::atomic<std::uint64_t> g_heard;   // the furthest frame reported heard
extern std::atomic<std::int64_t> g_progress_ns;  // when the device last heard a new frame

// Which stream frame is heard at which steady time, read without blocking
// (seqlock.h); one writer at a time.
struct Clock {
  Sequence seq{0};
  std::atomic<std::uint64_t> frame{0};
  std::atomic<double> at_s{0};
  std::atomic<bool> set{false};
};
extern Clock g_stream_clock;  // written by the device
extern Clock g_silent_clock;  // written by the core's thread (and FSOUND_Init before it runs)

// ---- stream.cpp ----------------------------------------------------------------------
// Nanoseconds on now_s's clock.
std::int64_t now_ns();
void write_clock(Clock& c, std::uint64_t frame, double at_s);
// False when the clock was never set.
bool read_clock(const Clock& c, std::uint64_t& frame, double& at_s);
void clear_clock(Clock& c);
// The frame of the stream the listener hears at steady time now, as the
// clock in charge has it; never past what is rendered, never back.
// The one place where an output's latency enters the position.
std::uint64_t heard_frame(double now);
// Renders the stream's next frames; the render lock is held.
void render_locked(std::int16_t* out, std::size_t frames);

// ---- core_thread.cpp -------------------------------------------------------------------
// The thread FSOUND_Init starts and FSOUND_Close ends (g_quit, g_wake).
void core_thread();
// Starts it into thread; on a build without threads (CORE_THREAD false)
// readies core_step instead. False when the thread cannot be started.
bool start_core(std::thread& thread);
// FSOUND_Close: core_step has nothing more to do.
void stop_core_steps();

// ---- core.cpp ------------------------------------------------------------------------
// One line on standard error, at once.
void say(const std::string& line);

}  // namespace platform::player
