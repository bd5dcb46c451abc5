// One frame of the logo distorter and of the greetings zoom scroller, and the
// shade presenter's conversion of a greetings frame into cells.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "demo/sines.h"
#include "effects/effects.h"
#include "platform/console.h"
#include "textlib/textlib.h"

namespace {

void BM_Putlogo(benchmark::State& state) {
  newdemo::INITSINES();
  const auto picofs = static_cast<std::uint16_t>(state.range(0));
  std::uint16_t t = 0;
  for (auto _ : state) {
    t = (t + 7) & 1023;
    effects::PUTLOGO(t, static_cast<std::uint16_t>(3 * t), picofs);
    benchmark::DoNotOptimize(textlib::SCRBUFF);
  }
}
BENCHMARK(BM_Putlogo)->Arg(0)->Arg(16000);

// Zoom 0 keeps the tables whole; the scene pulses between 0 and 127.
void BM_Putgreets(benchmark::State& state) {
  const auto zoom = static_cast<std::uint16_t>(state.range(0));
  std::uint16_t scroll = 0;
  for (auto _ : state) {
    scroll = static_cast<std::uint16_t>((scroll + 3) % 901);
    effects::PUTGREETS(scroll, zoom);
    benchmark::DoNotOptimize(textlib::SCRBUFF);
  }
}
BENCHMARK(BM_Putgreets)->Arg(0)->Arg(64)->Arg(127);

// The 260 table entries alone, from long double arithmetic.
void BM_ZoomTables(benchmark::State& state) {
  std::uint16_t xtab[160], ytab[100];
  std::uint16_t zoom = 0;
  for (auto _ : state) {
    zoom = static_cast<std::uint16_t>((zoom + 1) & 127);
    effects::zoom_tables(zoom, xtab, ytab);
    benchmark::DoNotOptimize(xtab);
    benchmark::DoNotOptimize(ytab);
  }
}
BENCHMARK(BM_ZoomTables);

void BM_Convert160(benchmark::State& state) {
  static platform::CharInfo cells[platform::SCREEN_CELLS];
  textlib::CI = cells;
  effects::PUTGREETS(400, 64);
  for (auto _ : state) {
    textlib::convert_160();
    benchmark::DoNotOptimize(cells);
  }
}
BENCHMARK(BM_Convert160);

}  // namespace
