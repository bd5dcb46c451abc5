// slowlink: the user's terminal at the far end of a slow link. Runs a
// command on a new pseudo-terminal and plays the terminal for it: a libvterm
// screen takes the bytes as they arrive, and what libvterm answers (its
// output callback: it answers the status request CSI 5 n with CSI 0 n, the
// device attributes request CSI c with CSI ? 1 ; 2 c, and the cursor
// position request itself) goes back to the program as a terminal's answer
// would. Then says, one figure a line (key=value), what a user on that link
// got.
//
//   slowlink [OPTIONS] -- COMMAND [ARGS...]
//
// The link, two models:
//   pty only (default)  the terminal reads the pty's master at RATE
//                       (a token bucket of 5 ms of the rate, at least 256
//                       bytes); its answers go to the master at once
//   --relay             an SSH-like relay: "sshd" drains the master as fast
//                       as it can into a channel of WINDOW bytes (it stops
//                       reading the master while the channel is full: bytes
//                       read and not yet shown by the terminal), which
//                       delivers to the terminal at RATE, each piece LATENCY
//                       after it was sent; the terminal's answers and the
//                       typed key travel back with LATENCY and are then
//                       written to the master
// Options:
//   --rate KIB          the link's rate in KiB/s; 0 or "unlimited" (default):
//                       as fast as the terminal can take
//   --relay             the relay model (above)
//   --window BYTES      the relay's channel, K or M for KiB, MiB (default 2M)
//   --latency MS        the relay's one-way latency (default 20)
//   --size COLSxROWS    the window (default 80x50)
//   --key TEXT@SECONDS  types TEXT at SECONDS after the start (e.g. q@8);
//                       "\e" in TEXT is ESC
//   --duration SECONDS  the run's limit: a command still running then is
//                       ended (SIGTERM, then SIGKILL) and timed_out=1 (60)
//   --drain SECONDS     after the command ended, how long at most the link
//                       goes on delivering what it still holds (default 90)
//   --settle SECONDS    after that, how long the relay still runs before the
//                       shell's input is read (default 1)
//   --answer-delay MS   the terminal answers this long after it processed
//                       the request (default 0; a terminal emulator such as
//                       tmux takes a few milliseconds), before any latency
//   --no-answer         a terminal that never answers
//   --record FILE       the numbered show's record (slowlink_show): picture
//                       numbers are read from the screen and aged from it
//   --from SECONDS      the figures' window begins this long after the start
//                       (default 2) and ends at the key (or the command's end)
//   --series            also the frames that reached the terminal in each
//                       second since the start (series=...)
//   --out FILE          the figures also into FILE (appended)
//   --trace FILE        into FILE every request the terminal processed,
//                       "request t_s bytes", and every frame end, "frame t_s
//                       bytes n made_s": the time since the start, the bytes
//                       delivered by then, and the numbered show's number and
//                       when it was made (-1: none)
//   --format kv|line    one figure a line (default) or all on one line
//
// Figures:
//   frames, frames_per_s    frames the terminal finished drawing in the window:
//                           the end of each synchronized update the frame
//                           writer wraps every frame in (CSI ? 2026 l after a
//                           CSI ? 2026 h), the same before and after the
//                           status requests came in
//   status_requests, da_requests, status_per_s
//                           CSI 5 n and CSI c the terminal processed (all run)
//   pictures, pictures_per_s, age_median_s, age_p95_s, age_max_s,
//   frames_made, frames_dropped
//                           with --record: the numbered show's frames whose
//                           number the screen showed at the end of a frame
//                           (arrival), arrival minus the time the frame was
//                           made, and the frames made in the window that never
//                           reached the screen
//   key_to_exit_s           from the key reaching the pty to the command's end
//   exit_to_giveback_s      from the command's end to the terminal processing
//                           CSI ? 1049 l (negative: before the end)
//   shell_bytes, shell_input, shell_answer
//                           what the terminal sent after the program stopped
//                           reading: the harness keeps the pty's slave open,
//                           and after drain and settle reads its input queue
//                           (escaped), and whether an answer is in it
//   bytes_delivered, answer_bytes, exit_code, timed_out
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "tests/e2e/slow_link/slowlink.h"

namespace slowlink {

namespace {

// ---- options ----------------------------------------------------------------

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "slowlink: %s\nusage: slowlink [OPTIONS] -- COMMAND [ARGS...] (see slowlink.cpp)\n", why);
  std::exit(2);
}

std::size_t parse_bytes(const char* s) {
  char* end = nullptr;
  double v = std::strtod(s, &end);
  if (end != nullptr && (*end == 'K' || *end == 'k')) v *= 1024;
  if (end != nullptr && (*end == 'M' || *end == 'm')) v *= 1024 * 1024;
  return static_cast<std::size_t>(v);
}

// "\e" stands for ESC in a typed key.
std::string parse_key(const std::string& text) {
  std::string k;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'e') {
      k += '\x1b';
      ++i;
    } else {
      k += text[i];
    }
  }
  return k;
}

Options parse(int argc, char** argv) {
  Options o;
  int i = 1;
  auto value = [&](const char* name) -> const char* {
    if (i + 1 >= argc) usage((std::string(name) + " needs a value").c_str());
    return argv[++i];
  };
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    } else if (a == "--rate") {
      const std::string v = value("--rate");
      o.rate = v == "unlimited" ? 0 : std::atof(v.c_str()) * 1024;
    } else if (a == "--relay") {
      o.relay = true;
    } else if (a == "--window") {
      o.window = parse_bytes(value("--window"));
    } else if (a == "--latency") {
      o.latency_s = std::atof(value("--latency")) / 1000;
    } else if (a == "--size") {
      if (std::sscanf(value("--size"), "%dx%d", &o.cols, &o.rows) != 2) usage("--size wants COLSxROWS");
    } else if (a == "--key") {
      const std::string v = value("--key");
      const std::size_t at = v.rfind('@');
      if (at == std::string::npos) usage("--key wants TEXT@SECONDS");
      o.key = parse_key(v.substr(0, at));
      o.key_at_s = std::atof(v.c_str() + at + 1);
    } else if (a == "--duration") {
      o.duration_s = std::atof(value("--duration"));
    } else if (a == "--drain") {
      o.drain_s = std::atof(value("--drain"));
    } else if (a == "--settle") {
      o.settle_s = std::atof(value("--settle"));
    } else if (a == "--answer-delay") {
      o.answer_delay_s = std::atof(value("--answer-delay")) / 1000;
    } else if (a == "--no-answer") {
      o.answer = false;
    } else if (a == "--record") {
      o.record = value("--record");
    } else if (a == "--from") {
      o.from_s = std::atof(value("--from"));
    } else if (a == "--series") {
      o.series = true;
    } else if (a == "--trace") {
      o.trace = value("--trace");
    } else if (a == "--out") {
      o.out = value("--out");
    } else if (a == "--format") {
      const std::string v = value("--format");
      if (v != "kv" && v != "line") usage("--format is kv or line");
      o.one_line = v == "line";
    } else {
      usage(("unknown option " + a).c_str());
    }
  }
  if (i >= argc) usage("no command");
  o.command = argv + i;
  return o;
}

// ---- the link ------------------------------------------------------------------

struct Bucket {
  double rate = 0;  // bytes a second, 0 unlimited
  double tokens = 0, cap = 0;
  std::int64_t last = 0;
  void init(double r, std::int64_t now) {
    rate = r;
    cap = std::max(256.0, r * 0.005);
    tokens = cap;
    last = now;
  }
  void refill(std::int64_t now) {
    if (rate > 0) tokens = std::min(cap, tokens + rate * static_cast<double>(now - last) / 1e9);
    last = now;
  }
  // How many bytes may go now (at most want).
  std::size_t allowance(std::size_t want) const {
    if (rate <= 0) return want;
    return std::min(want, static_cast<std::size_t>(tokens));
  }
  void take(std::size_t n) {
    if (rate > 0) tokens -= static_cast<double>(n);
  }
  // When at least n bytes may go.
  std::int64_t ready_at(std::size_t n, std::int64_t now) const {
    if (rate <= 0 || tokens >= static_cast<double>(n)) return now;
    return now + static_cast<std::int64_t>((static_cast<double>(n) - tokens) / rate * 1e9) + 1;
  }
};

// Bytes on their way, with the time they arrive.
struct InFlight {
  std::uint64_t end;  // channel offset the piece ends at
  std::int64_t due;
};
struct Back {
  std::string bytes;
  std::int64_t due;
  bool key;
};

struct Link {
  Options o;
  int master = -1;
  Bucket bucket;
  // The relay's channel: bytes read from the master, chan[0] at offset base.
  std::string chan;
  std::uint64_t base = 0, sent = 0, delivered = 0;
  std::deque<InFlight> flight;
  std::deque<Back> back;
  std::string to_master;  // due, not yet taken by the master
  bool key_in_to_master = false;
  std::int64_t key_reached = -1;
  bool master_empty = false;  // the last read found nothing
};

std::uint64_t chan_end(const Link& l) { return l.base + l.chan.size(); }

std::size_t read_master(Link& l, char* buf, std::size_t max) {
  const ssize_t n = ::read(l.master, buf, max);
  if (n > 0) {
    l.master_empty = false;
    return static_cast<std::size_t>(n);
  }
  l.master_empty = true;
  return 0;
}

// One turn of the link at time now: what the master has for the terminal,
// what the terminal sends back.
void link_turn(Link& l, Terminal& t, std::int64_t now, bool master_readable) {
  static char buf[1 << 16];
  l.bucket.refill(now);
  if (!l.o.relay) {
    const std::size_t allow = l.bucket.allowance(sizeof buf);
    if (master_readable && allow > 0) {
      const std::size_t n = read_master(l, buf, allow);
      l.bucket.take(n);
      if (n > 0) terminal_feed(t, buf, n, now);
    }
  } else {
    const std::uint64_t held = chan_end(l) - l.delivered;
    if (master_readable && held < l.o.window) {
      const std::size_t n = read_master(l, buf, std::min<std::uint64_t>(sizeof buf, l.o.window - held));
      l.chan.append(buf, n);
    }
    const std::size_t unsent = static_cast<std::size_t>(chan_end(l) - l.sent);
    const std::size_t go = l.bucket.allowance(unsent);
    if (go > 0) {
      l.bucket.take(go);
      l.sent += go;
      l.flight.push_back({l.sent, now + seconds_ns(l.o.latency_s)});
    }
    while (!l.flight.empty() && l.flight.front().due <= now) {
      const std::uint64_t end = l.flight.front().end;
      l.flight.pop_front();
      terminal_feed(t, l.chan.data() + (l.delivered - l.base), static_cast<std::size_t>(end - l.delivered), now);
      l.delivered = end;
    }
    if (l.delivered - l.base > (1u << 20)) {
      l.chan.erase(0, static_cast<std::size_t>(l.delivered - l.base));
      l.base = l.delivered;
    }
  }
  if (!t.answers.empty()) {
    l.back.push_back({t.answers, now + seconds_ns(l.o.answer_delay_s + (l.o.relay ? l.o.latency_s : 0)), false});
    t.answers.clear();
  }
  while (!l.back.empty() && l.back.front().due <= now) {
    l.to_master += l.back.front().bytes;
    if (l.back.front().key) l.key_in_to_master = true;
    l.back.pop_front();
  }
  while (!l.to_master.empty()) {
    const ssize_t n = ::write(l.master, l.to_master.data(), l.to_master.size());
    if (n <= 0) break;
    l.to_master.erase(0, static_cast<std::size_t>(n));
  }
  if (l.key_in_to_master && l.to_master.empty()) {
    l.key_in_to_master = false;
    l.key_reached = now;
  }
}

// When the link next has something to do without the master; now when it
// has something now, or -1 when nothing waits.
std::int64_t link_next(const Link& l, std::int64_t now) {
  std::int64_t next = -1;
  auto at = [&](std::int64_t t) { next = next < 0 ? t : std::min(next, t); };
  if (l.o.relay) {
    const std::size_t unsent = static_cast<std::size_t>(chan_end(l) - l.sent);
    if (unsent > 0) at(l.bucket.ready_at(std::min<std::size_t>(unsent, static_cast<std::size_t>(l.bucket.cap)), now));
    if (!l.flight.empty()) at(l.flight.front().due);
  }
  if (!l.back.empty()) at(l.back.front().due);
  return next;
}

// The link wants bytes from the master now, else when.
std::int64_t master_wanted_at(const Link& l, std::int64_t now) {
  if (l.o.relay) return chan_end(l) - l.delivered < l.o.window ? now : -1;
  return l.bucket.ready_at(static_cast<std::size_t>(std::min(l.bucket.cap, 4096.0)), now);
}

bool link_idle(const Link& l) {
  return l.master_empty && l.flight.empty() && l.back.empty() && l.to_master.empty() &&
         (!l.o.relay || l.sent == chan_end(l));
}

// ---- the command ------------------------------------------------------------------

volatile sig_atomic_t child_done = 0;
std::atomic<std::int64_t> exit_ns{-1};
int wake_pipe[2] = {-1, -1};

void on_child(int) {
  if (!child_done) {
    struct timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    exit_ns.store(static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec);
    child_done = 1;
  }
  const int saved = errno;
  (void)!::write(wake_pipe[1], "x", 1);
  errno = saved;
}

pid_t start_command(const Options& o, int& master, int& slave) {
  struct winsize ws{};
  ws.ws_col = static_cast<unsigned short>(o.cols);
  ws.ws_row = static_cast<unsigned short>(o.rows);
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    std::perror("slowlink: openpty");
    std::exit(2);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(master);
    const int own = ::dup(slave);
    if (own < 0 || login_tty(own) != 0) _exit(126);
    ::close(slave);
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    unsetenv("TMUX");
    unsetenv("STY");
    signal(SIGCHLD, SIG_DFL);
    execvp(o.command[0], o.command);
    _exit(127);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  return pid;
}

// What the terminal sent after the program stopped reading: the slave's
// input queue, read the way a shell's line editor would take it.
std::string read_shell_input(int slave) {
  struct termios tio{};
  if (tcgetattr(slave, &tio) == 0) {
    tio.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tcsetattr(slave, TCSANOW, &tio);
  }
  std::string got;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(slave, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// An answer a terminal gives: CSI digits n, CSI ? ... c, CSI digits ; digits R.
}  // namespace

}  // namespace slowlink

using namespace slowlink;

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  if (::pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return 2;
  struct sigaction sa{};
  sa.sa_handler = on_child;
  sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Terminal t;
  terminal_init(t, o);
  Link l;
  l.o = o;
  int slave = -1;
  const std::int64_t start = now_ns();
  const pid_t pid = start_command(o, l.master, slave);
  l.bucket.init(o.rate, start);
  bool key_typed = o.key.empty();
  bool reaped = false, timed_out = false;
  int exit_code = -1;
  std::int64_t term_sent = -1, drained_at = -1;
  std::int64_t end_of_show = -1;

  for (;;) {
    std::int64_t now = now_ns();
    if (!key_typed && now >= start + seconds_ns(o.key_at_s)) {
      key_typed = true;
      l.back.push_back({o.key, now + (o.relay ? seconds_ns(o.latency_s) : 0), true});
    }
    if (child_done && !reaped) {
      int status = 0;
      if (waitpid(pid, &status, 0) == pid) {
        reaped = true;
        exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    if (!reaped && now >= start + seconds_ns(o.duration_s)) {
      if (term_sent < 0) {
        timed_out = true;
        kill(pid, SIGTERM);
        term_sent = now;
      } else if (now >= term_sent + 2 * SECOND) {
        kill(pid, SIGKILL);
      }
    }
    if (reaped) {
      const std::int64_t ended = exit_ns;
      if (drained_at < 0 && (link_idle(l) || now >= ended + seconds_ns(o.drain_s))) drained_at = now;
      if (drained_at >= 0 && now >= drained_at + seconds_ns(o.settle_s)) break;
    }

    // Wait for the master, the child, or the link's next moment.
    const std::int64_t want = master_wanted_at(l, now);
    std::int64_t next = link_next(l, now);
    auto at = [&](std::int64_t x) { next = next < 0 ? x : std::min(next, x); };
    if (want > now) at(want);
    if (!key_typed) at(start + seconds_ns(o.key_at_s));
    at(reaped ? (drained_at >= 0 ? drained_at + seconds_ns(o.settle_s) : now + 10000000)
              : start + seconds_ns(o.duration_s) + (term_sent >= 0 ? 2 * SECOND : 0));
    struct pollfd p[2] = {{wake_pipe[0], POLLIN, 0}, {l.master, 0, 0}};
    if (want >= 0 && want <= now) p[1].events |= POLLIN;
    if (!l.to_master.empty()) p[1].events |= POLLOUT;
    const std::int64_t wait = std::max<std::int64_t>(0, next - now);
    struct timespec ts{static_cast<time_t>(wait / SECOND), static_cast<long>(wait % SECOND)};
    const int r = ::ppoll(p, 2, &ts, nullptr);
    if (r < 0 && errno != EINTR) break;
    if (p[0].revents & POLLIN) {
      char drain[64];
      while (::read(wake_pipe[0], drain, sizeof drain) > 0) {
      }
    }
    now = now_ns();
    const bool readable = (p[1].revents & (POLLIN | POLLHUP)) != 0;
    if ((p[1].events & POLLIN) && !readable) l.master_empty = true;
    link_turn(l, t, now, readable);
    if (reaped && end_of_show < 0) end_of_show = exit_ns;
  }
  if (end_of_show < 0) end_of_show = exit_ns >= 0 ? exit_ns.load() : now_ns();
  if (l.key_reached >= 0 && l.key_reached < end_of_show) end_of_show = l.key_reached;
  Run run;
  run.start = start;
  run.end_of_show = end_of_show;
  run.key_reached = l.key_reached;
  run.exited = exit_ns.load();
  run.exit_code = exit_code;
  run.timed_out = timed_out;
  run.shell = read_shell_input(slave);
  report(o, t, run);
  vterm_free(t.vt);
  return 0;
}
