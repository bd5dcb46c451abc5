// platform/web/bridge: the calls on the page (web.h), each a line of
// JavaScript on the page's object.
#include <emscripten.h>

#include "platform/web/web.h"

namespace {

// clang-format off
EM_JS(void, js_clear_text, (), { Module.page.clearText(); });
// UTF8ToString copies the zero-terminated bytes into a JavaScript string, so the page keeps
// nothing that points into the program's memory.
EM_JS(void, js_write_line, (const char* text), { Module.page.writeLine(UTF8ToString(text)); });
EM_JS(void, js_open_screen, (), { Module.page.openScreen(); });
EM_JS(void, js_set_title, (const char* title), { Module.page.setTitle(UTF8ToString(title)); });
// Both pointers arrive as plain byte offsets into the program's memory, so Module goes along to
// give the page the heap they index.
EM_JS(void, js_put_picture, (const void* rgba, const void* cells), { Module.page.putPicture(Module, rgba, cells); });
EM_JS(int, js_key_pending, (), { return Module.page.keyPending() ? 1 : 0; });
EM_JS(void, js_key_take, (), { Module.page.keyTake(); });
EM_JS(double, js_now_ms, (), { return performance.now(); });
// The one call here that suspends the program: the C++ stack is put aside until the page's promise
// settles, and page events run in between. The others return without yielding.
EM_ASYNC_JS(void, js_sleep_ms, (double ms), { await Module.page.sleep(ms); });
EM_JS(void, js_ended, (int code), { Module.page.ended(code); });
EM_JS(int, js_sound_open, (int rate), { return Module.page.soundOpen(rate); });
EM_JS(double, js_sound_queued, (), { return Module.page.soundQueued(); });
// A byte address halved is an index into HEAP16, and a stereo frame takes two values: 1024 frames
// at address 4096 are the values 2048 up to 4096. The slice must be a copy, not a view, because
// the caller fills the same buffer again for its next post.
EM_JS(void, js_sound_post, (const void* samples, unsigned frames, double first, int music), {
  Module.page.soundPost(HEAP16.slice(samples >> 1, (samples >> 1) + 2 * frames), first, music != 0);
});
// Needs room for two doubles, aligned to 8 bytes as the shift by 3 assumes; nothing is written
// when it returns 0.
EM_JS(int, js_sound_heard, (double* out), {
  const heard = Module.page.soundHeard();
  if (!heard) return 0;
  HEAPF64[out >> 3] = heard.frame;
  HEAPF64[(out >> 3) + 1] = heard.agoMs;
  return 1;
});
EM_JS(void, js_sound_mark, (double frame, int order, int row), { Module.page.soundMark(frame, order, row); });
EM_JS(void, js_sound_stop, (), { Module.page.soundStop(); });
EM_JS(void, js_sound_resume, (), { Module.page.soundResume(); });
EM_JS(void, js_sound_close, (), { Module.page.soundClose(); });
// clang-format on

}  // namespace

namespace platform::web {

void page_clear_text() { js_clear_text(); }
void page_write_line(const char* text) { js_write_line(text); }
void page_open_screen() { js_open_screen(); }
void page_set_title(const char* title) { js_set_title(title); }
void page_put_picture(const std::uint8_t* rgba, const void* cells) { js_put_picture(rgba, cells); }
bool page_key_pending() { return js_key_pending() != 0; }
void page_key_take() { js_key_take(); }
double page_now_ms() { return js_now_ms(); }
void page_sleep_ms(double ms) { js_sleep_ms(ms); }
void page_ended(int code) { js_ended(code); }
int page_sound_open(std::int32_t rate) { return js_sound_open(rate); }
double page_sound_queued() { return js_sound_queued(); }
void page_sound_post(const std::int16_t* samples, std::uint32_t frames, double first, bool music) {
  js_sound_post(samples, frames, first, music ? 1 : 0);
}
// On false the caller's frame and ago_ms keep their old values.
bool page_sound_heard(double& frame, double& ago_ms) {
  double out[2] = {0, 0};
  if (js_sound_heard(out) == 0) return false;
  frame = out[0];
  ago_ms = out[1];
  return true;
}
void page_sound_mark(double frame, std::int32_t order, std::int32_t row) { js_sound_mark(frame, order, row); }
void page_sound_stop() { js_sound_stop(); }
void page_sound_resume() { js_sound_resume(); }
void page_sound_close() { js_sound_close(); }

}  // namespace platform::web
