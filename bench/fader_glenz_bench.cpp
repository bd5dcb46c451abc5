// One frame of the star fader (close up and far away) and of the glenz object.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "demo/sines.h"
#include "effects/effects.h"
#include "textlib/textlib.h"

namespace {

void BM_Fader(benchmark::State& state) {
  newdemo::INITSINES();
  effects::PREPFADER();
  const auto distance = static_cast<std::int32_t>(state.range(0));
  std::uint16_t counter = 0;
  for (auto _ : state) {
    textlib::COUNTER4 = counter;
    counter = (counter + 3) & 63;  // near facing the viewer, as at the small distances
    effects::FADER(distance, 14);
    benchmark::DoNotOptimize(textlib::SCRBUFF);
  }
}
BENCHMARK(BM_Fader)->Arg(3)->Arg(130);

void BM_Rotateglenz(benchmark::State& state) {
  newdemo::INITSINES();
  effects::PREPGLENZ();
  std::int32_t t = 0;
  for (auto _ : state) {
    t = (t + 5) & 1023;
    effects::ROTATEGLENZ(t, (2 * t) & 1023, (3 * t) & 1023, 105, 49, 18);
    benchmark::DoNotOptimize(textlib::SCRBUFF);
  }
}
BENCHMARK(BM_Rotateglenz);

}  // namespace
