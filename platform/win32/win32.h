// platform/win32: the Windows console and waveOut behind the platform headers.
// console.cpp  console_bind, the text lines, the program's screen, the
//              give-back
// input.cpp    the keys (key_poll, key_wait), watched by a thread of their own
// vt_screen.cpp  the screen through virtual terminal sequences (vt_screen.h)
// messages.cpp   standard error held until the give-back
// clock.cpp    tick_ms, wait_until_ms (the frame clock's sleep)
// system.cpp   sleep_ms, process_exit, sound_shutdown
// keys.cpp     which console input events are key presses (no Windows headers:
//              the Linux build tests it)
//
// The sound library is platform/player's, over its waveOut output. The
// functions here are this folder's own; the modules call only the platform
// headers.
#pragma once

#include <cstdint>

namespace platform::win32 {

// Gives the console back as console_bind found it: the input mode, the
// screen buffer the program was started in made visible again (or the
// alternate buffer left), its output mode, cursor, size, window size and
// colour table (the console path sets the console's to platform::PALETTE),
// the title and the output code page; then the held messages. Safe to call
// more than once; process_exit, the exit and the console's events call it.
void console_restore();

// The console's input: found and made raw (console_bind); a Ctrl+C or
// Ctrl+Break for the next poll, true for the first one not yet polled (the
// console's event handler); flushed and its mode given back (console_restore).
void input_bind();
bool input_interrupt();
void input_restore();
// The terminal path's screen follows a resize of the window (key_poll, in
// the waits that present nothing).
void screen_follow_size();

// Where standard error is a console, it is held from now on (in a temporary
// file) and written on `console` (a console buffer handle) by
// release_messages; the sound library's notices are then seen after the show.
void hold_messages(void* console);
void release_messages();

// Stops the sound output, if it runs (process_exit calls it, so no sound
// thread is left playing while the process ends).
void sound_shutdown();

}  // namespace platform::win32
