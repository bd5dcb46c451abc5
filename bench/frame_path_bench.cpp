// The frame path scene by scene: the drawing routines the other files do not
// cover, the half-block conversion, each scene's drawing alone, the encoder on
// each scene's frames (24-bit and 256-colour), and the whole path of one frame
// (draw, convert, encode against the scene's previous frame).
//
// The counters step as in the show, and every step goes to a neighbouring
// frame of the scene (see ping_pong), so the encoder always sees what it sees
// while the scene runs. The first frame, a full repaint, is encoded before the
// timing starts.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/show_frames.h"
#include "demo/frames.h"
#include "demo/sines.h"
#include "platform/terminal/encoder.h"
#include "textlib/textlib.h"

namespace {

namespace terminal = platform::terminal;
using Clock = std::chrono::steady_clock;

platform::CharInfo path_cells[platform::SCREEN_CELLS];

// ---- drawing routines not covered elsewhere ----------------------------------

// Every frame but those of the logos and the greetings begins with a clear.
void BM_Clearbuff(benchmark::State& state) {
  for (auto _ : state) {
    textlib::CLEARBUFF(5);
    benchmark::DoNotOptimize(textlib::SCRBUFF);
  }
}
BENCHMARK(BM_Clearbuff);

// The boxes at the timeline's arguments: scene 7's colour-1 box (60 x 100),
// scene 20's plasma shadow (120 x 84), scene 6's first colour-1 box (1 x 100).
void BM_Putbox(benchmark::State& state) {
  const auto x = static_cast<std::int32_t>(state.range(0));
  const auto y = static_cast<std::int32_t>(state.range(1));
  const auto w = static_cast<std::int32_t>(state.range(2));
  const auto h = static_cast<std::int32_t>(state.range(3));
  for (auto _ : state) {
    textlib::PUTBOX(x, y, w, h, 1);
    benchmark::DoNotOptimize(textlib::SCRBUFF);
  }
}
BENCHMARK(BM_Putbox)->Args({100, 0, 60, 100})->Args({24, 12, 120, 84})->Args({159, 0, 1, 100});

// The half-block presenter's conversion of a glenz frame.
void BM_ConvertHires(benchmark::State& state) {
  newdemo::INITSINES();
  newdemo::prepare_scene(16);
  bench::set_counters_for_frame(90);
  newdemo::draw_scene(16);
  textlib::CI = path_cells;
  for (auto _ : state) {
    textlib::convert_hires();
    benchmark::DoNotOptimize(path_cells);
  }
  state.SetItemsProcessed(state.iterations() * platform::SCREEN_CELLS);
}
BENCHMARK(BM_ConvertHires);

// ---- scene by scene ------------------------------------------------------------

// One frame of scene n drawn into SCRBUFF, counters stepping.
void draw_scene(benchmark::State& state, int n) {
  newdemo::INITSINES();
  newdemo::prepare_scene(n);
  const std::size_t length = static_cast<std::size_t>(bench::scene_length(n));
  std::uint64_t step = 0;
  for (auto _ : state) {
    bench::set_counters_for_frame(static_cast<std::uint32_t>(bench::ping_pong(step++, length)));
    newdemo::draw_scene(n);
    benchmark::DoNotOptimize(textlib::SCRBUFF);
  }
}

const char* form_name(terminal::ColourForm form) {
  return form == terminal::ColourForm::direct ? "24bit" : "256";
}

std::unique_ptr<terminal::Encoder> make_encoder(terminal::ColourForm form) {
  auto e = std::make_unique<terminal::Encoder>();
  terminal::encoder_init(*e, form, true);
  terminal::encoder_set_size(*e, platform::SCREEN_COLS, platform::SCREEN_ROWS);
  return e;
}

// The encoder on scene n's frames, each against the one before.
void encode_scene(benchmark::State& state, int n, terminal::ColourForm form) {
  const std::vector<bench::Cells>& frames = bench::scene_frames(n);
  auto e = make_encoder(form);
  terminal::encode_frame(*e, frames[0].data());
  terminal::commit_frame(*e);
  std::uint64_t step = 1;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    const std::string_view out = terminal::encode_frame(*e, frames[bench::ping_pong(step++, frames.size())].data());
    terminal::commit_frame(*e);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The whole path of one frame of scene n, in 24-bit colour: the drawing, the
// presenter's conversion and the encoding, each frame's time taken alone so
// that the median and the 95th percentile can be told.
void frame_path(benchmark::State& state, int n) {
  newdemo::INITSINES();
  newdemo::prepare_scene(n);
  textlib::CI = path_cells;
  const std::size_t length = static_cast<std::size_t>(bench::scene_length(n));
  auto e = make_encoder(terminal::ColourForm::direct);
  bench::set_counters_for_frame(0);
  newdemo::draw_scene(n);
  bench::convert_scene(n);
  terminal::encode_frame(*e, path_cells);
  terminal::commit_frame(*e);
  std::vector<double> us;
  us.reserve(1 << 16);
  std::uint64_t step = 1, bytes = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    bench::set_counters_for_frame(static_cast<std::uint32_t>(bench::ping_pong(step++, length)));
    newdemo::draw_scene(n);
    bench::convert_scene(n);
    const std::string_view out = terminal::encode_frame(*e, path_cells);
    terminal::commit_frame(*e);
    benchmark::DoNotOptimize(out.data());
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(seconds);
    if (us.size() < us.capacity()) us.push_back(seconds * 1e6);
    bytes += out.size();
  }
  const double median = bench::percentile(us, 0.5);
  state.counters["median_us"] = median;
  state.SetLabel(median <= 100 ? "median within 100 us" : "median above 100 us: target missed");
  state.counters["p95_us"] = bench::percentile(us, 0.95);
  state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

std::string scene_name(const char* what, int n) {
  char name[64];
  std::snprintf(name, sizeof name, "%s/scene:%02d", what, n);
  return name;
}

[[maybe_unused]] const bool registered = [] {
  for (int n = 1; n <= newdemo::SCENE_COUNT; ++n) {
    benchmark::RegisterBenchmark(scene_name("BM_DrawScene", n).c_str(),
                                 [n](benchmark::State& s) { draw_scene(s, n); })
        ->MinTime(0.1);
  }
  for (terminal::ColourForm form : {terminal::ColourForm::direct, terminal::ColourForm::palette256}) {
    for (int n = 1; n <= newdemo::SCENE_COUNT; ++n) {
      benchmark::RegisterBenchmark((scene_name("BM_EncodeScene", n) + "/" + form_name(form)).c_str(),
                                   [n, form](benchmark::State& s) { encode_scene(s, n, form); })
          ->MinTime(0.1);
    }
  }
  for (int n = 1; n <= newdemo::SCENE_COUNT; ++n) {
    benchmark::RegisterBenchmark(scene_name("BM_FramePath", n).c_str(),
                                 [n](benchmark::State& s) { frame_path(s, n); })
        ->UseManualTime()
        ->MinTime(0.2);
  }
  return true;
}();

}  // namespace
