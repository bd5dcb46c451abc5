// The whole-show capture of the real soundtrack (build/quorvanel.mod): its
// scene times against the timing tool's rules run on the same music, and its
// sound against the module rendered on its own.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/presentation.h"
#include "tests/capture/run_program.h"
#include "tests/support/music_trace.h"
#include "tools/capture/music.h"
#include "tools/timeline/timeline.h"

namespace {

constexpr double FRAME_S = platform::FRAME_PERIOD_S;

struct Start {
  int scene;
  double start_s;
};

TEST(RealShow, SceneTimesMatchTheTimelineAndTheSoundIsTheModule) {
  const std::string module = std::string(QUORVANEL_BINARY_DIR) + "/quorvanel.mod";
  std::string bytes;
  if (!capture_test::read_file(module, bytes)) GTEST_SKIP() << "no " << module << " (the target soundtrack writes it)";
  const std::string dir = capture_test::scratch_dir("real_show");
  const auto r = capture_test::run_capture({"--show", dir, "--module", module, "--no-video", "--quiet"});
  ASSERT_EQ(r.exit_code, 0) << r.output;

  std::vector<Start> starts;
  std::ifstream scenes(dir + "/scenes.txt");
  for (std::string line; std::getline(scenes, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Start st{};
    s >> st.scene >> st.start_s;
    starts.push_back(st);
  }
  ASSERT_EQ(starts.size(), 23u);

  // The timing rules on the music as the capture hears it, one reading a
  // millisecond. The music starts right after the black frame at time 0.
  capture::ModuleRender render;
  std::string error;
  ASSERT_TRUE(render.open(module, error)) << error;
  const timeline::Show expected = timeline::simulate(support::trace_of(render, render.duration_s() + 60.0));
  ASSERT_TRUE(expected.complete) << timeline::format_show(expected);
  ASSERT_EQ(expected.scenes.size(), 22u);
  // The capture reads the position to the microsecond, the trace to the
  // millisecond: a frame either way.
  for (int i = 0; i < 22; ++i) {
    EXPECT_NEAR(starts[i].start_s, expected.scenes[i].start_s, FRAME_S + 0.002) << "start of scene " << i + 1;
    EXPECT_NEAR(starts[i + 1].start_s, expected.scenes[i].end_s, FRAME_S + 0.002) << "end of scene " << i + 1;
  }
  std::ifstream frames(dir + "/frames.txt");
  std::string line, last;
  while (std::getline(frames, line)) last = line;
  std::istringstream l(last);
  std::uint64_t index = 0, t_us = 0;
  l >> index >> t_us;
  EXPECT_NEAR(static_cast<double>(t_us) / 1e6, expected.end_s, FRAME_S + 0.002) << "end of the show";

  // The sound: the module's own render, sample for sample, from time 0 for
  // the whole show (the WAV's tail after ENDMUSIC is silence).
  std::string wav;
  ASSERT_TRUE(capture_test::read_file(dir + "/sound.wav", wav));
  ASSERT_GT(wav.size(), 44u);
  const std::size_t frames_in_wav = (wav.size() - 44) / 4;
  capture::ModuleRender alone;
  ASSERT_TRUE(alone.open(module, error)) << error;
  const std::size_t compared = frames_in_wav - 2 * capture::ModuleRender::RATE / 10;
  alone.render_frames(compared);
  EXPECT_EQ(std::memcmp(wav.data() + 44, alone.samples().data(), compared * 4), 0)
      << "the sound is not the module's render from time 0";
}

}  // namespace
