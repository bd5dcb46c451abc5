// harness/show: the whole program run on the fake platform, as the
// real main() runs it, for the capture program, the benchmarks and the tests
// of the timeline. One show runs at a time.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/console.h"
#include "platform/fake/fake.h"

namespace harness {

// Every module's state as at process start, each by its own reset (the
// "for tests and tools" block of textlib.h, lib3d.h, musalib.h, sines.h and
// newdemo.h), and the fake platform reset. The unit tests' fixture starts
// from here too.
void reset_program();

struct ShowRun {
  // The music's position by the time since FMUSIC_PlaySong; empty: order 0
  // row 0 throughout.
  std::function<fake::Position(std::uint64_t since_play_us)> music;
  // Every presented frame, with the time it was written.
  std::function<void(const platform::CharInfo* cells, std::uint64_t time_us)> on_frame;
  // As each scene begins: 1..22, then 23 for the final scene.
  std::function<void(int scene)> on_scene;
  // Simulated time from the first frame after which the show is stopped, at
  // the next frame or the next question for the music's position; 0: none.
  std::uint64_t time_limit_us = 0;
  // The clock's cost of a reading (see set_read_cost_us): long shows go
  // faster with a larger one, at the price of a coarser busy wait.
  std::uint32_t read_cost_us = 1;
  // The position calls answered as the built-in player answers them: what
  // is heard when the show's reaction reaches the screen (set_answer_ahead).
  bool answer_ahead = false;
};

enum class ShowEnd {
  RETURNED,    // the main body returned: the show's end, or a failed start
  QUIT,        // a key quit through process_exit
  TIME_LIMIT,  // stopped at the time limit
};

struct ShowResult {
  ShowEnd end = ShowEnd::RETURNED;
  int exit_code = 0;  // the main body's result or the quit's code; 0 at the limit
};

// Resets the program (reset_program), turns the event log off, binds the
// console and the sound library, runs newdemo::main_body() and releases the
// library, as main() does. The callbacks are dropped again before it
// returns; the fake platform keeps the rest of the run's state (the clock,
// the sound calls, the last frame) for the caller to read.
ShowResult run_show(const ShowRun& run);

}  // namespace harness
