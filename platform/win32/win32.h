// platform/win32: the Windows console and waveOut behind the platform headers.
// console.cpp  console_bind, the text lines, the program's screen buffer, keys
// system.cpp   tick_ms, sleep_ms, process_exit, sound_shutdown
// clock.cpp    wait_until_ms (the frame clock's sleep)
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
// screen buffer the program was started in made visible again, its colour
// table (the show's screen sets the console's to platform::PALETTE), the
// title and the output code page. Safe to call more than once; process_exit calls it.
void console_restore();

// Stops the sound output, if it runs (process_exit calls it, so no sound
// thread is left playing while the process ends).
void sound_shutdown();

}  // namespace platform::win32
