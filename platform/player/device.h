// platform/player/device: the cut between the sound core (core.cpp,
// stream.cpp, core_thread.cpp) and the output beneath it. An output only
// moves samples to a device and says where
// the device is; everything else (the nine functions, their error codes,
// loading, the marks, the silent clock, the stall watch and the hand-back
// after a stall) is the core's.
//
// Outputs, one linked per build, each defining sound_device():
//   portaudio_output.cpp   Linux: PortAudio pulls buffers from its callback
//   wave_output.cpp        Windows: waveOut, fed buffers by the core's thread
// and the null output, no device at all: the core's own silent clock
// (sound_device() is then not asked).
//
// The stream counts frames from 0 at FSOUND_Init. An output renders the next
// frames with mix_stream and tells the core, with stream_heard, which frame
// the listener hears at which steady time; the core turns that into the
// position the program is told (heard_frame in stream.cpp), the one place where
// the output's latency is taken into account.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/player/module.h"
#include "platform/player/player.h"

namespace platform::player {

struct Device {
  // Opens and starts the device at rate (FSOUND_Init, the program's thread).
  // nullptr when it plays; else why not, as a phrase for the notice ("no
  // output device found"), with everything it opened released again.
  const char* (*open)(std::int32_t rate);
  // The core's thread calls it first, once (to raise its priority, say).
  void (*thread_start)();
  // The core's thread calls it every PUMP_S while the device plays: an output
  // that is fed from outside (waveOut) renders and queues buffers here and
  // reports the device's position. nullptr when the device pulls by itself.
  void (*pump)();
  // After a stall the core plays on without the device: the output stops
  // asking for samples and drops what is queued. The core's thread calls it;
  // the device stays open until close.
  void (*stalled)();
  // The device came back after a stall (it called stream_alive): the output
  // asks for samples again. The core's thread calls it. nullptr: a device
  // that is not taken back (the silent clock plays on to the end).
  void (*resumed)();
  // Stops and releases the device (FSOUND_Close); the core's thread has
  // ended, and mix_stream is no longer called.
  void (*close)();
};

// The output this build links.
const Device& sound_device();

// A build whose program has one thread only (the browser's) starts no
// thread for the core: the platform runs its steps with core_step, from the
// program's waits and the page's timers.
#if defined(__EMSCRIPTEN__)
constexpr bool CORE_THREAD = false;
#else
constexpr bool CORE_THREAD = true;
#endif
// One step of the core's thread, on a build without threads: pumps and
// watches the device, or runs the silent clock. Returns the seconds until
// the next step is due; 0 when the sound system is closed (nothing to do).
double core_step();

// How often the core's thread pumps a device that is fed from outside.
constexpr double PUMP_S = 0.005;

// Renders the next frames of the stream into out (interleaved stereo): the
// playing module, or silence when none plays; the frames count in the stream
// either way. Returns the stream frame of out[0]. The core renders ahead of
// what it hands out (AHEAD_FRAMES), so that the position calls, which answer
// for a moment up to two frame periods ahead (platform/presentation.h), find
// the marks of that moment already made. With wait false (a device's
// own callback) it never blocks: when the core holds its render lock just then
// the frames are silence. *played, when given, tells whether a module played.
std::uint64_t mix_stream(std::int16_t* out, std::size_t frames, bool wait, bool* played = nullptr);
// The device hears stream frame `frame` at steady time at_s (player.h's now_s):
// its position, and the sign that it is alive. Any thread; one at a time.
void stream_heard(std::uint64_t frame, double at_s);
// The device has failed for good (a buffer it would not take): the stall
// watch hands back at its next look rather than after STALL_S.
void stream_failed();
// After a stall, the device asks for samples again (its callback runs):
// the core's thread takes it back (Device::resumed) where the silent clock
// stands. Any thread, never blocks.
void stream_alive();
// The options FSOUND_Init took (player.h's set_options).
const Options& active_options();

}  // namespace platform::player
