// The terminal in place of the Windows console: platform/console.h, ticks.h
// and process.h for POSIX terminals.
//
// What the program changes on its terminal is recorded twice: what it wants
// (raw keys, the alternate screen, wrapping off, its title, no cursor) and
// what is applied right now. give_back() undoes whatever is applied, with
// plain write() and tcsetattr() only, so signal handlers use it too; it runs
// on every way out: the end of the show, process_exit, atexit, the quit
// signals, the fatal signals, and a stop from outside (SIGTSTP), after which
// apply_wanted() applies what is wanted once more and the next frame repaints.
// While the program's screen is shown, standard error (when it is the same
// terminal) is held in a file and written out once the terminal is given back.
//
// Frames never wait for the terminal: they are written through a description
// of the terminal of the program's own, opened non-blocking (so the shell's
// standard output stays as it was). A frame the terminal cannot take at once
// is dropped, and the next one is encoded against what the terminal really
// shows; a frame it takes in part is finished, without waiting, before any
// later frame, and until then later frames are dropped. So a slow terminal or
// link costs frames, never the show's clock, and the picture is at most the
// one frame in the terminal's queue behind.
//
// Ways out and their exit status:
//   end of show, quit key            the program's own code (0, or 1 after a
//                                    failed music start)
//   SIGINT, SIGTERM, SIGHUP, SIGQUIT terminal given back, then exit code 128 +
//                                    the signal number (130, 143, 129, 131)
//   SIGSEGV, SIGBUS, SIGFPE, SIGILL, terminal given back, then the signal's
//   SIGABRT                          earlier action: death by that signal, or
//                                    a sanitizer's report
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/posix/encoder.h"
#include "platform/posix/keys.h"
#include "platform/posix/noise.h"
#include "platform/process.h"
#include "platform/ticks.h"

namespace platform {

namespace {

using terminal::Encoder;
using terminal::KeyQueue;

constexpr int IN_FD = 0;
constexpr int OUT_FD = 1;

bool bound = false;
bool in_tty = false;   // keys come from a terminal (raw mode applies)
bool out_tty = false;  // frames go to a terminal
bool linux_console = false;
pthread_t main_thread;

struct termios user_termios;  // as the user had it, given back at the end
struct termios raw_termios;

// What the program wants of its terminal, and what is applied now. Written by
// the main thread and by signal handlers.
struct Settings {
  volatile sig_atomic_t raw;
  volatile sig_atomic_t alt_screen;
  volatile sig_atomic_t wrap_off;
  volatile sig_atomic_t title;
  volatile sig_atomic_t cursor_hidden;
};
Settings wanted{};
Settings applied{};

volatile sig_atomic_t resized = 1;        // SIGWINCH: read the size again
volatile sig_atomic_t resumed = 0;        // SIGCONT: take the terminal again
volatile sig_atomic_t stopping = 0;       // inside the SIGTSTP handler
volatile sig_atomic_t output_broken = 0;  // the terminal is gone

char title_text[256];
std::size_t title_length = 0;

Encoder encoder;
KeyQueue keys;

// The terminal again, non-blocking, for frames; -1 where it cannot be opened
// (then a frame goes out only when the terminal has room, and in one write).
int frame_fd = -1;
// The rest of a frame the terminal took in part, inside encoder.out (no
// frame is encoded until it is gone).
const char* pending = nullptr;
std::size_t pending_size = 0;
// The terminal shows an older frame than last_frame (one was dropped).
bool behind = false;
// The latest frame, shown again when the terminal needs it between frames.
CharInfo last_frame[SCREEN_CELLS];
bool have_frame = false;

alignas(16) char signal_stack[65536];

// ---- writing ----------------------------------------------------------------

// Writes everything, waiting when the terminal is busy. False when the output
// is gone (the terminal hung up, the reader closed the pipe).
bool write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(OUT_FD, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      struct pollfd p{OUT_FD, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      output_broken = 1;
      return false;
    }
  }
  return true;
}

// Nanoseconds on the monotonic clock. Async-signal-safe.
std::int64_t monotonic_ns() {
  struct timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The whole give-back, on every way out, waits at most this long for a
// terminal that does not read (a stalled link, a suspended window): the
// process then ends whether or not the terminal took the bytes.
constexpr std::int64_t GIVE_BACK_NS = 1000000000;

// Writes what the terminal takes before the deadline. Through the program's
// own non-blocking description of the terminal where there is one; else on
// standard output in pieces no larger than the room a terminal promises
// when it polls writable (256 bytes), so that no write blocks. False when
// time ran out or the output is gone. Async-signal-safe.
bool write_within(const char* data, std::size_t size, std::int64_t deadline_ns) {
  const int own = frame_fd;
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
    const ssize_t n = ::write(fd, data, own >= 0 || size < 256 ? size : 256);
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
    if (n > 0 && out_tty && !output_broken) write_all(text, n);
    n = 0;
  }
  void send_within(std::int64_t deadline_ns) {
    if (n > 0 && out_tty && !output_broken) write_within(text, n, deadline_ns);
    n = 0;
  }
};

void settle_pending();
void drop_pending();

bool in_foreground() {
  if (!out_tty && !in_tty) return true;
  const pid_t group = ::tcgetpgrp(out_tty ? OUT_FD : IN_FD);
  return group < 0 || group == ::getpgrp();
}

// ---- messages written while the program's screen is shown --------------------

// Standard error on the same terminal would write into the picture, and what
// it says would vanish with the program's screen. While the screen is shown
// it goes to an anonymous file in memory instead (no folder is needed, so
// TMPDIR does not matter), and is written out on the terminal when the
// terminal is given back, without the sound libraries' noise.
int held_stderr = -1;                  // the terminal's standard error, kept
int message_file = -1;                 // where standard error goes meanwhile
volatile sig_atomic_t holding = 0;     // standard error is redirected now

bool same_terminal(int a, int b) {
  struct stat sa{}, sb{};
  return ::isatty(a) == 1 && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

void hold_messages() {
  if (holding || !out_tty || !same_terminal(STDERR_FILENO, OUT_FD)) return;
  if (message_file < 0) message_file = ::memfd_create("quorvanel-messages", MFD_CLOEXEC);
  if (message_file < 0) return;
  if (held_stderr < 0) held_stderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (held_stderr < 0) return;
  std::fflush(stderr);
  if (::dup2(message_file, STDERR_FILENO) >= 0) holding = 1;
}

// Writes one held line unless it is library noise.
void release_line(const char* line, std::size_t size, bool noise, std::int64_t deadline_ns) {
  if (!noise && size > 0) write_within(line, size, deadline_ns);
}

// Standard error is the terminal again; what was held goes out on it, line by
// line, noise left out, until the deadline. Async-signal-safe.
void release_messages(std::int64_t deadline_ns) {
  if (!holding) return;
  holding = 0;
  ::dup2(held_stderr, STDERR_FILENO);
  // A line longer than the buffer goes out in pieces, judged by its first.
  char line[1024];
  std::size_t used = 0;
  bool continued = false, noise = false;
  char buf[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(message_file, buf, sizeof buf, at);
    if (n <= 0) break;
    at += n;
    for (ssize_t i = 0; i < n; ++i) {
      line[used++] = buf[i];
      const bool end = buf[i] == '\n';
      if (!end && used < sizeof line) continue;
      if (!continued) noise = terminal::library_noise(line, used);
      release_line(line, used, noise, deadline_ns);
      continued = !end;
      used = 0;
    }
  }
  if (used > 0) release_line(line, used, continued ? noise : terminal::library_noise(line, used), deadline_ns);
  ::ftruncate(message_file, 0);
  ::lseek(message_file, 0, SEEK_SET);
}

// ---- giving back and taking again ---------------------------------------------

// Undoes every applied setting. Async-signal-safe. The bytes that undo the
// screen's settings and the held messages get about a second in all; the
// terminal's settings do not wait for the terminal. In the background (the
// process was stopped, and the shell took the terminal and put its own
// settings back) the settings are the shell's and stay as they are.
void give_back() {
  const std::int64_t deadline = monotonic_ns() + GIVE_BACK_NS;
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
      // The Linux console has no alternate screen: clear the picture away.
      s.add(linux_console ? "\x1b[H\x1b[2J" : "\x1b[?1049l");
    }
    applied.cursor_hidden = 0;
    applied.wrap_off = 0;
    applied.title = 0;
    applied.alt_screen = 0;
    s.send_within(deadline);
  }
  release_messages(deadline);
  if (in_tty && applied.raw) {
    if (in_foreground()) {
      // Keys pressed and not read would go to the shell: drop them.
      ::tcflush(IN_FD, TCIFLUSH);
      ::tcsetattr(IN_FD, TCSANOW, &user_termios);
    }
    applied.raw = 0;
  }
}

void make_raw() {
  raw_termios = user_termios;
  raw_termios.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // Ctrl+S, Ctrl+Q and Enter are keys like any other. Output processing stays
  // on, so text lines end in CR LF.
  raw_termios.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  raw_termios.c_cc[VMIN] = 1;
  raw_termios.c_cc[VTIME] = 0;
}

// Applies what is wanted and not applied. Main thread only. Nothing while
// the process is in the background: the terminal is the shell's then (with
// SIGTTOU ignored, the settings would be changed under it without a word).
void apply_wanted() {
  if (!in_foreground()) return;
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
    terminal::encoder_invalidate(encoder);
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

// ---- text lines, and the terminal in the background --------------------------

// Text the program writes while the terminal is not its own (the process is
// in the background) waits here, with the clearing before it, until the
// terminal is its own: a background job leaves the shell's screen alone.
// Lines that do not fit are dropped.
char owed_text[4096];
std::size_t owed_text_size = 0;
bool clear_owed = false;
// The user's screen has been scrolled up into the scrollback once.
bool screen_kept = false;

// Clears the screen for text lines, in the terminal's current colours. The
// first time, what the terminal shows (the user's screen) is scrolled up into
// its scrollback first: as many line feeds as the screen has rows, from where
// the cursor is, move every row up to the cursor's off the top, and every
// terminal with scrollback keeps lines that leave it that way, where many
// (xterm, konsole, kitty, urxvt, mlterm) drop what an erase of the whole
// screen removes. The screen is then erased from the top left down (ED 0, not
// ED 2: VTE would keep a screenful of blank lines for ED 2 as well).
void clear_for_text() {
  if (!screen_kept) {
    screen_kept = true;
    struct winsize ws{};
    if (::ioctl(OUT_FD, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) {
      char feeds[64];
      std::memset(feeds, '\n', sizeof feeds);
      for (std::size_t left = ws.ws_row; left > 0 && !output_broken;) {
        const std::size_t n = left < sizeof feeds ? left : sizeof feeds;
        write_all(feeds, n);
        left -= n;
      }
    }
  }
  if (!output_broken) write_all("\x1b[H\x1b[J", 6);
}

// Writes the text owed since the program went on in the background. Once the
// program's screen is wanted the text and its clearing are past: the user's
// screen is left as it is, and the program's own comes up over it.
void write_owed_text() {
  if (!wanted.alt_screen && !output_broken) {
    if (clear_owed) clear_for_text();
    if (owed_text_size > 0 && !output_broken) write_all(owed_text, owed_text_size);
  }
  clear_owed = false;
  owed_text_size = 0;
}

// Something the program wants of its terminal is not applied: the process
// went on in the background, or was stopped and continued there.
bool terminal_owed() {
  if (clear_owed || owed_text_size > 0) return true;
  if (in_tty && wanted.raw && !applied.raw) return true;
  return out_tty && !output_broken &&
         ((wanted.alt_screen && !applied.alt_screen) || (wanted.wrap_off && !applied.wrap_off) ||
          (wanted.title && !applied.title) || (wanted.cursor_hidden && !applied.cursor_hidden));
}

// At every entry from the program: when the process is (again) in the
// foreground, with or without a SIGCONT (`fg` of a job that was never
// stopped sends none), take the terminal; the next frame repaints. Continued
// in the background after a stop no handler saw (SIGSTOP, then `bg`), give
// back what is still applied.
void follow_signals() {
  if (!in_foreground()) {
    if (resumed) {
      resumed = 0;
      drop_pending();
      give_back();
    }
    return;
  }
  if (resumed || terminal_owed()) {
    resumed = 0;
    // The frame taken in part was cut off by the handover (give_back ended
    // its sequence): the terminal is repainted whole.
    drop_pending();
    write_owed_text();
    apply_wanted();
    resized = 1;
    terminal::encoder_invalidate(encoder);
  }
}

// ---- signal handlers -----------------------------------------------------------

// Handlers that write to the terminal run on the main thread, so that their
// bytes never mix with a frame being written; other threads pass them on.
bool pass_to_main(int sig) {
  if (pthread_equal(pthread_self(), main_thread)) return false;
  pthread_kill(main_thread, sig);
  return true;
}

void on_quit_signal(int sig) {
  if (pass_to_main(sig)) return;
  give_back();
  _exit(128 + sig);
}

// What each fatal signal did before the program's handler: the default
// death, or a sanitizer's report.
struct sigaction before_fatal[NSIG];

void on_fatal_signal(int sig, siginfo_t* info, void*) {
  give_back();
  sigaction(sig, &before_fatal[sig], nullptr);
  // A signal that was sent (kill, abort) is sent again; after a fault the
  // return runs the faulting instruction again, so the earlier handler sees
  // the real fault.
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

void on_stop_signal(int sig) {
  if (pass_to_main(sig)) return;
  const int saved_errno = errno;
  stopping = 1;
  give_back();
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued.
  struct sigaction sa{};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &sa, nullptr);
  stopping = 0;
  resumed = 1;
  errno = saved_errno;
}

void on_continue_signal(int) {
  // Also after SIGSTOP, which no handler sees: the shell may have changed the
  // terminal meanwhile.
  if (!stopping) resumed = 1;
}

void on_resize_signal(int) { resized = 1; }

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void give_back_at_exit() {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  give_back();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// ---- size and colours ----------------------------------------------------------

void read_size() {
  struct winsize ws{};
  if (::ioctl(OUT_FD, TIOCGWINSZ, &ws) == 0) {
    terminal::encoder_set_size(encoder, ws.ws_col, ws.ws_row);
  } else {
    terminal::encoder_set_size(encoder, 0, 0);
  }
}

// The terminfo entry's colour count: -2 when no entry is found.
int find_terminfo_colours(const char* term) {
  if (term == nullptr || *term == '\0' || std::strchr(term, '/') != nullptr) return -2;
  char dirs[8][512];
  int count = 0;
  auto add = [&](const char* dir, const char* suffix) {
    if (dir != nullptr && *dir != '\0' && count < 8)
      std::snprintf(dirs[count++], sizeof dirs[0], "%s%s", dir, suffix);
  };
  add(std::getenv("TERMINFO"), "");
  add(std::getenv("HOME"), "/.terminfo");
  if (const char* list = std::getenv("TERMINFO_DIRS")) {
    char copy[1024];
    std::snprintf(copy, sizeof copy, "%s", list);
    char* save = nullptr;
    for (char* d = strtok_r(copy, ":", &save); d != nullptr; d = strtok_r(nullptr, ":", &save)) add(d, "");
  }
  add("/etc/terminfo", "");
  add("/lib/terminfo", "");
  add("/usr/share/terminfo", "");
  for (int i = 0; i < count; ++i) {
    char path[1024];
    for (int form = 0; form < 2; ++form) {
      const int length =
          form == 0 ? std::snprintf(path, sizeof path, "%s/%c/%s", dirs[i], term[0], term)
                    : std::snprintf(path, sizeof path, "%s/%02x/%s", dirs[i], static_cast<unsigned char>(term[0]), term);
      if (length < 0 || length >= static_cast<int>(sizeof path)) continue;
      const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      unsigned char data[8192];
      const ssize_t n = ::read(fd, data, sizeof data);
      ::close(fd);
      if (n > 0) return terminal::terminfo_colours(data, static_cast<std::size_t>(n));
    }
  }
  return -2;
}

// ---- keys ----------------------------------------------------------------------

// Takes what standard input has ready, without waiting.
void read_ready_input() {
  if (keys.at_end || terminal::keys_room(keys) == 0) return;
  if (in_tty && !in_foreground()) return;
  struct pollfd p{IN_FD, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return;
  if (p.revents & POLLNVAL) {
    keys.at_end = true;
    return;
  }
  unsigned char data[terminal::KEY_QUEUE_SIZE];
  const ssize_t n = ::read(IN_FD, data, terminal::keys_room(keys));
  if (n > 0) {
    terminal::keys_feed(keys, data, static_cast<std::size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    keys.at_end = true;
  }
}

// How much of some bytes the terminal took at once.
enum class Taken { all, part, none, gone };

// Writes what the terminal takes now, from data + done on; done grows by what
// was taken. A resume in the middle stops the frame: the terminal is given
// back and taken again meanwhile, and gets a whole new frame.
Taken write_now(const char* data, std::size_t size, std::size_t& done) {
  if (frame_fd < 0) {
    struct pollfd p{OUT_FD, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0) return Taken::none;
    if ((p.revents & POLLOUT) == 0) return (p.revents & (POLLERR | POLLHUP)) != 0 ? Taken::gone : Taken::none;
    if (!write_all(data + done, size - done)) return Taken::gone;
    done = size;
    return Taken::all;
  }
  while (done < size) {
    if (resumed) return done > 0 ? Taken::part : Taken::none;
    const ssize_t n = ::write(frame_fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return done > 0 ? Taken::part : Taken::none;
    } else {
      output_broken = 1;
      return Taken::gone;
    }
  }
  return Taken::all;
}

// Forgets the rest of a frame taken in part: the terminal is repainted next.
void drop_pending() {
  if (pending_size == 0) return;
  pending_size = 0;
  terminal::encoder_invalidate(encoder);
}

// Sends more of the frame taken in part; true once it is all gone and
// committed.
bool finish_pending() {
  if (pending_size == 0) return true;
  std::size_t done = 0;
  switch (write_now(pending, pending_size, done)) {
    case Taken::all:
      pending_size = 0;
      terminal::commit_frame(encoder);
      return true;
    case Taken::part:
      pending += done;
      pending_size -= done;
      return false;
    case Taken::none:
      return false;
    case Taken::gone:
      drop_pending();
      return false;
  }
  return false;
}

// The rest of a frame taken in part goes out before any other bytes, waiting
// for the terminal if need be, so that nothing lands inside its sequences.
void settle_pending() {
  if (pending_size == 0) return;
  if (!output_broken && write_all(pending, pending_size)) {
    pending_size = 0;
    terminal::commit_frame(encoder);
  } else {
    drop_pending();
  }
}

// The whole-screen write: the frame encoded against what the terminal shows
// and written in one write, or dropped when the terminal cannot take it now.
void present(const CharInfo* cells) {
  if (!in_foreground() || terminal_owed()) {
    // In the background, or just back in front and the terminal not yet
    // taken (the process group may change between two looks): draw nothing
    // until the terminal is ours again, then everything.
    drop_pending();
    terminal::encoder_invalidate(encoder);
    behind = true;
    return;
  }
  if (!finish_pending()) {
    behind = true;
    return;
  }
  // No room at all: the frame is dropped before it costs an encoding.
  struct pollfd room{frame_fd >= 0 ? frame_fd : OUT_FD, POLLOUT, 0};
  if (::poll(&room, 1, 0) == 0) {
    behind = true;
    return;
  }
  if (resized) {
    resized = 0;
    read_size();
  }
  const std::string_view bytes = terminal::encode_frame(encoder, cells);
  behind = false;
  if (bytes.empty()) {
    terminal::commit_frame(encoder);
    return;
  }
  std::size_t done = 0;
  switch (write_now(bytes.data(), bytes.size(), done)) {
    case Taken::all:
      terminal::commit_frame(encoder);
      break;
    case Taken::part:
      pending = bytes.data() + done;
      pending_size = bytes.size() - done;
      break;
    case Taken::none:
      behind = true;  // not committed: the next frame is encoded against the last one shown
      break;
    case Taken::gone:
      terminal::encoder_invalidate(encoder);
      break;
  }
}

void open_frame_fd() {
  if (!out_tty || frame_fd >= 0) return;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", OUT_FD);
  int fd = ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (const char* name = ::ttyname(OUT_FD)) fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd >= 0 && !same_terminal(fd, OUT_FD)) {
    ::close(fd);
    fd = -1;
  }
  frame_fd = fd;
}

}  // namespace

// ---- console.h --------------------------------------------------------------------

void console_bind() {
  if (bound) return;
  bound = true;
  main_thread = pthread_self();
  in_tty = ::isatty(IN_FD) == 1;
  out_tty = ::isatty(OUT_FD) == 1;
  const char* term = std::getenv("TERM");
  const char* colorterm = std::getenv("COLORTERM");
  // GNU screen (before 5.0) shows no 24-bit colour but passes on the
  // COLORTERM of the terminal it runs in; tmux converts what it cannot show.
  if (std::getenv("STY") != nullptr && std::getenv("TMUX") == nullptr) colorterm = nullptr;
  linux_console = !terminal::has_bright_background(term);
  open_frame_fd();
  terminal::encoder_init(encoder, terminal::choose_colour_form(term, colorterm, find_terminfo_colours(term)),
                         !linux_console);
  terminal::keys_reset(keys);

  stack_t ss{};
  ss.ss_sp = signal_stack;
  ss.ss_size = sizeof signal_stack;
  sigaltstack(&ss, nullptr);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) install(sig, on_quit_signal, 0);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction sa{};
    sa.sa_sigaction = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    sigaction(sig, &sa, &before_fatal[sig]);
  }
  install(SIGTSTP, on_stop_signal, SA_RESTART);
  install(SIGCONT, on_continue_signal, SA_RESTART);
  install(SIGWINCH, on_resize_signal, SA_RESTART);
  // A closed reader or a terminal in the background makes writes fail, not
  // end or stop the show.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);
  signal(SIGTTIN, SIG_IGN);
  std::atexit(give_back_at_exit);

  if (in_tty && ::tcgetattr(IN_FD, &user_termios) == 0) {
    make_raw();
    wanted.raw = 1;
    apply_wanted();
  }
}

void console_clear() {
  follow_signals();
  settle_pending();
  if (!out_tty || output_broken) return;
  if (!in_foreground()) {
    clear_owed = true;
    owed_text_size = 0;
    return;
  }
  clear_for_text();
}

void console_write_line(const char* text) {
  follow_signals();
  settle_pending();
  if (output_broken) return;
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

ScreenHandle screen_create() { return 1; }

void screen_activate(ScreenHandle) {
  follow_signals();
  settle_pending();
  wanted.alt_screen = 1;
  apply_wanted();
}

void screen_set_size(ScreenHandle, int, int) {
  // The picture is always 80 x 50; the user's window is never resized. The
  // picture is centred in whatever size the terminal has.
  resized = 1;
}

void screen_set_mode(ScreenHandle, unsigned mode) {
  follow_signals();
  settle_pending();
  constexpr unsigned WRAP_AT_EOL = 0x2;
  wanted.wrap_off = (mode & WRAP_AT_EOL) == 0;
  if (!wanted.wrap_off && applied.wrap_off) {
    Sequence s;
    s.add("\x1b[?7h");
    applied.wrap_off = 0;
    s.send();
  }
  apply_wanted();
}

void screen_set_title(const char* title) {
  follow_signals();
  settle_pending();
  if (linux_console) return;  // no title to show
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
  wanted.title = 1;
  apply_wanted();
}

void screen_set_cursor(ScreenHandle, unsigned, bool visible) {
  follow_signals();
  settle_pending();
  wanted.cursor_hidden = !visible;
  if (visible && applied.cursor_hidden) {
    Sequence s;
    s.add("\x1b[?25h");
    applied.cursor_hidden = 0;
    s.send();
  }
  apply_wanted();
}

void screen_write(ScreenHandle, const CharInfo* cells) {
  follow_signals();
  if (!out_tty || output_broken) return;
  std::memcpy(last_frame, cells, sizeof last_frame);
  have_frame = true;
  present(last_frame);
}

bool key_poll() {
  follow_signals();
  // The waits between frames poll without presenting: a terminal resized or
  // given back meanwhile gets the screen as it was at once, not at the next
  // frame.
  // So does a frame that was dropped or taken in part: the terminal catches
  // up with the latest frame as soon as it can.
  if ((resized || behind || pending_size > 0) && have_frame && out_tty && !output_broken) present(last_frame);
  if (keys.remembered) return true;
  if (keys.count == 0) read_ready_input();
  return terminal::keys_take(keys);
}

void key_wait() {
  for (;;) {
    sleep_ms(1);
    if (key_poll()) break;
    if (keys.at_end) return;
  }
  terminal::keys_consume(keys);
}

// ---- ticks.h --------------------------------------------------------------------

std::uint32_t tick_ms() {
  struct timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

void sleep_ms(std::uint32_t ms) {
  struct timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  struct timespec rem{};
  while (nanosleep(&req, &rem) == -1 && errno == EINTR) req = rem;
}

// ---- process.h ------------------------------------------------------------------

void process_exit(int code) {
  give_back_at_exit();
  std::exit(code);
}

}  // namespace platform
