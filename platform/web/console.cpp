// platform/web/console: the page as the program's console. The text lines go
// into the page's text (which screen readers read and viewers can copy), the
// program's screen is the page's canvas, and the keys are the page's.
#include <cstdint>

#include "platform/console.h"
#include "platform/ticks.h"
#include "platform/web/picture.h"
#include "platform/web/web.h"

namespace platform {

namespace {

constexpr ScreenHandle THE_SCREEN = 1;

// The picture of the latest frame, made here so the page only copies it.
std::uint8_t g_picture[web::PICTURE_BYTES];
bool g_created = false;

}  // namespace

// The page listens for keys from its start.
void console_bind() {}

void console_clear() { web::page_clear_text(); }

void console_write_line(const char* text) { web::page_write_line(text); }

ScreenHandle screen_create() {
  g_created = true;
  return THE_SCREEN;
}

void screen_activate(ScreenHandle screen) {
  if (screen == THE_SCREEN && g_created) web::page_open_screen();
}

// The canvas is always 80 x 50 cells, and text is never processed.
void screen_set_size(ScreenHandle, int, int) {}
void screen_set_mode(ScreenHandle, unsigned) {}
void screen_set_cursor(ScreenHandle, unsigned, bool) {}

void screen_set_title(const char* title) { web::page_set_title(title); }

void screen_write(ScreenHandle screen, const CharInfo* cells) {
  if (screen != THE_SCREEN || !g_created) return;
  web::paint_cells(cells, g_picture);
  web::page_put_picture(g_picture, cells);
}

bool key_poll() { return web::page_key_pending(); }

void key_wait() {
  for (;;) {
    sleep_ms(1);
    if (key_poll()) {
      web::page_key_take();
      return;
    }
  }
}

}  // namespace platform
