// platform/win32/messages: standard error held while the program runs, and
// written on the console once the console is given back.
//
// The sound library says what it could not do (no output device, say) on
// standard error. On the console that would be cleared away with the intro
// or written into the picture, and gone when the show ends. Where standard
// error is the program's console, it goes to a temporary file instead, which
// Windows deletes when the program ends, and is written out at the
// give-back, after the show's screen is left.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/win32/win32.h"

namespace platform::win32 {

namespace {

HANDLE g_console = INVALID_HANDLE_VALUE;  // where the held text goes at the end
HANDLE g_file = INVALID_HANDLE_VALUE;     // where standard error goes meanwhile
HANDLE g_std_error = INVALID_HANDLE_VALUE;
int g_saved_fd = -1;  // the C runtime's standard error, kept
bool g_holding = false;

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
}

HANDLE temporary_file() {
  char folder[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof folder, folder);
  if (n == 0 || n > sizeof folder || GetTempFileNameA(folder, "qvn", 0, name) == 0) return INVALID_HANDLE_VALUE;
  return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

}  // namespace

void hold_messages(void* console) {
  g_std_error = GetStdHandle(STD_ERROR_HANDLE);
  if (g_holding || !is_console(g_std_error) || console == nullptr) return;
  g_file = temporary_file();
  if (g_file == INVALID_HANDLE_VALUE) return;
  std::fflush(stderr);
  g_saved_fd = _dup(_fileno(stderr));
  HANDLE for_fd = INVALID_HANDLE_VALUE;
  // The runtime's descriptor closes its own handle: it gets a copy.
  DuplicateHandle(GetCurrentProcess(), g_file, GetCurrentProcess(), &for_fd, 0, FALSE, DUPLICATE_SAME_ACCESS);
  const int fd = for_fd != INVALID_HANDLE_VALUE ? _open_osfhandle(reinterpret_cast<intptr_t>(for_fd), _O_TEXT) : -1;
  if (g_saved_fd < 0 || fd < 0 || _dup2(fd, _fileno(stderr)) != 0) {
    if (fd >= 0) _close(fd);
    if (g_saved_fd >= 0) _close(g_saved_fd);
    g_saved_fd = -1;
    CloseHandle(g_file);
    g_file = INVALID_HANDLE_VALUE;
    return;
  }
  _close(fd);
  SetStdHandle(STD_ERROR_HANDLE, g_file);
  g_console = static_cast<HANDLE>(console);
  g_holding = true;
}

void release_messages() {
  if (!g_holding) return;
  g_holding = false;
  std::fflush(stderr);
  _dup2(g_saved_fd, _fileno(stderr));
  _close(g_saved_fd);
  SetStdHandle(STD_ERROR_HANDLE, g_std_error);
  char buf[4096];
  DWORD got = 0;
  SetFilePointer(g_file, 0, nullptr, FILE_BEGIN);
  while (ReadFile(g_file, buf, sizeof buf, &got, nullptr) && got > 0) {
    DWORD done = 0;
    WriteFile(g_std_error, buf, got, &done, nullptr);
  }
  CloseHandle(g_file);
  g_file = INVALID_HANDLE_VALUE;
}

}  // namespace platform::win32
