// Our encoder beside two others on the same frames: the naive full repaint
// (every cell with both colours in full, the cursor set per row) as the
// baseline, and libcaca's "utf8" export as the peer. The time of the row is
// ours; the counters give each side's bytes per frame and the ratios
// ours / naive and ours / libcaca of bytes and of time (below 1: ours is
// smaller or faster).
//
// What is timed: ours, encode_frame and commit_frame against the previous
// frame; the naive repaint, its writing of the whole frame; libcaca, only
// caca_export_canvas_to_memory and the free of its result. Putting the cells
// on libcaca's canvas is left out of its time: it stands for the drawing a
// program using libcaca would have done anyway.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/show_frames.h"
#include "demo/frames.h"
#include "platform/terminal/encoder.h"

namespace {

namespace terminal = platform::terminal;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Totals of the three sides over some frames.
struct Sides {
  std::uint64_t frames = 0;
  std::uint64_t ours_bytes = 0, naive_bytes = 0, caca_bytes = 0;
  double ours_s = 0, naive_s = 0, caca_s = 0;
};

// One frame through all three; returns our time.
struct Peers {
  explicit Peers(terminal::ColourForm f) : form(f), encoder(std::make_unique<terminal::Encoder>()) {
    terminal::encoder_init(*encoder, form, true);
    terminal::encoder_set_size(*encoder, platform::SCREEN_COLS, platform::SCREEN_ROWS);
  }

  // The first frame, a full repaint for ours, untimed.
  void start(const platform::CharInfo* cells) {
    terminal::encode_frame(*encoder, cells);
    terminal::commit_frame(*encoder);
  }

  double frame(const platform::CharInfo* cells, Sides& sides) {
    Clock::time_point t0 = Clock::now();
    const std::string_view out = terminal::encode_frame(*encoder, cells);
    terminal::commit_frame(*encoder);
    benchmark::DoNotOptimize(out.data());
    const double ours = seconds_since(t0);

    t0 = Clock::now();
    const std::size_t naive = bench::naive_repaint(cells, form, naive_out.get());
    benchmark::DoNotOptimize(naive_out.get());
    const double naive_s = seconds_since(t0);

    caca.fill(cells);
    t0 = Clock::now();
    const std::size_t caca_bytes = caca.export_utf8();
    const double caca_s = seconds_since(t0);

    ++sides.frames;
    sides.ours_bytes += out.size();
    sides.naive_bytes += naive;
    sides.caca_bytes += caca_bytes;
    sides.ours_s += ours;
    sides.naive_s += naive_s;
    sides.caca_s += caca_s;
    return ours;
  }

  terminal::ColourForm form;
  std::unique_ptr<terminal::Encoder> encoder;
  std::unique_ptr<char[]> naive_out = std::make_unique<char[]>(bench::NAIVE_CAPACITY);
  bench::CacaPeer caca;
};

void report(benchmark::State& state, const Sides& s) {
  if (s.frames == 0) return;
  const double frames = static_cast<double>(s.frames);
  state.counters["bytes"] = static_cast<double>(s.ours_bytes) / frames;
  state.counters["naive_bytes"] = static_cast<double>(s.naive_bytes) / frames;
  state.counters["caca_bytes"] = static_cast<double>(s.caca_bytes) / frames;
  state.counters["us"] = s.ours_s / frames * 1e6;
  state.counters["naive_us"] = s.naive_s / frames * 1e6;
  state.counters["caca_us"] = s.caca_s / frames * 1e6;
  state.counters["bytes_vs_naive"] = static_cast<double>(s.ours_bytes) / static_cast<double>(s.naive_bytes);
  state.counters["bytes_vs_caca"] =
      s.caca_bytes > 0 ? static_cast<double>(s.ours_bytes) / static_cast<double>(s.caca_bytes) : 0;
  state.counters["time_vs_naive"] = s.ours_s / s.naive_s;
  state.counters["time_vs_caca"] = s.caca_s > 0 ? s.ours_s / s.caca_s : 0;
}

// The target: at most half libcaca's bytes and half its time.
std::string verdict(benchmark::State& state) {
  const bool bytes_ok = state.counters["bytes_vs_caca"].value <= 0.5;
  const bool time_ok = state.counters["time_vs_caca"].value <= 0.5;
  if (bytes_ok && time_ok) return "within half of libcaca";
  return std::string("above half of libcaca:") + (bytes_ok ? "" : " bytes") + (time_ok ? "" : " time");
}

const char* form_name(terminal::ColourForm form) {
  return form == terminal::ColourForm::direct ? "24bit" : "256";
}

// Scene n's frames, each against its neighbour, each frame about twice.
void peers_scene(benchmark::State& state, int n, terminal::ColourForm form) {
  const std::vector<bench::Cells>& frames = bench::scene_frames(n);
  Peers peers(form);
  peers.start(frames[0].data());
  Sides sides;
  std::uint64_t step = 1;
  for (auto _ : state) state.SetIterationTime(peers.frame(frames[bench::ping_pong(step++, frames.size())].data(), sides));
  report(state, sides);
  state.SetLabel(verdict(state));
}

// Every frame of the whole show in order; one iteration is the whole show.
void peers_show(benchmark::State& state, terminal::ColourForm form) {
  const bench::Show& show = bench::whole_show();
  if (show.frames.empty()) {
    state.SkipWithError(show.error.c_str());
    return;
  }
  Sides sides;
  for (auto _ : state) {
    Peers peers(form);
    peers.start(show.frames[0].data());
    double ours = 0;
    for (std::size_t i = 1; i < show.frames.size(); ++i) ours += peers.frame(show.frames[i].data(), sides);
    state.SetIterationTime(ours);
  }
  report(state, sides);
  state.counters["frames"] = static_cast<double>(show.frames.size());
  state.SetLabel(verdict(state) + "; " + show.music);
}

std::string name(const char* what, int n, terminal::ColourForm form) {
  char text[64];
  if (n > 0) {
    std::snprintf(text, sizeof text, "%s/scene:%02d/%s", what, n, form_name(form));
  } else {
    std::snprintf(text, sizeof text, "%s/%s", what, form_name(form));
  }
  return text;
}

[[maybe_unused]] const bool registered = [] {
  for (terminal::ColourForm form : {terminal::ColourForm::direct, terminal::ColourForm::palette256}) {
    for (int n = 1; n <= newdemo::SCENE_COUNT; ++n) {
      benchmark::RegisterBenchmark(name("BM_EncoderVsPeers", n, form).c_str(),
                                   [n, form](benchmark::State& s) { peers_scene(s, n, form); })
          ->UseManualTime()
          ->Iterations(2 * bench::scene_length(n));
    }
  }
  for (terminal::ColourForm form : {terminal::ColourForm::direct, terminal::ColourForm::palette256}) {
    benchmark::RegisterBenchmark(name("BM_EncoderVsPeersShow", 0, form).c_str(),
                                 [form](benchmark::State& s) { peers_show(s, form); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
