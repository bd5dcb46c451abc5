// The built-in player: CPU of the audio render per second of music (the work
// the PortAudio callback or the silent clock does, marks included), and the
// cost of a position call while the music plays.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/player/player.h"
#include "tests/player/test_module.h"

namespace player = platform::player;

namespace {

// Starts the player on the silent clock, without a device, and loads a module.
platform::FMUSIC_MODULE* load(benchmark::State& state, const std::string& path) {
  player::Options o;
  o.force_silent = true;
  player::set_options(o);
  player::FSOUND_Init(platform::MIX_RATE, 32, 0);
  platform::FMUSIC_MODULE* mod = player::FMUSIC_LoadSong(path.c_str());
  if (mod == nullptr) state.SkipWithError(("cannot load " + path).c_str());
  return mod;
}

void render_seconds(benchmark::State& state, const std::string& path) {
  platform::FMUSIC_MODULE* mod = load(state, path);
  if (mod != nullptr) {
    std::vector<std::int16_t> buffer(2 * player::FRAMES_PER_BUFFER);
    for (auto _ : state) {
      // One second of music, in the callback's buffers.
      for (std::size_t done = 0; done < static_cast<std::size_t>(platform::MIX_RATE); done += player::FRAMES_PER_BUFFER)
        player::render(mod, buffer.data(), player::FRAMES_PER_BUFFER);
      benchmark::DoNotOptimize(buffer.data());
    }
    state.SetLabel("per 1 s of music");
    player::FMUSIC_FreeSong(mod);
  }
  player::FSOUND_Close();
}

std::string test_module_path() {
  static const std::string path = "/tmp/quorvanel_player_bench_" + std::to_string(getpid()) + ".mod";
  static const bool written = test_module::write(path);
  return written ? path : std::string();
}

void BM_PlayerRenderTestModule(benchmark::State& state) { render_seconds(state, test_module_path()); }
BENCHMARK(BM_PlayerRenderTestModule)->Unit(benchmark::kMillisecond);

// The soundtrack, which the build writes beside the benchmark binary.
void BM_PlayerRenderSoundtrack(benchmark::State& state) { render_seconds(state, "quorvanel.mod"); }
BENCHMARK(BM_PlayerRenderSoundtrack)->Unit(benchmark::kMillisecond);

// SYNCORDER's cost while the silent clock plays (the sync waits call it
// without pause).
void BM_PlayerGetOrderWhilePlaying(benchmark::State& state) {
  platform::FMUSIC_MODULE* mod = load(state, test_module_path());
  if (mod != nullptr) {
    player::FMUSIC_PlaySong(mod);
    for (auto _ : state) benchmark::DoNotOptimize(player::FMUSIC_GetOrder(mod) + player::FMUSIC_GetRow(mod));
    player::FMUSIC_FreeSong(mod);
  }
  player::FSOUND_Close();
}
BENCHMARK(BM_PlayerGetOrderWhilePlaying);

}  // namespace
