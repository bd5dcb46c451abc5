// platform/player: the built-in sound library. It stands for "fmod.dll": the
// nine functions of platform/sound.h, reached through library_load and
// library_symbol (player_library.cpp), decode modules with libopenmpt and play
// them through PortAudio at 44100 Hz, stereo, 16 bit.
//
// Only the renderer touches a playing module: the PortAudio callback, or the
// player's clock thread when there is no sound output (the silent clock). Before
// every chunk of at most CHUNK_FRAMES frames the renderer records a mark (the
// time at which that chunk will be heard, order, row, channel levels); the
// position calls answer from the newest mark whose time has come, so they
// report what is audible now and never wait for the renderer.
//
// Times are seconds on the steady clock (std::chrono::steady_clock). The
// stream's own view of when a buffer reaches the loudspeaker (its DAC time
// minus its current time) is added to the steady time of the callback.
//
// The loaded modules, the chunks, the ring of marks and the export table are
// shared with the Windows player (module.h, which also holds MIX_RATE,
// CHUNK_FRAMES, MARKS, VU_CHANNELS, MAX_FILE_BYTES and prepare_module).
//
// Everything here is called from one thread, the program's; the options and
// figures below are for tests, tools and benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/player/module.h"
#include "platform/sound.h"

struct openmpt_module;

namespace platform::player {

constexpr std::size_t FRAMES_PER_BUFFER = 1024;  // PortAudio's callback size
// How long FSOUND_Init waits for the first callback, and how long a stream may
// stay quiet during playback before the silent clock takes over.
constexpr double CALLBACK_TIMEOUT_S = 0.5;

// ---- the sound library's functions ------------------------------------------
// FSOUND_Init opens the output. It fails only when called twice (code 1) or with
// a mix rate outside 8000..192000 (code 14); without a usable device it still
// succeeds and plays on the silent clock, saying so in one line on stderr.
std::int8_t FSOUND_Init(std::int32_t mixrate, std::int32_t maxsoftwarechannels, std::uint32_t flags);
// Stops output and the clock thread and releases every module still loaded
// (their handles become stale: the calls below then fail or report 0). Safe
// when not initialised and when called twice. Never blocks on a stream that
// stopped calling back: the stream is aborted.
void FSOUND_Close();
// The code of the latest failure (platform/sound.h), 0 when none.
std::int32_t FSOUND_GetError();
// Reads and decodes the file. nullptr on failure with the code: 2 before
// FSOUND_Init, 9 file not found, 10 not a module, 11 damaged module or read
// error (also a directory or any other file that is not a regular file),
// 12 no memory or larger than MAX_FILE_BYTES, 14 a null name.
FMUSIC_MODULE* FMUSIC_LoadSong(const char* name);
// Starts the module from its beginning; it repeats as the module says (from
// its restart position, the start for most modules) forever. Another module
// that played stops. False with code 14 for a handle that is not loaded (null,
// freed, or released by FSOUND_Close).
std::int8_t FMUSIC_PlaySong(FMUSIC_MODULE* mod);
// Stops the module if it plays and releases it. False with code 14 for null or
// a handle that is not (or no longer) loaded, so freeing twice is harmless.
std::int8_t FMUSIC_FreeSong(FMUSIC_MODULE* mod);
// Position of the module audible now: 0 before the first chunk is heard and for
// a module that does not play (or null). Cheap, never blocks.
std::int32_t FMUSIC_GetOrder(FMUSIC_MODULE* mod);
std::int32_t FMUSIC_GetRow(FMUSIC_MODULE* mod);
// The channel's level (0..1) audible now in the playing module; 0 when
// nothing plays or the channel does not exist.
float FSOUND_GetCurrentVU(std::int32_t channel);

// ---- for tests and tools ----------------------------------------------------
// Taken by the next FSOUND_Init.
struct Options {
  bool force_silent = false;          // use no device: the silent clock
  const char* device_name = nullptr;  // the PortAudio output whose name is this; default device when null
  bool ignore_callbacks = false;      // the stream's callbacks do nothing, as a stream that never calls back
};
void set_options(const Options& options);

enum class Output { closed, stream, silent };
Output output();
// The line on stderr that says the music plays without sound ("" if none
// yet), or, once a stalled stream has come back, the line that says so.
const char* silent_notice();
// How often a stream that stalled came back and took over from the silent
// clock.
int stream_returns();

// libopenmpt's module behind a handle (nullptr if not loaded); only for
// renders of modules that do not play.
openmpt_module* module_of(FMUSIC_MODULE* mod);

// What the renderer recorded before one chunk.
struct Mark {
  double time_s;     // steady-clock seconds when the chunk is heard
  double mixed_s;    // steady-clock seconds when it was rendered
  std::int32_t order;
  std::int32_t row;
};
// Copies the marks of the playing module, oldest first, at most max of them
// (the newest ones); returns how many. For tests; may race with the renderer,
// torn entries are skipped.
std::size_t copy_marks(Mark* out, std::size_t max);
double steady_now_s();

// Figures of the running stream, for benchmarks and reports.
struct Figures {
  double reported_latency_s = 0;  // PortAudio's output latency of the stream
  double lead_min_s = 0;          // audible minus mixed time, over all callbacks
  double lead_max_s = 0;
  double lead_mean_s = 0;
  std::uint64_t callbacks = 0;
  std::uint64_t frames_rendered = 0;
};
Figures figures();

// Renders frames of a loaded module that is not playing, in the renderer's
// chunks (marks included), into interleaved stereo; returns the frames
// written. For benchmarks and tests.
std::size_t render(FMUSIC_MODULE* mod, std::int16_t* interleaved, std::size_t frames);

}  // namespace platform::player
