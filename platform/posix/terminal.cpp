// platform/posix/terminal: the terminal's modes and giving them back.
//
// What the program changes on its terminal is recorded twice: what it wants
// (raw keys, the alternate screen, wrapping off, its title, no cursor) and
// what is applied right now. give_back() undoes whatever is applied, with
// plain write() and tcsetattr() only, so signal handlers use it too; it runs
// on every way out: the end of the show, process_exit, atexit, the quit
// signals, the fatal signals, and a stop from outside (SIGTSTP), after which
// apply_wanted() applies what is wanted once more and the screen is repainted.
//
// The terminal is the process's only while its process group is the
// terminal's foreground group: in the background (`./quorvanel &`) nothing
// is applied, and the console takes the terminal once the process is in
// front (console.cpp). Giving back never waits long for a terminal that does
// not read (a stalled link, a suspended window): frames still queued for it
// are dropped, so the give-back goes out first, and the answers it still
// owes the frame writer are awaited a short while (input.cpp), so that they
// do not reach the shell.
#include <errno.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix/posix.h"

namespace platform::posix {

bool in_tty = false;
bool out_tty = false;
bool linux_console = false;
bool title_stack = false;
Settings wanted{};
Settings applied{};
volatile std::sig_atomic_t output_broken = 0;

namespace {

struct termios user_termios;  // as the user had it, given back at the end
struct termios raw_termios;

char title_text[256];
std::size_t title_length = 0;

// The whole give-back, on every way out, waits at most this long for the
// terminal; the process then ends whether or not the terminal took the bytes.
constexpr std::int64_t GIVE_BACK_NS = 1000000000;
// A terminal that polls writable has room for this much at least (the tty
// layer's WAKEUP_CHARS), so a blocking write no larger does not wait.
constexpr std::size_t SAFE_WRITE = 256;

// A small fixed buffer for the setting sequences; safe in signal handlers.
struct Sequence {
  char text[512];
  std::size_t n = 0;
  void add(const char* s) { add(s, std::strlen(s)); }
  void add(const char* s, std::size_t len) {
    if (len > sizeof text - n) len = sizeof text - n;
    std::memcpy(text + n, s, len);
    n += len;
  }
  void send() {
    if (n > 0 && out_tty && !output_gone()) write_all(text, n);
    n = 0;
  }
  void send_within(std::int64_t deadline_ns) {
    if (n > 0 && out_tty && !output_gone()) write_within(text, n, deadline_ns);
    n = 0;
  }
};

void make_raw() {
  raw_termios = user_termios;
  raw_termios.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // Ctrl+S, Ctrl+Q and Enter are keys like any other. Output processing stays
  // on, so text lines end in CR LF.
  raw_termios.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  raw_termios.c_cc[VMIN] = 1;
  raw_termios.c_cc[VTIME] = 0;
}

}  // namespace

bool write_all(const char* data, std::size_t size) {
  if (terminal::write_fully(OUT_FD, data, size)) return true;
  output_broken = 1;
  return false;
}

// Through the frame writer's non-blocking description where there is one;
// else on standard output in pieces no larger than SAFE_WRITE after a poll.
bool write_within(const char* data, std::size_t size, std::int64_t deadline_ns) {
  const int own = nonblocking_terminal_fd();
  const int fd = own >= 0 ? own : OUT_FD;
  while (size > 0) {
    const std::int64_t left_ms = (deadline_ns - monotonic_ns()) / 1000000;
    if (left_ms <= 0) return false;
    struct pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left_ms));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if ((p.revents & POLLOUT) == 0) {
      output_broken = 1;
      return false;
    }
    const ssize_t n = ::write(fd, data, own >= 0 || size < SAFE_WRITE ? size : SAFE_WRITE);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    } else {
      output_broken = 1;
      return false;
    }
  }
  return true;
}

bool same_terminal(int a, int b) {
  struct stat sa{}, sb{};
  return ::isatty(a) == 1 && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

bool in_foreground() {
  if (!out_tty && !in_tty) return true;
  const pid_t group = ::tcgetpgrp(out_tty ? OUT_FD : IN_FD);
  return group < 0 || group == ::getpgrp();
}

bool save_user_settings() {
  if (!in_tty || ::tcgetattr(IN_FD, &user_termios) != 0) return false;
  make_raw();
  return true;
}

void give_back() {
  const std::int64_t now = monotonic_ns();
  const std::int64_t deadline = now + GIVE_BACK_NS;
  if (out_tty && applied.alt_screen && terminal::link_flush_queued(terminal_link.shown, now) && in_foreground()) {
    // Frames still queued for a slow terminal would go out before the
    // give-back, a second or more later; the picture is being left anyway.
    // A terminal that keeps up has nothing queued to lose: the last frame
    // it was given is shown, and the screen it was opened on (a key in the
    // intro ends the show while its first frame is still going out).
    ::tcflush(OUT_FD, TCOFLUSH);
  }
  if (out_tty && (applied.alt_screen || applied.wrap_off || applied.title || applied.cursor_hidden)) {
    Sequence s;
    // CAN ends an escape sequence that a frame interrupted half way; then the
    // frame's synchronized update is closed, the colours reset and the
    // scrolling region (set while a frame scrolls the picture) is the whole
    // screen again.
    s.add("\x18\x1b[?2026l\x1b[0m\x1b[r");
    if (applied.cursor_hidden) s.add("\x1b[?25h");
    if (applied.wrap_off) s.add("\x1b[?7h");
    if (applied.title) s.add("\x1b[23;0t");
    if (applied.alt_screen) {
      // The picture cleared away first: where there is no alternate screen
      // to leave (the Linux console, GNU screen without altscreen, mosh) the
      // shell's prompt then comes on a clean screen; elsewhere the cleared
      // screen is left and the user's comes back.
      s.add("\x1b[H\x1b[2J");
      if (!linux_console) s.add("\x1b[?1049l");
    }
    applied.cursor_hidden = 0;
    applied.wrap_off = 0;
    applied.title = 0;
    applied.alt_screen = 0;
    s.send_within(deadline);
  }
  // Raw keys still apply: the answers owed are read, not echoed.
  await_answers(deadline);
  release_messages(deadline);
  if (in_tty && applied.raw) {
    // Stopped and continued in the background, the shell has put its own
    // settings back: they stay.
    if (in_foreground()) {
      // Keys pressed and not read would go to the shell: drop them.
      ::tcflush(IN_FD, TCIFLUSH);
      ::tcsetattr(IN_FD, TCSANOW, &user_termios);
    }
    applied.raw = 0;
  }
}

void apply_wanted() {
  // In the background the terminal is the shell's (and with SIGTTOU ignored
  // its settings would be changed under it without a word); what the program
  // or its libraries say on standard error meanwhile is held as well, until
  // the program's screen is up (and then until the give-back) or the end.
  if (!in_foreground()) {
    hold_messages();
    return;
  }
  if (in_tty && wanted.raw) {
    if (!applied.raw) {
      // Whatever the terminal has now is the user's (the shell may have set
      // it while the program was stopped).
      ::tcgetattr(IN_FD, &user_termios);
      make_raw();
    }
    ::tcsetattr(IN_FD, TCSANOW, &raw_termios);
    applied.raw = 1;
  }
  if (!out_tty) return;
  Sequence s;
  if (wanted.alt_screen && !applied.alt_screen) {
    s.add(linux_console ? "\x1b[H\x1b[2J" : "\x1b[?1049h");
    applied.alt_screen = 1;
    on_screen_entered();
    hold_messages();
  }
  if (wanted.wrap_off && !applied.wrap_off) {
    s.add("\x1b[?7l");
    applied.wrap_off = 1;
  }
  if (wanted.title && !applied.title) {
    s.add("\x1b[22;0t\x1b]0;");
    s.add(title_text, title_length);
    s.add("\x07");
    applied.title = 1;
  }
  if (wanted.cursor_hidden && !applied.cursor_hidden) {
    s.add("\x1b[?25l");
    applied.cursor_hidden = 1;
  }
  s.send();
}

void set_wrap_on() {
  if (!applied.wrap_off) return;
  Sequence s;
  s.add("\x1b[?7h");
  applied.wrap_off = 0;
  s.send();
}

void set_cursor_shown() {
  if (!applied.cursor_hidden) return;
  Sequence s;
  s.add("\x1b[?25h");
  applied.cursor_hidden = 0;
  s.send();
}

void set_title(const char* title) {
  title_length = 0;
  for (const char* p = title; *p != '\0' && title_length < sizeof title_text - 1; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != 0x7F) title_text[title_length++] = *p;
  }
  if (applied.title) {
    // Already saved the user's: only the text changes.
    Sequence s;
    s.add("\x1b]0;");
    s.add(title_text, title_length);
    s.add("\x07");
    s.send();
  }
}

}  // namespace platform::posix
