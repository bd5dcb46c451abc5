// platform/web: the program in a web page. The program is one WebAssembly
// instance that the page (page/page.js) starts for each show; its calls on
// the page go through the routines here, which reach the page's object
// Module.page. The program keeps its one straight sequence: where it waits,
// the wait gives the browser back its thread (an asynchronous sleep, which
// the build's Asyncify turns into a return to the event loop and back).
#pragma once

#include <cstdint>

namespace platform::web {

// ---- the page's text and picture ---------------------------------------------
void page_clear_text();
void page_write_line(const char* text);
// The program's own screen is shown in place of the text, with that title.
void page_open_screen();
void page_set_title(const char* title);
// The picture (picture.h's rgba) goes on the canvas; cells are the 80 x 50
// cells it was painted from.
void page_put_picture(const std::uint8_t* rgba, const void* cells);

// ---- keys ---------------------------------------------------------------------
// The page queues key presses (a key without a character as two parts).
bool page_key_pending();
void page_key_take();

// ---- time ---------------------------------------------------------------------
// The page's clock (performance.now()), in milliseconds.
double page_now_ms();
// Gives the thread to the browser for about ms milliseconds (0: only until
// the browser has run what is pending), then comes back.
void page_sleep_ms(double ms);

// ---- the end ------------------------------------------------------------------
// The show has ended with this exit code; the page shows its end screen.
void page_ended(int code);

// ---- sound ----------------------------------------------------------------------
// Starts the page's sound output at rate: 0 when it plays, else why not
// (1 no Web Audio, 2 not allowed to start, 3 its worklet did not load, 4 the
// rate cannot be had).
int page_sound_open(std::int32_t rate);
// Frames handed to the output that it has not played yet.
double page_sound_queued();
// Hands frames (interleaved stereo) to the output, after the ones before;
// first is the stream frame of samples[0], music whether they are music
// (a queue that runs dry after music is counted as a gap).
void page_sound_post(const std::int16_t* samples, std::uint32_t frames, double first, bool music);
// The stream frame heard at the loudspeaker ago_ms milliseconds ago; false
// while the output has not played any.
bool page_sound_heard(double& frame, double& ago_ms);
// A new row begins at this stream frame (for the page's own record).
void page_sound_mark(double frame, std::int32_t order, std::int32_t row);
// Stops the output at once; what it holds is dropped.
void page_sound_stop();
// Plays again what it is handed from now on.
void page_sound_resume();
void page_sound_close();

}  // namespace platform::web
