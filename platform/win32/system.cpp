// platform/win32: the tick count, the pause and the way out of the process.
#include <windows.h>

#include <cstdio>

#include "platform/process.h"
#include "platform/ticks.h"
#include "platform/win32/win32.h"

namespace platform {

std::uint32_t tick_ms() { return GetTickCount(); }

void sleep_ms(std::uint32_t ms) { Sleep(ms); }

// The sound stops and the console is given back before the process ends.
void process_exit(int code) {
  win32::sound_shutdown();
  win32::console_restore();
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace platform
