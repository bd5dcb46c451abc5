// One frame of the plasma, the wave curtain and the lemon dots at the
// timeline's arguments, and the conversions of the two further presenters.
// The counters step as in a running scene, so every iteration draws a
// different frame.
#include <cstdint>
#include <cstring>

#include <benchmark/benchmark.h>

#include "demo/sines.h"
#include "effects/effects.h"
#include "textlib/textlib.h"

namespace {

platform::CharInfo bench_cells[platform::SCREEN_CELLS];

void setup() {
  newdemo::INITSINES();
  textlib::CI = bench_cells;
  std::memset(textlib::SCRBUFF, 0, sizeof textlib::SCRBUFF);
}

// The counters of a scene about t frames of 24 ms in: COUNTER steps once a
// frame, COUNTER2 twice, COUNTER3 three times, COUNTER4 four times.
std::uint16_t counter(std::uint32_t t, std::uint32_t rate) { return static_cast<std::uint16_t>((t * rate) & 1023); }

// Scene 20: DRAWPLASMA(COUNTER4, COUNTER3, COUNTER, 10, 8, 69, 91).
void BM_PlasmaPanel(benchmark::State& state) {
  setup();
  std::uint32_t t = 0;
  for (auto _ : state) {
    effects::DRAWPLASMA(counter(t, 4), counter(t, 3), counter(t, 1), 10, 8, 69, 91);
    benchmark::DoNotOptimize(textlib::SCRBUFF);
    ++t;
  }
  state.SetItemsProcessed(state.iterations() * 60 * 84);  // samples
}
BENCHMARK(BM_PlasmaPanel);

// Scene 17: PUTWAVE(39, 5), the counters read by the routine itself.
void BM_WaveCurtain(benchmark::State& state) {
  setup();
  std::uint32_t t = 0;
  for (auto _ : state) {
    textlib::COUNTER4 = counter(t, 4);
    textlib::COUNTER2 = counter(t, 2);
    effects::PUTWAVE(39, 5);
    benchmark::DoNotOptimize(textlib::SCRBUFF);
    ++t;
  }
}
BENCHMARK(BM_WaveCurtain);

// Scene 7: LEMONDOTS(COUNTER4, COUNTER2).
void BM_LemonDots(benchmark::State& state) {
  setup();
  std::uint32_t t = 0;
  for (auto _ : state) {
    effects::LEMONDOTS(counter(t, 4), counter(t, 2));
    benchmark::DoNotOptimize(textlib::SCRBUFF);
    ++t;
  }
  state.SetItemsProcessed(state.iterations() * 48 * 32);  // dots
}
BENCHMARK(BM_LemonDots);

// BLITSCREEN80's conversion of the first 4000 bytes into cells.
void BM_Convert80(benchmark::State& state) {
  setup();
  for (int i = 0; i < 4000; ++i) textlib::SCRBUFF[i] = static_cast<std::uint8_t>(i * 7);
  for (auto _ : state) {
    textlib::convert_80();
    benchmark::DoNotOptimize(bench_cells);
  }
  state.SetItemsProcessed(state.iterations() * platform::SCREEN_CELLS);
}
BENCHMARK(BM_Convert80);

// BLITSCREENHIRESANSI's conversion: half blocks, then the overlay region at
// level 0 (none), 230 (1612 cells) and 255 (the whole screen).
void BM_ConvertHiresAnsi(benchmark::State& state) {
  setup();
  for (int i = 0; i < textlib::BUFF_SIZE; ++i) textlib::SCRBUFF[i] = static_cast<std::uint8_t>(i * 13);
  for (std::size_t i = 0; i < textlib::ANSIPICS_SIZE; ++i) textlib::ANSIPICS[i] = static_cast<std::uint8_t>(i * 5);
  const auto level = static_cast<std::uint16_t>(state.range(0));
  for (auto _ : state) {
    textlib::convert_hires_ansi(0, level);
    benchmark::DoNotOptimize(bench_cells);
  }
  state.SetItemsProcessed(state.iterations() * platform::SCREEN_CELLS);
}
BENCHMARK(BM_ConvertHiresAnsi)->Arg(0)->Arg(230)->Arg(255);

}  // namespace
