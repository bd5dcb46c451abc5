// platform/win32: the console the program was started in, the program's own
// screen, and the keys from the console's input queue.
//
// The show's screen takes one of two paths, chosen at the start. Where the
// console processes virtual terminal sequences (vt_screen.h) the frames go to
// the console's alternate buffer through the terminal encoder; elsewhere (an
// older console host, wine) the show gets a screen buffer of its own, with
// the VGA colour table, written whole with WriteConsoleOutput. Either way the
// user's buffer is given back as it was found: size, window, colours, modes,
// code page, title and cursor.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/palette.h"
#include "platform/ticks.h"
#include "platform/win32/vt_screen.h"
#include "platform/win32/win32.h"

namespace platform {

static_assert(sizeof(CharInfo) == sizeof(CHAR_INFO), "a cell is a CHAR_INFO");

namespace {

// The console path draws the cells with code page 437's block and shade
// characters; the terminal encoder writes UTF-8.
constexpr UINT SHOW_CODE_PAGE = 437;
constexpr int MAX_SCREENS = 4;

bool g_bound = false;
bool g_restored = false;
bool g_vt = false;         // the show's screen goes through virtual terminal sequences
bool g_vt_opened = false;  // and is open
bool g_screen_kept = false;  // the user's window has been scrolled into the history

HANDLE g_out = INVALID_HANDLE_VALUE;           // standard output
HANDLE g_start_buffer = INVALID_HANDLE_VALUE;  // the buffer shown at start (CONOUT$)
UINT g_start_code_page = 0;
char g_start_title[1024];
// The starting buffer as found: size, window, colours (its table among them).
CONSOLE_SCREEN_BUFFER_INFOEX g_start_info;
bool g_have_start_info = false;
DWORD g_start_mode = 0;  // the starting buffer's output mode
bool g_have_start_mode = false;
CONSOLE_CURSOR_INFO g_start_cursor{};
bool g_have_start_cursor = false;


HANDLE g_screens[MAX_SCREENS];
int g_screen_count = 0;

CHAR_INFO g_cells[SCREEN_CELLS];

bool valid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }

HANDLE screen_of(ScreenHandle screen) {
  if (screen < 0 || screen >= g_screen_count) return INVALID_HANDLE_VALUE;
  return g_screens[screen];
}

HANDLE open_console(const char* name) {
  return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

// The console colour table of platform::PALETTE, as COLORREF (0x00BBGGRR).
struct ColourTable {
  COLORREF entry[16];
};
constexpr ColourTable make_show_colours() {
  ColourTable t{};
  for (int i = 0; i < 16; ++i) t.entry[i] = RGB(PALETTE[i].r, PALETTE[i].g, PALETTE[i].b);
  return t;
}
constexpr ColourTable SHOW_COLOURS = make_show_colours();

bool buffer_info(HANDLE h, CONSOLE_SCREEN_BUFFER_INFOEX& info) {
  std::memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  return valid(h) && GetConsoleScreenBufferInfoEx(h, &info);
}

// Sets the colour table of the screen buffer, keeping the rest of its state.
// The set call takes the window too, which Windows reads one cell smaller than
// the get call reports it (wine as reported): the window is set again after.
void set_colour_table(HANDLE h, const COLORREF table[16]) {
  CONSOLE_SCREEN_BUFFER_INFOEX info;
  if (!buffer_info(h, info)) return;
  const SMALL_RECT window = info.srWindow;
  std::memcpy(info.ColorTable, table, sizeof info.ColorTable);
  SetConsoleScreenBufferInfoEx(h, &info);
  SetConsoleWindowInfo(h, TRUE, &window);
}

// The starting buffer's colour table, size and window size as they were
// found, each only where it differs now: a get-then-set of the buffer's
// information shrinks it by a row and a column in Windows Terminal, so
// nothing that is already right is set. The window keeps the place that the
// text written since has scrolled it to.
void give_back_buffer() {
  CONSOLE_SCREEN_BUFFER_INFOEX now;
  if (!g_have_start_info || !buffer_info(g_start_buffer, now)) return;
  if (std::memcmp(now.ColorTable, g_start_info.ColorTable, sizeof now.ColorTable) != 0) {
    set_colour_table(g_start_buffer, g_start_info.ColorTable);
    buffer_info(g_start_buffer, now);
  }
  const SMALL_RECT& was = g_start_info.srWindow;
  const SHORT width = static_cast<SHORT>(was.Right - was.Left);
  const SHORT height = static_cast<SHORT>(was.Bottom - was.Top);
  const bool size_right = now.dwSize.X == g_start_info.dwSize.X && now.dwSize.Y == g_start_info.dwSize.Y;
  const bool window_right =
      now.srWindow.Right - now.srWindow.Left == width && now.srWindow.Bottom - now.srWindow.Top == height;
  if (size_right && window_right) return;
  // A buffer is never smaller than its window: the smaller of the two first.
  SHORT top = now.srWindow.Top;
  if (top + height >= g_start_info.dwSize.Y) top = static_cast<SHORT>(g_start_info.dwSize.Y - 1 - height);
  if (top < 0) top = 0;
  const SMALL_RECT window{was.Left, top, static_cast<SHORT>(was.Left + width), static_cast<SHORT>(top + height)};
  SetConsoleWindowInfo(g_start_buffer, TRUE, &window);
  SetConsoleScreenBufferSize(g_start_buffer, g_start_info.dwSize);
  SetConsoleWindowInfo(g_start_buffer, TRUE, &window);
}

// The first clearing keeps what the user's window showed: as many line feeds
// as the window has rows, written where the cursor is, scroll every row from
// the window's top down to the cursor's into the buffer's history (in Windows
// Terminal, its scrollback), as text that runs off a console does.
void keep_user_screen(HANDLE out, const CONSOLE_SCREEN_BUFFER_INFO& info) {
  DWORD mode = 0;
  const bool have_mode = GetConsoleMode(out, &mode);
  if (have_mode && (mode & ENABLE_PROCESSED_OUTPUT) == 0) SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT);
  char feeds[64];
  std::memset(feeds, '\n', sizeof feeds);
  DWORD done = 0;
  for (int left = info.srWindow.Bottom - info.srWindow.Top + 1; left > 0;) {
    const int n = left < static_cast<int>(sizeof feeds) ? left : static_cast<int>(sizeof feeds);
    if (!WriteConsoleA(out, feeds, static_cast<DWORD>(n), &done, nullptr)) break;
    left -= n;
  }
  if (have_mode && (mode & ENABLE_PROCESSED_OUTPUT) == 0) SetConsoleMode(out, mode);
}

// Ctrl+C and Ctrl+Break count as a key press, so the show ends its usual way;
// a second one before a poll took the first, or closing the window, ends the
// process at once, with the console given back first.
BOOL WINAPI on_console_event(DWORD event) {
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && win32::input_interrupt()) return TRUE;
  win32::console_restore();
  return FALSE;
}

void restore_at_exit() { win32::console_restore(); }

}  // namespace

void console_bind() {
  if (g_bound) return;
  g_bound = true;
  g_out = GetStdHandle(STD_OUTPUT_HANDLE);
  g_start_buffer = open_console("CONOUT$");
  // An empty title (wine's, in a terminal) is given back as empty too.
  if (GetConsoleTitleA(g_start_title, sizeof g_start_title) == 0) g_start_title[0] = '\0';
  g_start_code_page = GetConsoleOutputCP();
  g_have_start_info = buffer_info(g_start_buffer, g_start_info);
  g_have_start_mode = valid(g_start_buffer) && GetConsoleMode(g_start_buffer, &g_start_mode);
  g_have_start_cursor = valid(g_start_buffer) && GetConsoleCursorInfo(g_start_buffer, &g_start_cursor);
  g_vt = valid(g_start_buffer) && win32::vt_processed(g_start_buffer);
  if (g_start_code_page != 0) SetConsoleOutputCP(g_vt ? CP_UTF8 : SHOW_CODE_PAGE);

  win32::input_bind();
  win32::hold_messages(g_start_buffer);
  SetConsoleCtrlHandler(on_console_event, TRUE);
  std::atexit(restore_at_exit);
}

void console_clear() {
  HANDLE out = g_out;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!valid(out) || !GetConsoleScreenBufferInfo(out, &info)) {
    out = g_start_buffer;
    if (!valid(out) || !GetConsoleScreenBufferInfo(out, &info)) return;
  }
  if (!g_screen_kept) {
    g_screen_kept = true;
    keep_user_screen(out, info);
    if (!GetConsoleScreenBufferInfo(out, &info)) return;
  }
  const SMALL_RECT w = info.srWindow;
  const DWORD width = static_cast<DWORD>(w.Right - w.Left + 1);
  for (SHORT y = w.Top; y <= w.Bottom; ++y) {
    const COORD at{w.Left, y};
    DWORD done = 0;
    FillConsoleOutputCharacterA(out, ' ', width, at, &done);
    FillConsoleOutputAttribute(out, info.wAttributes, width, at, &done);
  }
  SetConsoleCursorPosition(out, COORD{w.Left, w.Top});
}

void console_write_line(const char* text) {
  if (!valid(g_out) || text == nullptr) return;
  DWORD done = 0;
  WriteFile(g_out, text, static_cast<DWORD>(std::strlen(text)), &done, nullptr);
  WriteFile(g_out, "\r\n", 2, &done, nullptr);
}

ScreenHandle screen_create() {
  if (g_screen_count == MAX_SCREENS) return INVALID_SCREEN;
  // The terminal path's one screen is the console's alternate buffer.
  if (g_vt) {
    g_screens[g_screen_count] = g_start_buffer;
    return g_screen_count++;
  }
  // Inheritable, like the console's own buffers. Read access as well as
  // write: the size, mode and cursor calls need it.
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE h = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, &security,
                                       CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (!valid(h)) return INVALID_SCREEN;
  g_screens[g_screen_count] = h;
  return g_screen_count++;
}

// The colour table is set once the buffer is shown: the console keeps one for
// all its buffers (wine gives a buffer made visible the window's table).
void screen_activate(ScreenHandle screen) {
  HANDLE h = screen_of(screen);
  if (g_vt) {
    if (!valid(h) || g_vt_opened) return;
    if (!SetConsoleMode(h, g_start_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return;
    g_vt_opened = true;
    win32::vt_open(h);
    return;
  }
  SetConsoleActiveScreenBuffer(h);
  set_colour_table(h, SHOW_COLOURS.entry);
}

// The buffer cannot be smaller than the console window: a larger window is
// shrunk first, and afterwards made to show the whole buffer where the
// display has room for it.
void screen_set_size(ScreenHandle screen, int cols, int rows) {
  // The terminal path fits the picture to the window the user has.
  if (g_vt) return;
  HANDLE h = screen_of(screen);
  if (!valid(h) || cols <= 0 || rows <= 0 || cols > 0x7FFF || rows > 0x7FFF) return;
  const SHORT c = static_cast<SHORT>(cols);
  const SHORT r = static_cast<SHORT>(rows);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(h, &info)) {
    const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
    const SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
    if (width > c || height > r) {
      const SMALL_RECT fit{0, 0, static_cast<SHORT>((width < c ? width : c) - 1),
                           static_cast<SHORT>((height < r ? height : r) - 1)};
      SetConsoleWindowInfo(h, TRUE, &fit);
    }
  }
  SetConsoleScreenBufferSize(h, COORD{c, r});
  const COORD largest = GetLargestConsoleWindowSize(h);
  if (largest.X > 0 && largest.Y > 0) {
    const SMALL_RECT whole{0, 0, static_cast<SHORT>((largest.X < c ? largest.X : c) - 1),
                           static_cast<SHORT>((largest.Y < r ? largest.Y : r) - 1)};
    SetConsoleWindowInfo(h, TRUE, &whole);
  }
}

// The terminal path keeps its sequences processed; the encoder turns the
// wrapping off.
void screen_set_mode(ScreenHandle screen, unsigned mode) {
  if (!g_vt) SetConsoleMode(screen_of(screen), mode);
}

void screen_set_title(const char* title) { SetConsoleTitleA(title); }

// The terminal path hides the cursor with a sequence, in the alternate
// buffer only.
void screen_set_cursor(ScreenHandle screen, unsigned size, bool visible) {
  if (g_vt) return;
  const CONSOLE_CURSOR_INFO cursor{size, visible ? TRUE : FALSE};
  SetConsoleCursorInfo(screen_of(screen), &cursor);
}

void screen_write(ScreenHandle screen, const CharInfo* cells) {
  HANDLE h = screen_of(screen);
  if (!valid(h) || cells == nullptr) return;
  if (g_vt) {
    if (g_vt_opened) win32::vt_present(cells);
    return;
  }
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    g_cells[i].Char.UnicodeChar = 0;
    g_cells[i].Char.AsciiChar = static_cast<CHAR>(cells[i].ch);
    g_cells[i].Attributes = cells[i].attr;
  }
  // The whole screen every time: the console may write back a smaller
  // rectangle, which must not shrink the next frame.
  SMALL_RECT rect{0, 0, SCREEN_COLS - 1, SCREEN_ROWS - 1};
  WriteConsoleOutputA(h, g_cells, COORD{SCREEN_COLS, SCREEN_ROWS}, COORD{0, 0}, &rect);
}

namespace win32 {

void screen_follow_size() {
  if (g_vt_opened) vt_follow_size();
}

void console_restore() {
  if (!g_bound || g_restored) return;
  g_restored = true;
  win32::input_restore();
  if (g_vt_opened) win32::vt_close();
  if (valid(g_start_buffer)) SetConsoleActiveScreenBuffer(g_start_buffer);
  if (g_have_start_mode) SetConsoleMode(g_start_buffer, g_start_mode);
  if (g_have_start_cursor) SetConsoleCursorInfo(g_start_buffer, &g_start_cursor);
  give_back_buffer();
  SetConsoleTitleA(g_start_title);
  if (g_start_code_page != 0) SetConsoleOutputCP(g_start_code_page);
  win32::release_messages();
}

}  // namespace win32

}  // namespace platform
