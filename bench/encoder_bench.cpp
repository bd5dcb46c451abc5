// The terminal encoder: a first frame (everything sent), an unchanged frame,
// and changed frames of two kinds (the plasma, where most cells change, and
// the lemon dots, where few do), in each colour form; then the conversion and
// the encoding of a frame together. The counter "bytes" is the bytes one
// frame sends to the terminal.
#include <cstdint>
#include <cstring>

#include <benchmark/benchmark.h>

#include "demo/sines.h"
#include "effects/effects.h"
#include "platform/terminal/encoder.h"
#include "textlib/textlib.h"

namespace {

using platform::terminal::ColourForm;
using platform::terminal::Encoder;

Encoder encoder;
platform::CharInfo frames[2][platform::SCREEN_CELLS];

std::uint16_t counter(std::uint32_t t, std::uint32_t rate) { return static_cast<std::uint16_t>((t * rate) & 1023); }

enum Scene { plasma = 0, lemons = 1 };

// Frame t of the plasma panel (scene 20) or the lemon dots (scene 7), converted
// by the half-block presenter into cells.
void draw(Scene scene, std::uint32_t t, platform::CharInfo* cells) {
  textlib::CI = cells;
  textlib::CLEARBUFF(0);
  if (scene == plasma) {
    effects::DRAWPLASMA(counter(t, 4), counter(t, 3), counter(t, 1), 10, 8, 69, 91);
  } else {
    effects::LEMONDOTS(counter(t, 4), counter(t, 2));
  }
  textlib::convert_hires();
}

void setup(benchmark::State& state, Scene scene) {
  newdemo::INITSINES();
  const auto form = static_cast<ColourForm>(state.range(0));
  platform::terminal::encoder_init(encoder, form, true);
  platform::terminal::encoder_set_size(encoder, platform::SCREEN_COLS, platform::SCREEN_ROWS);
  draw(scene, 100, frames[0]);
  draw(scene, 101, frames[1]);
  state.SetLabel(form == ColourForm::direct ? "24-bit" : form == ColourForm::palette256 ? "256" : "16");
}

void report(benchmark::State& state, std::size_t bytes) {
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_EncodeFirstFrame(benchmark::State& state) {
  setup(state, plasma);
  std::size_t bytes = 0;
  for (auto _ : state) {
    platform::terminal::encoder_invalidate(encoder);
    bytes += platform::terminal::encode_frame(encoder, frames[0]).size();
    platform::terminal::commit_frame(encoder);
  }
  report(state, bytes);
}
BENCHMARK(BM_EncodeFirstFrame)->DenseRange(0, 2);

void BM_EncodeUnchangedFrame(benchmark::State& state) {
  setup(state, plasma);
  (void)platform::terminal::encode_frame(encoder, frames[0]);
  platform::terminal::commit_frame(encoder);
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes += platform::terminal::encode_frame(encoder, frames[0]).size();
    platform::terminal::commit_frame(encoder);
  }
  report(state, bytes);
}
BENCHMARK(BM_EncodeUnchangedFrame)->DenseRange(0, 2);

// Two neighbouring frames in turn: every encoding is a differential one.
void changed_frames(benchmark::State& state, Scene scene) {
  setup(state, scene);
  (void)platform::terminal::encode_frame(encoder, frames[0]);
  platform::terminal::commit_frame(encoder);
  std::size_t bytes = 0;
  int k = 1;
  for (auto _ : state) {
    bytes += platform::terminal::encode_frame(encoder, frames[k]).size();
    platform::terminal::commit_frame(encoder);
    k ^= 1;
  }
  report(state, bytes);
}
void BM_EncodeChangedPlasma(benchmark::State& state) { changed_frames(state, plasma); }
void BM_EncodeChangedLemonDots(benchmark::State& state) { changed_frames(state, lemons); }
BENCHMARK(BM_EncodeChangedPlasma)->DenseRange(0, 2);
BENCHMARK(BM_EncodeChangedLemonDots)->DenseRange(0, 2);

// The presenter's conversion and the encoding, as one frame step does them
// (the drawing, the wait and the write left out): the plasma moving on, its
// pixel buffers drawn beforehand and copied in (a copy of 16 KB is part of
// the figure).
void BM_ConvertAndEncode(benchmark::State& state) {
  setup(state, plasma);
  constexpr int FRAMES = 32;
  static std::uint8_t pixels[FRAMES][textlib::BUFF_SIZE];
  for (int t = 0; t < FRAMES; ++t) {
    textlib::CLEARBUFF(0);
    effects::DRAWPLASMA(counter(t, 4), counter(t, 3), counter(t, 1), 10, 8, 69, 91);
    std::memcpy(pixels[t], textlib::SCRBUFF, sizeof textlib::SCRBUFF);
  }
  textlib::CI = frames[0];
  std::size_t bytes = 0;
  int t = 0;
  for (auto _ : state) {
    std::memcpy(textlib::SCRBUFF, pixels[t], sizeof textlib::SCRBUFF);
    t = (t + 1) % FRAMES;
    textlib::convert_hires();
    bytes += platform::terminal::encode_frame(encoder, textlib::CI).size();
    platform::terminal::commit_frame(encoder);
  }
  report(state, bytes);
}
BENCHMARK(BM_ConvertAndEncode)->DenseRange(0, 2);

}  // namespace
