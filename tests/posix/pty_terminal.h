// The real terminal platform on a pseudo-terminal, for the pty tests: a
// small program drives it as the show does (tests/posix/pty_child.cpp),
// and Pty plays the user's terminal (libvterm): it reads what the program
// writes, at full speed or slowly, types keys, and answers the program's
// requests as a terminal does when asked to.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/posix/pattern.h"
#include "tests/terminal/vterm_screen.h"

namespace ptytest {

using platform::SCREEN_COLS;
using platform::SCREEN_ROWS;

// In the forked child: becomes the driver program with these arguments.
[[noreturn]] inline void exec_driver(std::vector<std::string>& args) {
  std::vector<char*> argv;
  static std::string self = PTY_CHILD;
  argv.push_back(self.data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(self.c_str(), argv.data());
  _exit(127);
}

struct Env {
  const char* name;
  const char* value;
};

class Pty {
 public:
  // By default a VTE terminal: 24-bit colour and a title stack.
  Pty(std::vector<std::string> args, int cols, int rows,
      std::vector<Env> env = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"VTE_VERSION", "7006"}})
      : screen_(std::make_unique<vtest::Screen>(rows, cols, vtest::Form::direct)), cols_(cols), rows_(rows) {
    struct winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) {
      ADD_FAILURE() << "openpty failed";
      return;
    }
    tcgetattr(slave, &before_);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      login_tty(slave);
      struct rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      for (const char* name : {"COLORTERM", "STY", "TMUX", "TERMINFO", "TERMINFO_DIRS", "XTERM_VERSION", "VTE_VERSION",
                               "KITTY_WINDOW_ID", "ALACRITTY_WINDOW_ID", "MLTERM"})
        unsetenv(name);
      for (const Env& e : env) setenv(e.name, e.value, 1);
      exec_driver(args);
    }
    // Kept open, so that the terminal outlives the program and can be asked
    // for its settings afterwards.
    slave_ = slave;
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }

  ~Pty() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  // Reads what the program wrote until the condition holds or time runs out.
  bool until(const std::function<bool()>& done, int timeout_ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      pump(10);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
    }
  }

  void pump(int wait_ms) {
    send_answers();
    struct pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return;
    char buf[65536];
    for (;;) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      take(buf, static_cast<std::size_t>(n));
    }
    send_answers();
  }

  // A slow terminal: reads at most chunk bytes, then sleeps pause_ms.
  void trickle(std::size_t chunk, int pause_ms) {
    char buf[4096];
    const ssize_t n = read(master_, buf, chunk < sizeof buf ? chunk : sizeof buf);
    if (n > 0) take(buf, static_cast<std::size_t>(n));
    send_answers();
    usleep(static_cast<useconds_t>(pause_ms) * 1000);
    send_answers();
  }

  // From now on the terminal answers the program's requests as it reads
  // them (libvterm's answers), delay_ms later; split sends an answer a byte
  // at a time, a few milliseconds apart, as a link may cut it up.
  void answer(int delay_ms = 0, bool split = false) {
    answering_ = true;
    answer_delay_ms_ = delay_ms;
    answer_split_ = split;
  }
  // The same, every answer cut three bytes after its start and the pieces
  // sent gap_ms apart: each piece but the first ends an answer and begins
  // the next, as a slow link may deliver two answers.
  void answer_cut(int delay_ms, int gap_ms) {
    answer(delay_ms);
    answer_cut_gap_ms_ = gap_ms;
  }
  // Status requests read, and answers to them written, so far; the most
  // that were read and not yet answered at any one time.
  int requests_read() const { return requests_read_; }
  int answers_sent() const { return answers_sent_; }
  int most_unanswered() const { return most_unanswered_; }
  // What waits in the program's input (what a shell would read next), read
  // out of it; a line not ended is there too (FIONREAD would not count it
  // in canonical mode).
  std::string input_left() {
    struct termios saved{};
    tcgetattr(slave_, &saved);
    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(slave_, TCSANOW, &raw);
    std::string left;
    char buf[256];
    for (ssize_t n; (n = read(slave_, buf, sizeof buf)) > 0;) left.append(buf, static_cast<std::size_t>(n));
    tcsetattr(slave_, TCSANOW, &saved);
    return left;
  }

  void type(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }

  void resize(int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
    screen_->resize(rows, cols);
    struct winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  // The program's exit status, waiting at most timeout_ms; -1 if it goes on.
  int finish(int timeout_ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      pump(5);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        pump(20);
        return status;
      }
      if (std::chrono::steady_clock::now() > end) return -1;
    }
  }

  // The same, while nothing reads the terminal (a stalled terminal).
  int finish_unread(int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return status;
      }
      if (std::chrono::steady_clock::now() > end) return -1;
      usleep(10000);
    }
  }

  bool picture_shown() const {
    return screen_->alt_screen() &&
           vtest::compare_picture(*screen_, picture(), (rows_ - SCREEN_ROWS) / 2, (cols_ - SCREEN_COLS) / 2).empty();
  }
  // Shows picture k of the moving show (tests/posix/pattern.h).
  bool picture_is(int k) const {
    platform::CharInfo cells[platform::SCREEN_CELLS];
    vtest::pattern(cells, k);
    return screen_->alt_screen() &&
           vtest::compare_picture(*screen_, cells, (rows_ - SCREEN_ROWS) / 2, (cols_ - SCREEN_COLS) / 2).empty();
  }
  static const platform::CharInfo* picture() {
    static platform::CharInfo cells[platform::SCREEN_CELLS];
    vtest::pattern(cells);
    return cells;
  }

  struct termios now() const {
    struct termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  bool raw() const {
    const struct termios t = now();
    return (t.c_lflag & (ECHO | ICANON | ISIG)) == 0 && t.c_cc[VMIN] == 1 && t.c_cc[VTIME] == 0;
  }
  // The settings the terminal had before the program started.
  std::string settings_as_before() const {
    const struct termios t = now();
    std::string diff;
    if (t.c_lflag != before_.c_lflag) diff += "lflag ";
    if (t.c_iflag != before_.c_iflag) diff += "iflag ";
    if (t.c_oflag != before_.c_oflag) diff += "oflag ";
    if (t.c_cflag != before_.c_cflag) diff += "cflag ";
    if (t.c_cc[VMIN] != before_.c_cc[VMIN] || t.c_cc[VTIME] != before_.c_cc[VTIME]) diff += "cc ";
    return diff;
  }

  // Another program's output on the same terminal.
  void write_to_terminal(const std::string& s) { (void)!write(slave_, s.data(), s.size()); }
  // The settings a shell puts back while the program is stopped.
  void set_cooked() { tcsetattr(slave_, TCSANOW, &before_); }

  vtest::Screen& screen() { return *screen_; }
  const std::string& bytes() const { return bytes_; }
  pid_t pid() const { return pid_; }
  // The test waited for the program itself.
  void mark_reaped() { reaped_ = true; }
  bool saw(const std::string& s) const { return bytes_.find(s) != std::string::npos; }

 private:
  void take(const char* buf, std::size_t n) {
    const std::size_t from = bytes_.size() < 3 ? 0 : bytes_.size() - 3;
    bytes_.append(buf, n);
    screen_->feed(std::string_view(buf, n));
    for (std::size_t at = bytes_.find("\x1b[5n", from); at != std::string::npos; at = bytes_.find("\x1b[5n", at + 1))
      ++requests_read_;
    const std::string out = screen_->take_output();
    if (answering_ && !out.empty()) {
      const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(answer_delay_ms_);
      if (answer_cut_gap_ms_ == 0) {
        answers_.push_back({due, out});
      } else {
        std::size_t from = 0;
        int piece = 0;
        for (std::size_t at = out.find('\x1b'); at != std::string::npos; at = out.find('\x1b', at + 1)) {
          const std::size_t cut = at + 3 < out.size() ? at + 3 : out.size();
          if (cut <= from) continue;
          const auto when = due + std::chrono::milliseconds(answer_cut_gap_ms_ * piece++);
          answers_.push_back({when, out.substr(from, cut - from)});
          from = cut;
        }
        if (from < out.size())
          answers_.push_back({due + std::chrono::milliseconds(answer_cut_gap_ms_ * piece), out.substr(from)});
      }
    }
    note_unanswered();
  }
  void send_answers() {
    while (!answers_.empty() && answers_.front().due <= std::chrono::steady_clock::now()) {
      const std::string out = answers_.front().bytes;
      answers_.pop_front();
      if (answer_split_) {
        for (char c : out) {
          (void)!write(master_, &c, 1);
          usleep(3000);
        }
      } else {
        (void)!write(master_, out.data(), out.size());
      }
      for (std::size_t at = out.find("\x1b[0n"); at != std::string::npos; at = out.find("\x1b[0n", at + 1))
        ++answers_sent_;
    }
    note_unanswered();
  }
  void note_unanswered() {
    if (requests_read_ - answers_sent_ > most_unanswered_) most_unanswered_ = requests_read_ - answers_sent_;
  }
  struct Answer {
    std::chrono::steady_clock::time_point due;
    std::string bytes;
  };

  std::unique_ptr<vtest::Screen> screen_;
  int cols_, rows_;
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  struct termios before_{};
  std::string bytes_;
  bool answering_ = false;
  int answer_delay_ms_ = 0;
  bool answer_split_ = false;
  int answer_cut_gap_ms_ = 0;
  std::deque<Answer> answers_;
  int requests_read_ = 0, answers_sent_ = 0, most_unanswered_ = 0;
};

// Everything the program changed is back: its screen left, the cursor shown,
// the title given back, wrapping on, the settings as before.
inline void expect_given_back(Pty& t) {
  EXPECT_FALSE(t.screen().alt_screen());
  EXPECT_TRUE(t.screen().cursor_visible());
  EXPECT_EQ(t.settings_as_before(), "");
  const std::string& b = t.bytes();
  // find and rfind give npos (the largest value) for what is missing, so
  // each is asserted found before positions are compared.
  const std::size_t push = b.find("\x1b[22;0t"), pop = b.rfind("\x1b[23;0t");
  if (push != std::string::npos) {
    EXPECT_NE(pop, std::string::npos) << "the user's title was not given back";
    EXPECT_GT(pop, push);
  }
  const std::size_t wrap_off = b.rfind("\x1b[?7l"), wrap_on = b.rfind("\x1b[?7h");
  EXPECT_NE(wrap_off, std::string::npos) << "wrapping was never turned off";
  EXPECT_NE(wrap_on, std::string::npos) << "wrapping was not turned back on";
  EXPECT_GT(wrap_on, wrap_off) << "wrapping was left off";
}

}  // namespace ptytest
