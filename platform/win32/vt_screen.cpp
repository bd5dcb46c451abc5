// platform/win32/vt_screen: the show's screen through virtual terminal
// sequences (see vt_screen.h).
#include "platform/win32/vt_screen.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/terminal/encoder.h"
#include "platform/ticks.h"

namespace platform::win32 {

namespace {

constexpr char OPEN[] = "\x1b[?1049h\x1b[?7l\x1b[?25l";
constexpr char CLOSE[] = "\x1b[0m\x1b[r\x1b[?25h\x1b[?7h\x1b[?1049l";

HANDLE g_out = INVALID_HANDLE_VALUE;
bool g_open = false;
bool g_fixed_size = false;  // the size given to vt_open, not the window's
int g_cols = 0, g_rows = 0;
terminal::Encoder g_encoder;
CharInfo g_last[SCREEN_CELLS];  // the last frame given, for a resize
bool g_have_last = false;
std::uint32_t g_written_ms = 0;  // when the last frame went out
std::uint32_t g_looked_ms = 0;   // when the window's size was last read

// The whole text in one write; false when the console took less.
bool write_whole(std::string_view bytes) {
  DWORD done = 0;
  return WriteFile(g_out, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
         done == bytes.size();
}

// The window's size in cells; false when it cannot be read.
bool window_size(int& cols, int& rows) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(g_out, &info)) return false;
  cols = info.srWindow.Right - info.srWindow.Left + 1;
  rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return cols > 0 && rows > 0;
}

// A new window size repaints the next frame whole, placed anew.
bool size_changed() {
  if (g_fixed_size) return false;
  int cols = 0, rows = 0;
  if (!window_size(cols, rows) || (cols == g_cols && rows == g_rows)) return false;
  g_cols = cols;
  g_rows = rows;
  terminal::encoder_set_size(g_encoder, cols, rows);
  return true;
}

}  // namespace

bool vt_processed(HANDLE out) {
  const HANDLE probe = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                 nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (probe == INVALID_HANDLE_VALUE || probe == nullptr) return false;
  // Nine columns to the right: as text the sequence would move the cursor by
  // its four characters, or three.
  bool processed = false;
  CONSOLE_SCREEN_BUFFER_INFO info;
  DWORD done = 0;
  if (SetConsoleMode(probe, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
      SetConsoleCursorPosition(probe, COORD{0, 0}) && WriteConsoleA(probe, "\x1b[9C", 4, &done, nullptr) &&
      GetConsoleScreenBufferInfo(probe, &info)) {
    processed = info.dwCursorPosition.X == 9 && info.dwCursorPosition.Y == 0;
  }
  CloseHandle(probe);
  DWORD mode = 0;
  return processed && GetConsoleMode(out, &mode);
}

void vt_open(HANDLE out, int cols, int rows) {
  g_out = out;
  g_fixed_size = cols > 0 && rows > 0;
  g_cols = g_fixed_size ? cols : 0;
  g_rows = g_fixed_size ? rows : 0;
  terminal::encoder_init(g_encoder, terminal::ColourForm::direct, true);
  if (g_fixed_size) {
    terminal::encoder_set_size(g_encoder, cols, rows);
  } else {
    size_changed();
  }
  g_have_last = false;
  g_open = true;
  write_whole(OPEN);
}

void vt_present(const CharInfo* cells) {
  if (!g_open || cells == nullptr) return;
  std::memcpy(g_last, cells, sizeof g_last);
  g_have_last = true;
  size_changed();
  const std::string_view bytes = terminal::encode_frame(g_encoder, cells);
  g_written_ms = tick_ms();
  if (bytes.empty()) return;
  if (write_whole(bytes)) {
    terminal::commit_frame(g_encoder);
  } else {
    terminal::encoder_invalidate(g_encoder);
  }
}

// The window is looked at once a frame period, not at every poll (each look
// is a call to the console).
void vt_follow_size() {
  if (!g_open || !g_have_last) return;
  const std::uint32_t now = tick_ms();
  if (now - g_written_ms < FRAME_MS || now - g_looked_ms < FRAME_MS) return;
  g_looked_ms = now;
  int cols = 0, rows = 0;
  if (g_fixed_size || !window_size(cols, rows) || (cols == g_cols && rows == g_rows)) return;
  vt_present(g_last);
}

void vt_close() {
  if (!g_open) return;
  g_open = false;
  write_whole(CLOSE);
}

}  // namespace platform::win32
