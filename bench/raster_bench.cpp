// Triangle fill, projection and depth sort at the sizes the effects use.
#include <cstdint>
#include <random>

#include <benchmark/benchmark.h>

#include "data/shapes.h"
#include "demo/sines.h"
#include "lib3d/lib3d.h"
#include "textlib/textlib.h"

namespace {

// The star at distance 2: corners hundreds of pixels outside, every row of
// the buffer filled.
void BM_TrifillflatFullScreen(benchmark::State& state) {
  for (auto _ : state) {
    textlib::TRIFILLFLAT(79, 177, -177, -79, 335, -79, 14);
    benchmark::DoNotOptimize(textlib::SCRBUFF);
  }
}
BENCHMARK(BM_TrifillflatFullScreen);

// A glenz face of about 12 x 12 pixels.
void BM_TrifillflatSmall(benchmark::State& state) {
  for (auto _ : state) {
    textlib::TRIFILLFLAT(70, 40, 82, 44, 75, 52, 9);
    benchmark::DoNotOptimize(textlib::SCRBUFF);
  }
}
BENCHMARK(BM_TrifillflatSmall);

// The glenz object's 14 points.
void BM_Rotatepoints14(benchmark::State& state) {
  newdemo::INITSINES();
  for (int i = 0; i < shapes::GLENZ_POINTS; ++i) {
    lib3d::MX[i] = shapes::GLENZDOTS[3 * i];
    lib3d::MY[i] = shapes::GLENZDOTS[3 * i + 1];
    lib3d::MZ[i] = shapes::GLENZDOTS[3 * i + 2];
  }
  lib3d::ROTATEMATRIX(100, 200, 300);
  for (auto _ : state) {
    lib3d::ROTATEPOINTS(79, 49, 18, shapes::GLENZ_POINTS);
    benchmark::DoNotOptimize(lib3d::PX);
  }
}
BENCHMARK(BM_Rotatepoints14);

// 12 faces with keys around 32768, the list reloaded unsorted each time as
// the glenz object does.
void BM_Sortfaces12(benchmark::State& state) {
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> key(32768 - 1600, 32768 + 1600);
  for (int j = 0; j < 12; ++j) lib3d::FACEZ[3 * j] = static_cast<std::uint16_t>(key(rng));
  for (auto _ : state) {
    for (int j = 0; j < 12; ++j) lib3d::SFACES[j] = static_cast<std::uint16_t>(3 * j);
    lib3d::SORTFACES(12);
    benchmark::DoNotOptimize(lib3d::SFACES);
  }
}
BENCHMARK(BM_Sortfaces12);

}  // namespace
