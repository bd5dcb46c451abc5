// The whole show with the real soundtrack, in simulated time. The music's
// position comes from an offline libopenmpt render of build/quorvanel.mod that
// follows the simulated clock in the built-in player's chunks (the capture's
// renderer); every scene
// must come in order, start and last as quorvanel-timeline computes from the
// same module, and the show must end by itself.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/show.h"
#include "platform/presentation.h"
#include "tests/support/fixture.h"
#include "tests/support/music_trace.h"
#include "tools/capture/music.h"
#include "tools/timeline/timeline.h"

namespace {

constexpr double FRAME_S = platform::FRAME_PERIOD_S;
// Against the timing rules on the same music: the program reads ticks a few
// microseconds late, which may move a frame across a row; one frame.
constexpr double TIGHT_S = FRAME_S + 0.001;
// Against the printed table, from a render at another rate: a sync scene may
// end a frame earlier or later on either side; two frames.
constexpr double LOOSE_S = 2 * FRAME_S + 0.001;

bool read_module(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !bytes.empty();
}

struct SceneRecord {
  int scene;
  std::uint64_t start_us;  // on the fake clock
  int frames;
};

class RealSoundtrack : public support::Fixture {
 public:
  void SetUp() override {
    support::Fixture::SetUp();
    module_path = std::string(QUORVANEL_BINARY_DIR) + "/quorvanel.mod";
    if (!read_module(module_path, bytes))
      GTEST_SKIP() << "no module " << module_path << " (the target soundtrack writes it)";
  }

  std::string module_path;
  std::vector<std::uint8_t> bytes;
  std::vector<SceneRecord> scenes;
};

using support::trace_of;

TEST_F(RealSoundtrack, EverySceneInOrderWithTheTimingToolsLengths) {
  // What quorvanel-timeline prints for this module. It traces the music in
  // steps of a millisecond, not in the player's chunks, so only the lengths
  // of the scenes are compared with this table.
  timeline::MusicTrace printed_trace;
  std::string error;
  ASSERT_TRUE(timeline::trace_module(bytes, 1, 30.0, printed_trace, error)) << error;
  const timeline::Show printed = timeline::simulate(printed_trace);
  ASSERT_TRUE(printed.complete) << module_path << " does not carry the show to its end:\n"
                                << timeline::format_show(printed);
  ASSERT_EQ(printed.scenes.size(), 22u);
  // The same timing rules run on the music as the program hears it: the
  // starts as well as the lengths must agree.
  capture::ModuleRender reference_render;
  ASSERT_TRUE(reference_render.open(module_path, error)) << error;
  const timeline::Show expected = timeline::simulate(trace_of(reference_render, printed.end_s + 30.0));
  ASSERT_TRUE(expected.complete) << timeline::format_show(expected);
  ASSERT_EQ(expected.scenes.size(), 22u);

  capture::ModuleRender render;
  ASSERT_TRUE(render.open(module_path, error)) << error;
  std::uint64_t play_us = 0;
  bool playing = false;
  harness::ShowRun show;
  show.read_cost_us = 5;
  // Answered as the player answers: for when the show's reaction is seen.
  show.answer_ahead = true;
  show.music = [&](std::uint64_t since_play_us) {
    if (!playing) {
      playing = true;
      play_us = fake::play_started_us();
    }
    const capture::MusicPosition p = render.position_at(since_play_us);
    return fake::Position{p.order, p.row};
  };
  show.on_scene = [this](int scene) { scenes.push_back({scene, fake::time_us(), 0}); };
  show.on_frame = [this](const platform::CharInfo*, std::uint64_t) {
    if (!scenes.empty()) ++scenes.back().frames;
  };
  // A show that does not end by itself is stopped a minute late, and the
  // scene checks below say where it stuck.
  show.time_limit_us = static_cast<std::uint64_t>((expected.end_s + 60.0) * 1e6);

  const harness::ShowResult result = harness::run_show(show);
  EXPECT_TRUE(result.end == harness::ShowEnd::RETURNED) << "ended as " << static_cast<int>(result.end);
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_TRUE(playing) << "the music never started";
  const double end_s = static_cast<double>(fake::time_us() - play_us) / 1e6;

  ASSERT_EQ(scenes.size(), 23u) << "the show stopped in scene " << (scenes.empty() ? 0 : scenes.back().scene);
  for (int i = 0; i < 23; ++i) EXPECT_EQ(scenes[i].scene, i + 1) << "position " << i;

  auto since_play = [&](std::uint64_t us) { return static_cast<double>(us - play_us) / 1e6; };
  std::printf("scene  start_s  length_s  frames | expected: start_s  length_s  frames | printed: length_s\n");
  for (int i = 0; i < 22; ++i) {
    const timeline::SceneTime& want = expected.scenes[i];
    const timeline::SceneTime& tool = printed.scenes[i];
    const double start = since_play(scenes[i].start_us);
    const double length = since_play(scenes[i + 1].start_us) - start;
    std::printf("%5d %8.3f %9.3f %7d | %17.3f %9.3f %7d | %17.3f\n", i + 1, start, length, scenes[i].frames,
                want.start_s, want.end_s - want.start_s, want.frames, tool.end_s - tool.start_s);
    EXPECT_NEAR(start, want.start_s, TIGHT_S) << "start of scene " << i + 1;
    EXPECT_NEAR(length, want.end_s - want.start_s, TIGHT_S) << "length of scene " << i + 1;
    EXPECT_NEAR(scenes[i].frames, want.frames, 1) << "frames of scene " << i + 1;
    EXPECT_NEAR(length, tool.end_s - tool.start_s, LOOSE_S) << "length of scene " << i + 1 << " as printed";
    EXPECT_NEAR(scenes[i].frames, tool.frames, 2) << "frames of scene " << i + 1 << " as printed";
  }
  std::printf("final scene from %.3f s, end %.3f s | expected end %.3f s | printed end %.3f s\n",
              since_play(scenes[22].start_us), end_s, expected.end_s, printed.end_s);
  EXPECT_NEAR(end_s, expected.end_s, TIGHT_S) << "end of the show";
  EXPECT_FALSE(fake::playing()) << "the music was not ended";
}

}  // namespace
