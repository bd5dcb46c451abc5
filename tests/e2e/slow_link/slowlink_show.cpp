// slowlink_show: a numbered show on the real terminal platform, for the
// slow-link harness (slowlink.cpp), which tells from what its terminal shows
// which frame arrived when.
//
//   slowlink_show RECORD [SECONDS [ROWS [FIRST]]]
//
// Opens the program's screen as the show does, then presents a frame every
// 24 ms on the platform's frame clock (tick_ms, wait_until_ms) for SECONDS
// (default 20) or until a key; then writes RECORD and ends with
// process_exit(0). Frame n shows its number in the top-left 16 cells, each
// a blank in one of the 16 console colours: cells 0..7 the eight 4-bit
// digits of n (most significant first), cells 8..15 each digit's complement
// (15 - d), so a number the terminal has only partly drawn does not read as
// another. Each frame also redraws ROWS other rows (default 6: about 6 KB a
// frame in 24-bit colour, the real show's mean), the same rows every frame,
// with half blocks in runs of colours that change every frame; the rest of
// the picture stays. FIRST "full" (default): the first frame draws every
// row (about 57 KB, 1.8 s at 32 KiB/s); "blank": the rows not redrawn stay
// black, so the first frame is about as small as the others.
//
// RECORD: one line a frame presented, "n t_ns", t_ns the CLOCK_MONOTONIC
// time (nanoseconds) just before its screen_write; the harness takes a
// picture's age from it. A frame the platform dropped is in the record too.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/ticks.h"
#include "tests/posix/screen_open.h"

namespace {

constexpr int FRAME_MS = 24;
constexpr int DIGITS = 8;
constexpr int MAX_FRAMES = 1 << 17;  // 52 minutes of frames

platform::CharInfo cells[platform::SCREEN_CELLS];
std::int64_t made_ns[MAX_FRAMES];

std::int64_t monotonic_ns() {
  struct timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 1) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

void set_cell(int row, int col, std::uint8_t ch, int fg, int bg) {
  platform::CharInfo& c = cells[row * platform::SCREEN_COLS + col];
  c.ch = ch;
  c.unused = 0;
  c.attr = static_cast<std::uint16_t>((bg & 15) << 4 | (fg & 15));
}

// Row r as frame n draws it: lower half blocks in runs of one to six cells
// of one colour pair.
void draw_row(int row, std::uint32_t n) {
  const int run = 1 + static_cast<int>(mix(n, static_cast<std::uint32_t>(row), 0) % 6);
  for (int col = row == 0 ? 2 * DIGITS : 0; col < platform::SCREEN_COLS; ++col) {
    const std::uint32_t h = mix(n, static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col / run + 1));
    set_cell(row, col, 220, static_cast<int>(h & 15), static_cast<int>(h >> 4 & 15));
  }
}

void draw_number(std::uint32_t n) {
  for (int i = 0; i < DIGITS; ++i) {
    const int digit = static_cast<int>(n >> (4 * (DIGITS - 1 - i)) & 15);
    set_cell(0, i, ' ', digit, digit);
    set_cell(0, DIGITS + i, ' ', 15 - digit, 15 - digit);
  }
}

// Frame n: its number, and the same rows_per_frame rows of the rest, spread
// over the picture, drawn anew: a frame costs about as much after dropped
// frames as after a shown one.
void draw_frame(std::uint32_t n, int rows_per_frame) {
  draw_number(n);
  for (int i = 0; i < rows_per_frame; ++i) draw_row(1 + i * (platform::SCREEN_ROWS - 1) / rows_per_frame, n);
}

void write_record(const char* path, int frames) {
  FILE* f = std::fopen(path, "w");
  if (f == nullptr) return;
  for (int n = 0; n < frames; ++n) std::fprintf(f, "%d %lld\n", n, static_cast<long long>(made_ns[n]));
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: slowlink_show RECORD [SECONDS [ROWS [full|blank]]]\n");
    return 2;
  }
  const char* record = argv[1];
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
  int rows_per_frame = argc > 3 ? std::atoi(argv[3]) : 6;
  if (rows_per_frame < 0) rows_per_frame = 0;
  if (rows_per_frame > platform::SCREEN_ROWS - 1) rows_per_frame = platform::SCREEN_ROWS - 1;
  const bool full_first = argc <= 4 || std::strcmp(argv[4], "blank") != 0;

  platform::console_bind();
  ptytest::open_show_screen("slowlink");
  if (full_first) {
    for (int row = 0; row < platform::SCREEN_ROWS; ++row) draw_row(row, 0);
  }
  const std::uint32_t start = platform::tick_ms();
  const std::uint32_t limit = static_cast<std::uint32_t>(seconds) * 1000;
  int n = 0;
  while (n < MAX_FRAMES && platform::tick_ms() - start < limit) {
    const std::uint32_t due = start + static_cast<std::uint32_t>(n) * FRAME_MS;
    while (static_cast<std::int32_t>(platform::tick_ms() - due) < 0) platform::wait_until_ms(due);
    draw_frame(static_cast<std::uint32_t>(n), rows_per_frame);
    made_ns[n] = monotonic_ns();
    platform::screen_write(1, cells);
    ++n;
    if (platform::key_poll()) break;
  }
  write_record(record, n);
  platform::process_exit(0);
}
