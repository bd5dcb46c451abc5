// quorvanel-console-check: the Windows console as the program leaves it,
// checked under wine by tests/win32/smoke.sh (in a terminal: the console must
// be a real one). The console path: the show's own screen buffer gets the
// VGA colours; console_restore gives the console the table it had, and keeps
// the size of its buffer and window. The terminal path (which wine's console
// does not take: it prints the sequences as text): frames written through it
// into files, one for each window size, with the cells beside them, which
// the smoke test decodes with libvterm (tests/win32/vt_replay.cpp). There is
// no GoogleTest for Windows here: each check prints one line, and the last
// line counts them.
//
//   quorvanel-console-check            the console checks
//   quorvanel-console-check vt FOLDER  the terminal path's frames into FOLDER
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/win32/vt_screen.h"
#include "platform/win32/win32.h"
#include "tests/support/vga_colours.h"
#include "tests/win32/vt_frames.h"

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

// The terminal path's frames for a window of cols x rows: FOLDER/vt-CxR.bin
// holds the bytes, FOLDER/vt-CxR.cells the cells of each frame, and
// FOLDER/vt-CxR.txt where each frame's bytes end and where the give-back's do.
bool write_vt_frames(const char* folder, int cols, int rows) {
  char name[MAX_PATH];
  std::snprintf(name, sizeof name, "%s\\vt-%dx%d.bin", folder, cols, rows);
  HANDLE out = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::snprintf(name, sizeof name, "%s\\vt-%dx%d.cells", folder, cols, rows);
  FILE* cells = std::fopen(name, "wb");
  std::snprintf(name, sizeof name, "%s\\vt-%dx%d.txt", folder, cols, rows);
  FILE* index = std::fopen(name, "w");
  if (out == INVALID_HANDLE_VALUE || cells == nullptr || index == nullptr) {
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (cells != nullptr) std::fclose(cells);
    if (index != nullptr) std::fclose(index);
    return false;
  }
  auto offset = [out] {
    LARGE_INTEGER zero{}, at{};
    SetFilePointerEx(out, zero, &at, FILE_CURRENT);
    return static_cast<long long>(at.QuadPart);
  };
  platform::win32::vt_open(out, cols, rows);
  static platform::CharInfo frame[platform::SCREEN_CELLS];
  for (int f = 0; f < vtframes::FRAMES; ++f) {
    vtframes::make_frame(f, frame);
    platform::win32::vt_present(frame);
    std::fwrite(frame, sizeof frame, 1, cells);
    std::fprintf(index, "frame %lld\n", offset());
  }
  platform::win32::vt_close();
  std::fprintf(index, "close %lld\n", offset());
  CloseHandle(out);
  std::fclose(cells);
  std::fclose(index);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace platform;
  if (argc == 3 && std::strcmp(argv[1], "vt") == 0) {
    for (const vtframes::Size& size : vtframes::SIZES) {
      char what[96];
      std::snprintf(what, sizeof what, "the terminal path's frames for a %d x %d window are written", size.cols,
                    size.rows);
      check(write_vt_frames(argv[2], size.cols, size.rows), what);
    }
    std::printf("console check: %d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
  }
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

  // The rest of what the user had: the buffer's output mode, the cursor, the
  // code page and the title.
  DWORD mode_before = 0;
  GetConsoleMode(start, &mode_before);
  CONSOLE_CURSOR_INFO cursor_before{};
  GetConsoleCursorInfo(start, &cursor_before);
  const UINT code_page_before = GetConsoleOutputCP();
  SetConsoleTitleA("the user's title");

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
  DWORD mode_after = 0;
  GetConsoleMode(start, &mode_after);
  CONSOLE_CURSOR_INFO cursor_after{};
  GetConsoleCursorInfo(start, &cursor_after);
  char title_after[64] = {};
  GetConsoleTitleA(title_after, sizeof title_after);
  check(mode_after == mode_before && cursor_after.bVisible == cursor_before.bVisible &&
            cursor_after.dwSize == cursor_before.dwSize,
        "the starting buffer's output mode and cursor are as before");
  check(GetConsoleOutputCP() == code_page_before && std::strcmp(title_after, "the user's title") == 0,
        "the code page and the title are as before");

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
