// A scripted output beneath the sound core, fed from outside as waveOut is:
// the core's thread pumps it, it keeps about 0.1 s of the stream queued and
// plays it at the mix rate on the steady clock, and it stops playing (as a
// device that hangs) when a test says so. For the core's own tests on Linux
// (the waveOut output itself runs only under wine).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/player/device.h"

namespace scripted_device {

namespace player = platform::player;

constexpr std::size_t BUFFER_FRAMES = 1024;
constexpr std::uint64_t QUEUED_FRAMES = 4 * BUFFER_FRAMES;

inline std::atomic<bool> plays{true};  // false: the device hangs
inline std::atomic<int> opens{0}, stalls{0}, closes{0};
inline std::atomic<bool> fails_to_open{false};
inline double g_open_s = 0;
inline std::uint64_t g_written = 0;
inline std::uint64_t g_first = 0;
inline bool g_started = false;
inline std::int16_t g_buffer[2 * BUFFER_FRAMES];

inline const char* open(std::int32_t) {
  opens.fetch_add(1);
  if (fails_to_open.load()) return "the scripted device did not open";
  g_open_s = player::now_s();
  g_written = 0;
  g_started = false;
  return nullptr;
}

inline void pump() {
  if (!plays.load()) return;
  const double now = player::now_s();
  const auto played = std::min(static_cast<std::uint64_t>((now - g_open_s) * platform::MIX_RATE), g_written);
  while (g_written < played + QUEUED_FRAMES) {
    const std::uint64_t first = player::mix_stream(g_buffer, BUFFER_FRAMES, true);
    if (!g_started) g_first = first;
    g_started = true;
    g_written += BUFFER_FRAMES;
  }
  player::stream_heard(g_first + played, now);
}

inline void stalled() { stalls.fetch_add(1); }
inline void close() { closes.fetch_add(1); }

inline constexpr player::Device DEVICE = {&open, nullptr, &pump, &stalled, nullptr, &close};

// A fresh device that plays.
inline void reset() {
  plays = true;
  fails_to_open = false;
  opens = 0;
  stalls = 0;
  closes = 0;
}

}  // namespace scripted_device
