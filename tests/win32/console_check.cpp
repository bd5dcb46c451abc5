// quorvanel-console-check: the Windows console's colour table as the program
// leaves it, checked under wine by tests/win32/smoke.sh (in a terminal: the
// console must be a real one). The show's own screen buffer gets the VGA
// colours; console_restore gives the console the table it had, and keeps
// the size of its window. There is no GoogleTest for Windows here: each check
// prints one line, and the last line counts them.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/win32/win32.h"
#include "tests/support/vga_colours.h"

namespace {

int g_passed = 0;
int g_failed = 0;

void check(bool ok, const char* what) {
  std::printf("console check: %s %s\n", ok ? "ok  " : "FAIL", what);
  (ok ? g_passed : g_failed) += 1;
}

// The buffer the console shows now.
HANDLE active_buffer() {
  return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

bool info_of(HANDLE h, CONSOLE_SCREEN_BUFFER_INFOEX& info) {
  std::memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  return h != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfoEx(h, &info);
}

COLORREF colorref(std::uint32_t rgb) { return RGB(rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255); }

// A table no console starts with (a grey ramp), so that a table given back
// is told apart from the show's and from a default one.
constexpr std::uint32_t PROBE_TABLE[16] = {0x000000, 0x111111, 0x222222, 0x333333, 0x444444, 0x555555,
                                           0x666666, 0x777777, 0x888888, 0x999999, 0xAAAAAA, 0xBBBBBB,
                                           0xCCCCCC, 0xDDDDDD, 0xEEEEEE, 0xFFFFFF};

bool table_is(const CONSOLE_SCREEN_BUFFER_INFOEX& info, const std::uint32_t want[16], bool quiet = false) {
  bool same = true;
  for (int i = 0; i < 16; ++i) same = same && info.ColorTable[i] == colorref(want[i]);
  if (!same && !quiet) {
    std::printf("console check: the table (0x00BBGGRR) is");
    for (int i = 0; i < 16; ++i) std::printf(" %06lx", static_cast<unsigned long>(info.ColorTable[i]));
    std::printf("\n");
  }
  return same;
}

bool same_shape(const CONSOLE_SCREEN_BUFFER_INFOEX& a, const CONSOLE_SCREEN_BUFFER_INFOEX& b) {
  return a.srWindow.Right - a.srWindow.Left == b.srWindow.Right - b.srWindow.Left &&
         a.srWindow.Bottom - a.srWindow.Top == b.srWindow.Bottom - b.srWindow.Top && a.dwSize.X == b.dwSize.X &&
         a.dwSize.Y == b.dwSize.Y;
}

}  // namespace

int main() {
  using namespace platform;
  HANDLE start = active_buffer();
  CONSOLE_SCREEN_BUFFER_INFOEX before;
  if (!info_of(start, before)) {
    check(false, "the console's buffer can be read (a console is needed)");
    std::printf("console check: %d passed, %d failed\n", g_passed, g_failed);
    return 1;
  }
  const CONSOLE_SCREEN_BUFFER_INFOEX original = before;
  // Start from a table of the check's own, if the console takes one (wine 8
  // answers the set call but keeps its table).
  CONSOLE_SCREEN_BUFFER_INFOEX set = before;
  for (int i = 0; i < 16; ++i) set.ColorTable[i] = colorref(PROBE_TABLE[i]);
  SetConsoleScreenBufferInfoEx(start, &set);
  SetConsoleWindowInfo(start, TRUE, &before.srWindow);
  CONSOLE_SCREEN_BUFFER_INFOEX probed;
  const bool tables = info_of(start, probed) && table_is(probed, PROBE_TABLE, true);
  if (!tables) std::printf("console check: skip this console keeps its own colour table: the table checks\n");
  info_of(start, before);

  console_bind();
  const ScreenHandle screen = screen_create();
  screen_activate(screen);
  screen_set_size(screen, SCREEN_COLS, SCREEN_ROWS);
  CONSOLE_SCREEN_BUFFER_INFOEX show;
  check(info_of(active_buffer(), show), "the show's buffer is the active one");
  if (tables) check(table_is(show, vga::RGB), "the show's buffer has the VGA colours");
  check(show.dwSize.X == SCREEN_COLS && show.dwSize.Y == SCREEN_ROWS, "the show's buffer is 80 x 50");

  win32::console_restore();
  CONSOLE_SCREEN_BUFFER_INFOEX after;
  check(info_of(active_buffer(), after), "the starting buffer is active again");
  if (tables) check(table_is(after, PROBE_TABLE), "the console's colour table is given back");
  check(same_shape(after, before), "the starting buffer's size and window are as before");

  // Given back twice (the exit path calls it again) changes nothing more.
  win32::console_restore();
  CONSOLE_SCREEN_BUFFER_INFOEX again;
  check(info_of(active_buffer(), again) && same_shape(again, before) && (!tables || table_is(again, PROBE_TABLE)),
        "a second give-back leaves the console as the first did");

  // The console as the check found it.
  CONSOLE_SCREEN_BUFFER_INFOEX put_back = original;
  SetConsoleScreenBufferInfoEx(start, &put_back);
  SetConsoleWindowInfo(start, TRUE, &original.srWindow);
  std::printf("console check: %d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
