// quorvanel-vt-replay: the terminal path's frames, as the Windows build wrote
// them under wine (quorvanel-console-check vt FOLDER), fed to a terminal
// emulator (libvterm) of the window's size. After each frame the screen must
// show its cells, centred, two columns a cell from 160 columns on, in the VGA
// colours alone (24-bit form: any other colour counts as wrong); in a window
// too small, the too-small message; in the alternate screen with the cursor
// hidden, and after the give-back's bytes the user's screen with the cursor
// shown; a frame that changes a few cells sends little. Run by
// tests/win32/smoke.sh; one line per check, the last counts them.
//
//   quorvanel-vt-replay FOLDER
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/terminal/encoder.h"
#include "tests/terminal/vterm_screen.h"
#include "tests/win32/vt_frames.h"

namespace {

int g_passed = 0;
int g_failed = 0;

void check(bool ok, const std::string& what, const std::string& why = "") {
  std::printf("vt replay: %s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok && !why.empty()) std::printf("%s", why.c_str());
  (ok ? g_passed : g_failed) += 1;
}

bool read_file(const std::string& name, std::string& out) {
  std::ifstream f(name, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// The too-small message as the encoder words it, on the rows it takes.
std::string message_report(const vtest::Screen& s, int cols, int rows) {
  std::string report;
  const int first = rows > platform::terminal::MESSAGE_LINES ? (rows - platform::terminal::MESSAGE_LINES) / 2 : 0;
  for (int line = 0; line < platform::terminal::MESSAGE_LINES; ++line) {
    char text[64];
    const std::size_t n = platform::terminal::message_line(line, cols, rows, text);
    std::string want(text, n);
    while (!want.empty() && want.back() == ' ') want.pop_back();
    std::string got = s.row_text(first + line);
    const std::size_t lead = got.find_first_not_of(' ');
    got = lead == std::string::npos ? "" : got.substr(lead);
    const std::size_t want_lead = want.find_first_not_of(' ');
    want = want_lead == std::string::npos ? "" : want.substr(want_lead);
    if (got != want) report += "row " + std::to_string(first + line) + ": \"" + got + "\", not \"" + want + "\"\n";
  }
  return report;
}

void replay(const std::string& folder, int cols, int rows) {
  const std::string base = folder + "/vt-" + std::to_string(cols) + "x" + std::to_string(rows);
  const std::string size = std::to_string(cols) + " x " + std::to_string(rows);
  std::string bytes, cells, index;
  if (!read_file(base + ".bin", bytes) || !read_file(base + ".cells", cells) || !read_file(base + ".txt", index)) {
    check(false, "the frames for " + size + " are there (" + base + ".*)");
    return;
  }
  std::vector<long long> ends;
  long long close_end = -1;
  std::istringstream lines(index);
  for (std::string word; lines >> word;) {
    long long at = 0;
    lines >> at;
    if (word == "frame") ends.push_back(at);
    if (word == "close") close_end = at;
  }
  const std::size_t frame_bytes = sizeof(platform::CharInfo) * platform::SCREEN_CELLS;
  if (static_cast<int>(ends.size()) != vtframes::FRAMES || cells.size() != ends.size() * frame_bytes ||
      close_end != static_cast<long long>(bytes.size())) {
    check(false, "the frames for " + size + " are whole");
    return;
  }
  vtest::Screen screen(rows, cols, vtest::Form::direct);
  const bool fits = cols >= platform::SCREEN_COLS && rows >= platform::SCREEN_ROWS;
  const int width = fits && cols >= platform::terminal::WIDE_COLS ? 2 : 1;
  const int left = (cols - platform::SCREEN_COLS * width) / 2;
  const int top = (rows - platform::SCREEN_ROWS) / 2;
  long long from = 0;
  std::string wrong;
  for (int f = 0; f < vtframes::FRAMES; ++f) {
    screen.feed(std::string_view(bytes).substr(from, ends[f] - from));
    from = ends[f];
    platform::CharInfo frame[platform::SCREEN_CELLS];
    vtframes::make_frame(f, frame);
    const bool same = std::string_view(cells).substr(f * frame_bytes, frame_bytes) ==
                      std::string_view(reinterpret_cast<const char*>(frame), frame_bytes);
    if (!same) wrong += "frame " + std::to_string(f) + ": the cells file is not the frame made here\n";
    const std::string report = fits ? vtest::compare_picture(screen, frame, top, left, width)
                                    : message_report(screen, cols, rows);
    if (!report.empty()) wrong += "frame " + std::to_string(f) + ":\n" + report;
  }
  check(wrong.empty(),
        fits ? "a " + size + " window shows every frame's cells, in VGA colours, at column " + std::to_string(left) +
                   ", row " + std::to_string(top) + (width == 2 ? ", two columns a cell" : "")
             : "a " + size + " window shows the too-small message after every frame",
        wrong);
  if (fits) {
    // Only what changed goes out: frame 1 changes one cell in 13 of frame 0.
    const long long first = ends[0], second = ends[1] - ends[0];
    check(second * 4 < first, "a " + size + " window: frame 1, a few cells changed, takes " +
                                  std::to_string(second) + " bytes, under a quarter of frame 0's " +
                                  std::to_string(first));
  }
  check(screen.alt_screen() && !screen.cursor_visible(),
        "a " + size + " window: the frames are in the alternate screen, the cursor hidden");
  screen.feed(std::string_view(bytes).substr(from));
  check(!screen.alt_screen() && screen.cursor_visible(),
        "a " + size + " window: the give-back leaves the alternate screen and shows the cursor");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvanel-vt-replay FOLDER\n");
    return 2;
  }
  for (const vtframes::Size& size : vtframes::SIZES) replay(argv[1], size.cols, size.rows);
  std::printf("vt replay: %d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
