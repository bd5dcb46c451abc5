// platform/player: the built-in sound library. It stands for "fmod.dll": the
// nine functions of platform/sound.h (whose contract they keep), reached
// through library_load and library_symbol (player_library.cpp), decode
// modules with libopenmpt and play them at MIX_RATE (44100 Hz), stereo, 16 bit.
//
// One sound core (core.cpp, with stream.cpp and core_thread.cpp) implements
// the nine functions for every build; beneath it one output moves the samples
// (device.h): PortAudio on Linux (portaudio_output.cpp), waveOut on Windows
// (wave_output.cpp), or the null output, the core's silent clock, when there
// is no device.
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

// ---- the sound library's functions ------------------------------------------
// As platform/sound.h documents them.
std::int8_t FSOUND_Init(std::int32_t mixrate, std::int32_t maxsoftwarechannels, std::uint32_t flags);
void FSOUND_Close();
std::int32_t FSOUND_GetError();
FMUSIC_MODULE* FMUSIC_LoadSong(const char* name);
std::int8_t FMUSIC_PlaySong(FMUSIC_MODULE* mod);
std::int8_t FMUSIC_FreeSong(FMUSIC_MODULE* mod);
std::int32_t FMUSIC_GetOrder(FMUSIC_MODULE* mod);
std::int32_t FMUSIC_GetRow(FMUSIC_MODULE* mod);
float FSOUND_GetCurrentVU(std::int32_t channel);

// ---- for tests and tools ----------------------------------------------------
struct Device;  // an output beneath the core (device.h)

// Taken by the next FSOUND_Init.
struct Options {
  bool force_silent = false;          // the null output: no device, the silent clock
  const Device* device = nullptr;     // this output instead of the build's own
  const char* device_name = nullptr;  // PortAudio: the output whose name is this; default device when null
  bool ignore_callbacks = false;      // PortAudio: the callbacks do nothing, as a stream that never calls back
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
  std::uint64_t frame;  // the chunk's first frame in the stream (0 at FSOUND_Init)
  std::int32_t order;
  std::int32_t row;
};
// Copies the marks of the playing module, oldest first, at most max of them
// (the newest ones); returns how many. For tests; may race with the renderer,
// torn entries are skipped.
std::size_t copy_marks(Mark* out, std::size_t max);
// The stream frame the listener hears now (0 when closed): what the position
// calls answer from.
std::uint64_t heard_now();
// Seconds on the steady clock, from a fixed start: the clock of the core, of
// an output's stream_heard (device.h) and of the tests' timings.
double now_s();

// Figures of the running PortAudio stream (Linux), for benchmarks and reports.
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
