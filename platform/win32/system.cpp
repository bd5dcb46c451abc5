// platform/win32: the tick count, the pause, the way out of the process and
// the sound's stop on it.
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "platform/player/player.h"
#include "platform/process.h"
#include "platform/ticks.h"
#include "platform/win32/win32.h"

namespace platform {

// GetTickCount moves in steps of the system timer (10 to 16 ms), too coarse
// for a 24 ms frame clock. The performance counter, read as whole
// milliseconds since it started, is split into seconds and the rest before
// the multiplication so that it cannot overflow; cut to 32 bits, it wraps
// like GetTickCount.
std::uint32_t tick_ms() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return f.QuadPart > 0 ? static_cast<std::int64_t>(f.QuadPart) : std::int64_t{1000};
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const std::int64_t count = now.QuadPart;
  const std::int64_t ms = count / frequency * 1000 + count % frequency * 1000 / frequency;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

void sleep_ms(std::uint32_t ms) { Sleep(ms); }

// The sound stops and the console is given back before the process ends.
void process_exit(int code) {
  win32::sound_shutdown();
  win32::console_restore();
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace platform

namespace platform::win32 {

void sound_shutdown() { player::FSOUND_Close(); }

}  // namespace platform::win32
