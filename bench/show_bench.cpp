// The bytes the terminal gets over the whole show: every frame the program
// presents, on the simulated clock with the music's real timing, encoded in
// order by the real encoder, each against the one before, as the terminal
// platform does when every write goes through.
//
// Rows: the whole show (bytes per frame: mean, 95th percentile, largest; the
// frames above 32 KiB that are not full repaints; the first frame, the one
// full repaint), then the same figures scene by scene. The time of a row is
// the encoder's time for its frames.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/show_frames.h"
#include "platform/terminal/encoder.h"

namespace {

namespace terminal = platform::terminal;
using Clock = std::chrono::steady_clock;

constexpr double LARGE_FRAME = 32 * 1024;

// One pass of the encoder over the whole show.
struct Pass {
  std::vector<double> bytes;    // of each frame
  std::vector<double> seconds;  // the encoder's time for each frame
  std::vector<bool> full;       // each frame a full repaint
};

// A terminal of cols columns (WIDE_COLS and more: each cell two columns).
Pass encode_show(const bench::Show& show, terminal::ColourForm form, int cols = platform::SCREEN_COLS) {
  Pass pass;
  auto e = std::make_unique<terminal::Encoder>();
  terminal::encoder_init(*e, form, true);
  terminal::encoder_set_size(*e, cols, platform::SCREEN_ROWS);
  for (const bench::Cells& frame : show.frames) {
    const bool full = !e->known;
    const Clock::time_point t0 = Clock::now();
    const std::string_view out = terminal::encode_frame(*e, frame.data());
    terminal::commit_frame(*e);
    benchmark::DoNotOptimize(out.data());
    pass.seconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    pass.bytes.push_back(static_cast<double>(out.size()));
    pass.full.push_back(full);
  }
  return pass;
}

// The figures of the frames whose scene passes the test.
template <typename Pick>
void report(benchmark::State& state, const bench::Show& show, const Pass& pass, Pick pick) {
  std::vector<double> bytes;
  double total = 0, largest = 0, seconds = 0, over = 0, first = -1;
  for (std::size_t i = 0; i < pass.bytes.size(); ++i) {
    if (!pick(show.scene[i])) continue;
    bytes.push_back(pass.bytes[i]);
    total += pass.bytes[i];
    seconds += pass.seconds[i];
    if (pass.bytes[i] > largest) largest = pass.bytes[i];
    if (pass.full[i]) {
      if (first < 0) first = pass.bytes[i];
    } else if (pass.bytes[i] > LARGE_FRAME) {
      ++over;
    }
  }
  if (bytes.empty()) return;
  const double n = static_cast<double>(bytes.size());
  state.counters["frames"] = n;
  state.counters["bytes_mean"] = total / n;
  state.counters["bytes_p95"] = bench::percentile(bytes, 0.95);
  state.counters["bytes_max"] = largest;
  state.counters["over_32k"] = over;
  if (first >= 0) state.counters["full_repaint"] = first;
  state.counters["us"] = seconds / n * 1e6;
  // The bytes a second at the show's pace, for a link's budget.
  if (show.time_us.size() > 1) {
    const double show_s = static_cast<double>(show.time_us.back()) / 1e6;
    state.counters["kB_per_s"] = total / 1000 / (show_s * n / static_cast<double>(show.frames.size()));
  }
}

const char* form_name(terminal::ColourForm form) {
  return form == terminal::ColourForm::direct ? "24bit" : "256";
}

// The pass is made once per form; the rows of the scenes take their frames
// from it.
const Pass& show_pass(terminal::ColourForm form) {
  static std::map<terminal::ColourForm, Pass> passes;
  auto found = passes.find(form);
  if (found == passes.end()) found = passes.emplace(form, encode_show(bench::whole_show(), form)).first;
  return found->second;
}

void show_bytes(benchmark::State& state, terminal::ColourForm form, int cols) {
  const bench::Show& show = bench::whole_show();
  if (show.frames.empty()) {
    state.SkipWithError(show.error.c_str());
    return;
  }
  Pass pass;
  for (auto _ : state) {
    pass = encode_show(show, form, cols);
    double seconds = 0;
    for (double s : pass.seconds) seconds += s;
    state.SetIterationTime(seconds);
  }
  report(state, show, pass, [](int) { return true; });
  // The targets for 24-bit colour: a mean of at most 8 KiB a frame, and no
  // frame above 32 KiB but the full repaints.
  std::string label = show.music;
  if (form == terminal::ColourForm::direct && cols < terminal::WIDE_COLS) {
    const bool mean_ok = state.counters["bytes_mean"].value <= 8 * 1024;
    const bool large_ok = state.counters["over_32k"].value == 0;
    label += mean_ok && large_ok ? "; targets met" : std::string("; target missed:") +
                                                         (mean_ok ? "" : " mean above 8 KiB") +
                                                         (large_ok ? "" : " frames above 32 KiB");
  }
  state.SetLabel(label);
}

void scene_bytes(benchmark::State& state, int n, terminal::ColourForm form) {
  const bench::Show& show = bench::whole_show();
  if (show.frames.empty()) {
    state.SkipWithError(show.error.c_str());
    return;
  }
  const Pass& pass = show_pass(form);
  for (auto _ : state) {
    double seconds = 0;
    for (std::size_t i = 0; i < pass.seconds.size(); ++i)
      if (show.scene[i] == n) seconds += pass.seconds[i];
    state.SetIterationTime(seconds);
  }
  report(state, show, pass, [n](int scene) { return scene == n; });
}

[[maybe_unused]] const bool registered = [] {
  for (terminal::ColourForm form : {terminal::ColourForm::direct, terminal::ColourForm::palette256}) {
    benchmark::RegisterBenchmark((std::string("BM_ShowBytes/") + form_name(form)).c_str(),
                                 [form](benchmark::State& s) { show_bytes(s, form, platform::SCREEN_COLS); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  // In a terminal of 160 x 50, each cell two columns wide: what that adds.
  for (terminal::ColourForm form : {terminal::ColourForm::direct, terminal::ColourForm::palette256}) {
    benchmark::RegisterBenchmark((std::string("BM_ShowBytes/wide/") + form_name(form)).c_str(),
                                 [form](benchmark::State& s) { show_bytes(s, form, terminal::WIDE_COLS); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  // Scene 0: the black frames before the first scene; 23: the final ones.
  for (terminal::ColourForm form : {terminal::ColourForm::direct, terminal::ColourForm::palette256}) {
    for (int n = 0; n <= 23; ++n) {
      char name[64];
      std::snprintf(name, sizeof name, "BM_ShowBytes/scene:%02d/%s", n, form_name(form));
      benchmark::RegisterBenchmark(name, [n, form](benchmark::State& s) { scene_bytes(s, n, form); })
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
