// platform/posix/capabilities: what the terminal can show, from its name, the
// environment and its terminfo entry. console_bind asks once, at start-up,
// and sets up the encoder with the answer; the encoder never looks itself.
#pragma once

#include <cstddef>

#include "platform/posix/encoder.h"

namespace platform::terminal {

// What console_bind needs to know of the terminal it was started on.
struct Capabilities {
  ColourForm form;
  // False for the Linux console: backgrounds are the eight dark colours
  // only, and it has no alternate screen and no title.
  bool bright_background;
};

// console_bind, once: the capabilities of the terminal named by TERM, with
// COLORTERM (ignored inside GNU screen, which shows no 24-bit colour but
// passes it on) and the terminfo entry found in the usual places (TERMINFO,
// ~/.terminfo, TERMINFO_DIRS, /etc/terminfo, /lib/terminfo,
// /usr/share/terminfo).
Capabilities read_capabilities();

// The parts of read_capabilities, each tested alone.
// The terminfo entry's colour count for a terminal name: -2 when no entry is
// found (or the name is empty or has a '/').
int find_terminfo_colours(const char* term);

// The "colors" number of a compiled terminfo entry (either number format); -1
// when the entry has no such number, -2 when the data is no terminfo entry.
int terminfo_colours(const unsigned char* data, std::size_t size);
// The form for a terminal: COLORTERM "truecolor" or "24bit" means 24-bit;
// otherwise the terminfo colour count decides (-2 when no entry was found: a
// terminal unknown here is most likely a modern one, so 256 colours, unless
// its name says "dumb" or nothing at all). term and colorterm may be null.
ColourForm choose_colour_form(const char* term, const char* colorterm, int terminfo_colours);
// False for the Linux console, whose backgrounds are dark colours only.
bool has_bright_background(const char* term);

}  // namespace platform::terminal
