// slowlink: what the harness's two files share: the options, and the
// terminal at the far end with what it saw (slowlink_terminal.cpp); the
// link and the command are slowlink.cpp's. See slowlink.cpp for the options
// and the figures.
#pragma once

#include <time.h>
#include <vterm.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace slowlink {

inline std::int64_t now_ns() {
  struct timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

constexpr std::int64_t SECOND = 1000000000;

inline std::int64_t seconds_ns(double s) { return static_cast<std::int64_t>(s * 1e9); }

struct Options {
  double rate = 0;  // bytes a second, 0 unlimited
  bool relay = false;
  std::size_t window = 2u << 20;
  double latency_s = 0.020;
  double answer_delay_s = 0;
  int cols = 80, rows = 50;
  std::string key;
  double key_at_s = -1;
  double duration_s = 60;
  double drain_s = 90;
  double settle_s = 1;
  bool answer = true;
  std::string record;
  double from_s = 2;
  bool series = false;
  std::string out;
  std::string trace;
  bool one_line = false;
  char** command = nullptr;
};

// A fixed byte sequence found in a stream however it is cut into reads. The
// sequences all begin with ESC and hold no other, so a mismatch can only
// restart the match at an ESC.
struct Pattern {
  const char* text;
  std::size_t len;
  std::size_t matched = 0;
  // True when c completes the sequence.
  bool step(char c) {
    if (c == text[matched]) {
      if (++matched == len) {
        matched = 0;
        return true;
      }
      return false;
    }
    matched = c == text[0] ? 1 : 0;
    return false;
  }
};

// A picture of the numbered show on the screen: its number, and when the
// terminal had drawn it.
struct Arrival {
  std::uint32_t number;
  std::int64_t t;
};

// A frame's end or a request, as the terminal processed it: when, and the
// bytes delivered by then.
struct Mark {
  std::int64_t t;
  std::uint64_t offset;
  long long number;  // at a frame's end, the numbered show's new number shown; else -1
};

struct Terminal {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermScreenCallbacks callbacks{};
  bool answer = true;
  std::string answers;  // produced, not yet sent back
  std::size_t answer_bytes = 0;
  int top = 0, left = 0, cell_width = 1;
  bool numbered = false;

  Pattern sync_begin{"\x1b[?2026h", 8};
  Pattern sync_end{"\x1b[?2026l", 8};
  Pattern status{"\x1b[5n", 4};
  Pattern attributes{"\x1b[c", 3};
  Pattern leave_screen{"\x1b[?1049l", 8};
  bool in_frame = false;
  std::vector<Mark> frame_ends;
  std::vector<Mark> requests;  // status and attributes requests, for --trace
  std::vector<std::int64_t> status_times;
  int da_requests = 0;
  std::int64_t giveback_t = -1;
  std::vector<Arrival> arrivals;
  std::uint32_t shown = 0xFFFFFFFF;
  std::uint64_t delivered = 0;
};

// The terminal, with libvterm's screen of the window's size.
void terminal_init(Terminal& t, const Options& o);
// The terminal takes bytes that arrived at time now. A frame counts as drawn
// at its end; the numbered show's number is read there.
void terminal_feed(Terminal& t, const char* data, std::size_t size, std::int64_t now);

// What the run came to, beside what the terminal saw (CLOCK_MONOTONIC, -1
// when it did not happen).
struct Run {
  std::int64_t start = -1;
  std::int64_t end_of_show = -1;  // the figures' window ends here
  std::int64_t key_reached = -1;
  std::int64_t exited = -1;
  int exit_code = -1;
  bool timed_out = false;
  std::string shell;  // the shell's input queue at the end
};

// Prints the figures (and writes --out, --trace).
void report(const Options& o, const Terminal& t, const Run& r);

}  // namespace slowlink
