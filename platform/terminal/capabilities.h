// platform/terminal/capabilities: what the terminal can show, from its name, the
// environment and its terminfo entry. console_bind asks once, at start-up,
// and sets up the encoder with the answer; the encoder never looks itself.
#pragma once

#include <cstddef>

#include "platform/terminal/encoder.h"

namespace platform::terminal {

// What console_bind needs to know of the terminal it was started on.
struct Capabilities {
  ColourForm form;
  // False for the Linux console: backgrounds are the eight dark colours
  // only, and it has no alternate screen and no title.
  bool bright_background;
  // The terminal keeps a stack of titles (push and pop, CSI 22 t and 23 t):
  // the show's title can be given back. Where it cannot, none is set.
  bool title_stack;
};

// The variables of the environment that tell of the terminal; each null when
// unset. Terminals that do not say COLORTERM often say who they are.
struct Environment {
  const char* term;
  const char* colorterm;
  const char* xterm_version;     // XTERM_VERSION, "XTerm(379)": xterm itself
  const char* vte_version;       // VTE_VERSION: the VTE terminals (GNOME Terminal, xfce4-terminal, sakura)
  const char* kitty_window;      // KITTY_WINDOW_ID: kitty
  const char* alacritty_window;  // ALACRITTY_WINDOW_ID: alacritty
  const char* mlterm;            // MLTERM: mlterm's version
  const char* tmux;              // TMUX: inside tmux
  const char* sty;               // STY: inside GNU screen
  // Not a variable: the command name of the program that started the
  // terminal's session (the parent of the session's leader, as /proc tells),
  // "sakura" for instance; null when it cannot be told.
  const char* program;
};

// console_bind, once: the capabilities of the terminal named by TERM, with
// COLORTERM (ignored inside GNU screen, which shows no 24-bit colour but
// passes it on) and the terminfo entry found in the usual places (TERMINFO,
// ~/.terminfo, TERMINFO_DIRS, /etc/terminfo, /lib/terminfo,
// /usr/share/terminfo).
Capabilities read_capabilities();

// The capabilities of the terminal the environment describes, with the colour
// count of its terminfo entry (as find_terminfo_colours). COLORTERM's word
// ("truecolor", "24bit", or any other) is kept when it is given; without it,
// the terminals measured to show exact 24-bit colour get it: xterm from
// patch 331 on (XTERM_VERSION), st (TERM st or st-*) and mlterm (MLTERM),
// though their terminfo entries say 8 or 256 colours. Inside tmux or GNU
// screen those variables are the outer terminal's and count for nothing.
// sakura gets no title: VTE gives back the title the shell last set, and
// without one sakura's window is left with none.
Capabilities capabilities_of(const Environment& env, int terminfo_colours);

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
