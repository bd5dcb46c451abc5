// platform/posix/console: platform/console.h on a POSIX terminal: the text
// lines, the program's screen, and the frames.
//
// Frames never wait for the terminal: they go through the frame writer, on a
// description of the terminal of the program's own, opened non-blocking (so
// the shell's standard output stays as it was), with the link's leave
// (platform/terminal/link.h). Between frames the writer thread
// (writer_thread.cpp) shows the latest frame again when the terminal needs
// it.
//
// The terminal in the background: while the process group is not the
// terminal's foreground group (`./quorvanel &`, or stopped and continued with
// `bg`) nothing reaches the terminal: no setting, no frame, and the text lines
// and their clearing wait. Once the process is in front, with or without a
// SIGCONT (`fg` of a job that was never stopped sends none), the next call or
// the writer thread (which looks every 24 ms meanwhile) takes the terminal and
// repaints.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/terminal/capabilities.h"
#include "platform/posix/frame_writer.h"
#include "platform/posix/posix.h"
#include "platform/ticks.h"

namespace platform {

namespace posix {

namespace {

bool bound = false;

// The latest frame, shown again when the terminal needs it between frames.
CharInfo last_frame[SCREEN_CELLS];
bool have_frame = false;

using Locked = ConsoleLocked;

// ---- text lines, and the terminal taken when the process is in front --------

// Text the program writes while the terminal is not its own waits here, with
// the clearing before it, until the terminal is its own. Lines that do not
// fit are dropped.
char owed_text[4096];
std::size_t owed_text_size = 0;
bool clear_owed = false;
// The user's screen has been scrolled up into the scrollback (once a run).
bool screen_kept = false;

// Clears the screen for text lines, in the terminal's current colours. The
// first time, what the terminal shows (the user's screen) is scrolled up
// into its scrollback first: as many line feeds as the screen has rows,
// written where the cursor is, push every row from the top down to the
// cursor's own off the top of the screen, and every terminal with
// scrollback keeps lines that leave it that way, where xterm, konsole,
// kitty, urxvt and mlterm drop what an erase of the whole screen (ED 2)
// removes. Then the screen is erased from the top left down (ED 0): VTE
// would add a screenful of blank lines to its scrollback for an ED 2. The
// lock is held.
void clear_for_text() {
  if (!screen_kept) {
    screen_kept = true;
    struct winsize ws{};
    if (::ioctl(OUT_FD, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) {
      char feeds[64];
      std::memset(feeds, '\n', sizeof feeds);
      for (std::size_t left = ws.ws_row; left > 0 && !output_gone();) {
        const std::size_t n = left < sizeof feeds ? left : sizeof feeds;
        write_all(feeds, n);
        left -= n;
      }
    }
  }
  if (!output_gone()) write_all("\x1b[H\x1b[J", 6);
}

// The text owed since the process went on in the background. Once the
// program's screen is wanted the text and its clearing are past: the user's
// screen stays as it is, and the program's own comes up over it. The lock is
// held.
void write_owed_text() {
  if (!wanted.alt_screen && !output_gone()) {
    if (clear_owed) clear_for_text();
    if (owed_text_size > 0 && !output_gone()) write_all(owed_text, owed_text_size);
  }
  clear_owed = false;
  owed_text_size = 0;
}

// The terminal's contents are unknown: the rest of a frame taken in part is
// forgotten, with the answers owed for the frames (the give-back waited for
// them), and the next frame repaints everything.
void forget_frames() {
  terminal::writer_forget(frame_writer);
  terminal::link_forget(terminal_link);
}

// The whole-screen write, by the program or by the writer thread; the lock
// is held.
void present(const CharInfo* cells) {
  if (!in_foreground() || terminal_owed()) {
    // In the background, or in front again with the terminal not yet taken
    // (the process group may change between two looks): draw nothing until
    // the terminal is ours, then everything.
    forget_frames();
    frame_writer.behind = true;
    terminal::link_backlog(terminal_link, true, monotonic_ns());
    return;
  }
  if (resized) {
    resized = 0;
    frame_writer.size_unknown = true;
  }
  // The answers come in first: they may free the frame to go.
  take_input();
  const std::int64_t now = monotonic_ns();
  terminal::writer_present(frame_writer, cells, terminal_link, now);
  terminal::link_backlog(terminal_link, terminal::writer_backed_up(frame_writer), now);
}

// ---- the program's terminal -------------------------------------------------------

void open_frame_fd(int& fd, bool& nonblocking) {
  fd = OUT_FD;
  nonblocking = false;
  if (!out_tty) return;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", OUT_FD);
  int own = ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (own < 0) {
    if (const char* name = ::ttyname(OUT_FD)) own = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  if (own >= 0 && !same_terminal(own, OUT_FD)) {
    ::close(own);
    own = -1;
  }
  if (own >= 0) {
    fd = own;
    nonblocking = true;
  }
}

// At every call that writes: the terminal taken again if need be, and the
// rest of a frame taken in part out before any other bytes.
void before_writing() {
  follow_signals();
  terminal::writer_settle(frame_writer);
  terminal::link_backlog(terminal_link, terminal::writer_backed_up(frame_writer), monotonic_ns());
}

}  // namespace

// ---- for the rest of platform/posix -------------------------------------------------

// Something the program wants of its terminal is not applied: the process
// was in the background meanwhile.
bool terminal_owed() {
  if (clear_owed || owed_text_size > 0) return true;
  if (in_tty && wanted.raw && !applied.raw) return true;
  return out_tty && !output_gone() &&
         ((wanted.alt_screen && !applied.alt_screen) || (wanted.wrap_off && !applied.wrap_off) ||
          (wanted.title && !applied.title) || (wanted.cursor_hidden && !applied.cursor_hidden));
}

// In front: after a resume, or after time in the background, take the
// terminal (again); the screen is repainted. Continued in the background
// after a stop no handler saw (SIGSTOP, then `bg`): give back what is still
// applied. The lock is held.
void follow_signals() {
  if (!in_foreground()) {
    if (resumed) {
      resumed = 0;
      forget_frames();
      give_back();
    }
    return;
  }
  if (resumed || terminal_owed()) {
    resumed = 0;
    // The frame taken in part was cut off by the handover (give_back ended
    // its sequence): the terminal is repainted whole.
    forget_frames();
    input_resumed();
    write_owed_text();
    apply_wanted();
    ask_terminal();
    resized = 1;
  }
}

// The terminal wants the latest frame (again, or the rest of it).
bool repaint_due() {
  return have_frame && out_tty && !output_gone() &&
         (resized || frame_writer.size_unknown || writer_behind(frame_writer));
}

terminal::FrameWriter frame_writer;

void on_screen_entered() { encoder_invalidate(frame_writer.encoder); }

bool output_gone() { return output_broken || frame_writer.broken; }

int nonblocking_terminal_fd() { return frame_writer.nonblocking && frame_writer.fd >= 0 ? frame_writer.fd : -1; }

bool frame_held(std::int64_t now) {
  return frame_writer.pending_size == 0 && terminal::link_frame_held(terminal_link, now);
}

void repaint() { present(last_frame); }

}  // namespace posix

using namespace posix;

// ---- console.h --------------------------------------------------------------------

// The program's main, before anything else: the terminal's capabilities, the
// frame writer, the handlers, raw keys, and the writer thread.
void console_bind() {
  if (bound) return;
  bound = true;
  in_tty = ::isatty(IN_FD) == 1;
  out_tty = ::isatty(OUT_FD) == 1;
  const terminal::Capabilities caps = terminal::read_capabilities();
  linux_console = !caps.bright_background;
  title_stack = caps.title_stack;
  int fd = OUT_FD;
  bool nonblocking = false;
  open_frame_fd(fd, nonblocking);
  terminal::writer_init(frame_writer, fd, nonblocking, caps.form, caps.bright_background);
  frame_writer.interrupted = &resumed;
  input_bind();
  install_signal_handlers();
  if (save_user_settings()) {
    wanted.raw = 1;
    apply_wanted();
    ask_terminal();
  }
  if (in_tty || out_tty) start_writer();
}

// Owed until the process is in front again when it is in the background.
void console_clear() {
  Locked lock;
  before_writing();
  if (!out_tty || output_gone()) return;
  if (!in_foreground()) {
    clear_owed = true;
    owed_text_size = 0;
    return;
  }
  clear_for_text();
}

void console_write_line(const char* text) {
  Locked lock;
  before_writing();
  if (output_gone()) return;
  // One write, so that the line cannot be torn by another writer.
  char line[1024];
  std::size_t n = std::strlen(text);
  if (n > sizeof line - 1) n = sizeof line - 1;
  std::memcpy(line, text, n);
  line[n++] = '\n';
  if (out_tty && !in_foreground()) {
    if (n <= sizeof owed_text - owed_text_size) {
      std::memcpy(owed_text + owed_text_size, line, n);
      owed_text_size += n;
    }
    return;
  }
  write_all(line, n);
}

// A terminal has one screen of the program's.
ScreenHandle screen_create() { return 1; }

// The alternate screen.
void screen_activate(ScreenHandle) {
  Locked lock;
  before_writing();
  wanted.alt_screen = 1;
  apply_wanted();
}

void screen_set_size(ScreenHandle, int, int) {
  // The picture is always 80 x 50; the user's window is never resized. The
  // picture is centred in whatever size the terminal has.
  resized = 1;
}

// Mode 0: wrapping off.
void screen_set_mode(ScreenHandle, unsigned mode) {
  Locked lock;
  before_writing();
  constexpr unsigned WRAP_AT_EOL = 0x2;
  wanted.wrap_off = (mode & WRAP_AT_EOL) == 0;
  if (!wanted.wrap_off) set_wrap_on();
  apply_wanted();
}

void screen_set_title(const char* title) {
  Locked lock;
  before_writing();
  // Only a title the terminal gives back afterwards: elsewhere the show's
  // would stay in the window's title bar (st, urxvt) or go unseen (the Linux
  // console).
  if (!title_stack) return;
  set_title(title);
  wanted.title = 1;
  apply_wanted();
}

void screen_set_cursor(ScreenHandle, unsigned, bool visible) {
  Locked lock;
  before_writing();
  wanted.cursor_hidden = !visible;
  if (visible) set_cursor_shown();
  apply_wanted();
}

void screen_write(ScreenHandle, const CharInfo* cells) {
  Locked lock;
  follow_signals();
  if (!out_tty || output_gone()) return;
  std::memcpy(last_frame, cells, sizeof last_frame);
  have_frame = true;
  present(last_frame);
  // A frame the terminal took in part: the writer thread, asleep until
  // something is due, waits for room now and sends the rest as soon as the
  // terminal takes more, not at the next frame.
  if (writer_behind(frame_writer)) writer_wake();
}

}  // namespace platform
