// platform/win32: the tick count, the pause and the way out of the process.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/process.h"
#include "platform/ticks.h"
#include "platform/win32/win32.h"

namespace platform {

std::uint32_t tick_ms() { return GetTickCount(); }

void sleep_ms(std::uint32_t ms) { Sleep(ms); }

// The sound stops and the console is given back before the process ends.
// When QUORVANEL_EXIT_MARKER names a file, "exit CODE" is written to it: the
// Windows smoke test's proof that the program itself reached its end (wine's
// own exit status cannot tell).
void process_exit(int code) {
  win32::sound_shutdown();
  win32::console_restore();
  if (const char* marker = std::getenv("QUORVANEL_EXIT_MARKER"); marker != nullptr && *marker != '\0') {
    if (std::FILE* f = std::fopen(marker, "w")) {
      std::fprintf(f, "exit %d\n", code);
      std::fclose(f);
    }
  }
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace platform
