// platform/win32: the key wait's pause, the way out of the process and the
// sound's stop on it.
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "platform/player/player.h"
#include "platform/process.h"
#include "platform/ticks.h"
#include "platform/win32/win32.h"

namespace platform {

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
