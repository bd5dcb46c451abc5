// bench/show_frames: the frames the terminal benchmarks encode, and the two
// encoders ours is measured against.
//
// Frames of a scene are drawn by the scene's own routine with the counters
// stepping as in the show (one frame every 24 ms after the scene's reset);
// the whole show is the program's own main body run by the show harness
// (harness/show.h), every presented frame recorded in order. Each set is made once per process and
// kept, so a benchmark's setup costs nothing after its first run.
//
// Sizes: a frame is platform::SCREEN_CELLS cells (16 KB); the whole show is
// about 6000 frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/terminal/encoder.h"

struct caca_canvas;

namespace bench {

using Cells = std::array<platform::CharInfo, platform::SCREEN_CELLS>;

// ---- scenes -------------------------------------------------------------
// Frames scene n (1..22) shows in the show: its timed length in 24 ms frames
// (newdemo::timed_ms), or 250 frames (6 s, one order of the steady music) for
// a scene that waits for the music.
int scene_length(int n);
// The five counters as WAITRETRACE leaves them k frames of 24 ms after a
// RESETTICKS: COUNTER steps 1 a frame, COUNTER2 2, COUNTER3 3, COUNTER4 4,
// SYNCCOUNTER 1, all kept to 10 bits.
void set_counters_for_frame(std::uint32_t k);
// The scene's presenter's conversion of SCRBUFF into CI (no wait, no write).
void convert_scene(int n);
// Frames 0 .. scene_length(n) - 1 of scene n, converted into cells. The
// scene's shape is loaded (PREPFADER, PREPGLENZ) and the sine tables built.
const std::vector<Cells>& scene_frames(int n);

// The frame to take at step s of a run over n frames: 0, 1, .., n - 1,
// n - 2, .., 1, 0, 1, ..: every step goes to a neighbouring frame of the
// scene, so a benchmark that loops never encodes the jump from the last
// frame back to the first.
std::size_t ping_pong(std::uint64_t s, std::size_t n);

// The q-quantile (0..1) of the values by nearest rank; 0 for none.
double percentile(std::vector<double> values, double q);

// ---- the whole show -------------------------------------------------------
struct Show {
  std::vector<Cells> frames;        // every presented frame, in order
  std::vector<std::uint8_t> scene;  // the scene of each (0 before scene 1, 23 the final one)
  std::vector<std::uint64_t> time_us;  // on the simulated clock, from the first frame
  std::string music;                // what drove the music's position
  std::string error;                // why there are no frames, when there are none
};
// Runs the show once through harness::run_show (later calls return the same
// frames). The music's position comes from an offline libopenmpt render
// of quorvanel.mod beside the benchmark program (else in the working folder);
// without a module that has the 23 orders the show needs, from steady music
// of 6 s per order.
const Show& whole_show();

// ---- the peers ----------------------------------------------------------
// The naive full repaint: the cursor set at the start of each row, every cell
// with both its colours in the form's full code and its glyph in UTF-8. Only
// direct and palette256 are offered. Returns the length written to out.
constexpr std::size_t NAIVE_CAPACITY =
    static_cast<std::size_t>(platform::SCREEN_CELLS) * 40 + platform::SCREEN_ROWS * 10;
std::size_t naive_repaint(const platform::CharInfo* cells, platform::terminal::ColourForm form,
                          char* out);

// libcaca's view of the same cells: an 80 x 50 canvas filled with each
// cell's character (code page 437 to Unicode) and its two console colours.
class CacaPeer {
 public:
  CacaPeer();
  ~CacaPeer();
  CacaPeer(const CacaPeer&) = delete;
  CacaPeer& operator=(const CacaPeer&) = delete;

  // Puts the cells on the canvas.
  void fill(const platform::CharInfo* cells);
  // caca_export_canvas_to_memory(canvas, "utf8"): the bytes of the export,
  // which is freed again at once. 0 when libcaca fails.
  std::size_t export_utf8();

 private:
  caca_canvas* canvas_;
};

}  // namespace bench
