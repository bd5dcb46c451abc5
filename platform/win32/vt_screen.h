// platform/win32/vt_screen: the show's screen where the console takes virtual
// terminal sequences (Windows Terminal, and the console host from Windows 10
// 1809 on): the frames go through the terminal encoder of platform/terminal
// as on POSIX, into the console's alternate buffer, the VGA colours in 24-bit
// form (so no colour table is touched), only the cells that changed, the
// picture centred in the window, two columns a cell from 160 x 50 on, the
// too-small message below 80 x 50. Every frame is one write.
#pragma once

#include <windows.h>

#include "platform/console.h"

namespace platform::win32 {

// Whether the console of `out` (a console buffer handle) processes virtual
// terminal sequences, tried on a hidden buffer of its own: a console may take
// the mode and still print the sequences as text (wine's does).
bool vt_processed(HANDLE out);

// Opens the show's screen on out: the alternate buffer, no wrapping, no
// cursor. The picture is sized from out's window, followed on every resize;
// with cols and rows given (a file, in the tests) it is that size instead.
void vt_open(HANDLE out, int cols = 0, int rows = 0);
// The frame, as the changes since the last one, in one write.
void vt_present(const CharInfo* cells);
// A window whose size changed since the last frame gets the last frame anew
// (or the too-small message), no sooner than a frame period after it.
void vt_follow_size();
// Leaves the alternate buffer, the cursor shown and the wrapping on again.
// Safe to call more than once, and before vt_open.
void vt_close();

}  // namespace platform::win32
