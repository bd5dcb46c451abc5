// Whole-show captures of modules the tests make: the capture finishes, the
// same command gives the same files, and the scenes begin and end when the
// timeline says, given the times at which the module reaches its orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "demo/scenes.h"
#include "tests/capture/run_program.h"
#include "tests/capture/synth_module.h"
#include "tools/capture/show.h"

namespace {

namespace fs = std::filesystem;
using capture_test::SynthOrder;

// Orders whose lengths make every sync scene wait for its order: each order
// that a sync scene awaits comes after the timed scenes before it have run,
// and the module does not loop before the show ends (60.16 s in all).
std::vector<SynthOrder> waiting_orders() {
  std::vector<SynthOrder> o(24, SynthOrder{2, 250});  // 1.28 s an order
  o[1].speed = 8;
  o[10].speed = 12;
  o[11].speed = 6;
  o[12].speed = 6;
  o[13].speed = 6;
  o[14].speed = 4;
  o[16].speed = 4;
  o[18].speed = 4;
  o[19].speed = 4;
  o[22].speed = 8;
  // Rows longer than a frame at the end: the final scene asks for row 0 once a
  // frame, and would miss a row that lasts less.
  o[23].speed = 6;
  return o;
}

struct SceneLine {
  int scene;
  double start_s;
  std::uint64_t first_frame;
  double first_frame_s;
  int order, row;
};

struct Capture {
  std::string dir;
  capture_test::RunResult run;
  std::vector<SceneLine> scenes;
  std::vector<std::pair<std::uint64_t, int>> frames;  // time (us) and scene of each frame
};

Capture run_show(const std::string& name, const std::string& module, const std::vector<std::string>& extra) {
  Capture c;
  c.dir = capture_test::scratch_dir(name);
  std::vector<std::string> args = {"--show", c.dir, "--module", module};
  args.insert(args.end(), extra.begin(), extra.end());
  c.run = capture_test::run_capture(args);
  std::ifstream scenes(c.dir + "/scenes.txt");
  for (std::string line; std::getline(scenes, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    SceneLine l{};
    s >> l.scene >> l.start_s >> l.first_frame >> l.first_frame_s >> l.order >> l.row;
    c.scenes.push_back(l);
  }
  std::ifstream frames(c.dir + "/frames.txt");
  for (std::string line; std::getline(frames, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::uint64_t index = 0, t = 0;
    int scene = 0;
    s >> index >> t >> scene;
    c.frames.emplace_back(t, scene);
  }
  return c;
}

// Every file of a capture folder, by its path inside the folder.
std::map<std::string, std::string> files_of(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::string bytes;
    capture_test::read_file(e.path().string(), bytes);
    files[fs::relative(e.path(), dir).string()] = bytes;
  }
  return files;
}

// The two captures are made once per test process, in folders named after
// the first test that needs them, so that test processes running side by side
// (ctest -j) do not share folders.
class WholeShow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (first_ != nullptr) return;
    const std::string tag = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string dir = capture_test::scratch_dir("show_module_" + tag);
    const std::string module = dir + "/waiting.mod";
    ASSERT_TRUE(capture_test::write_bytes(module, capture_test::synth_module(waiting_orders())));
    first_ = std::make_unique<Capture>(run_show("show_first_" + tag, module, {"--no-video"}));
    second_ = std::make_unique<Capture>(run_show("show_second_" + tag, module, {"--no-video", "--jobs", "3"}));
  }
  static std::unique_ptr<Capture> first_;
  static std::unique_ptr<Capture> second_;
};
std::unique_ptr<Capture> WholeShow::first_;
std::unique_ptr<Capture> WholeShow::second_;

TEST_F(WholeShow, FinishesWithEveryFrameSoundAndSceneWritten) {
  const Capture& c = *first_;
  ASSERT_EQ(c.run.exit_code, 0) << c.run.output;
  EXPECT_NE(c.run.output.find("scene 22"), std::string::npos) << "progress by scene:\n" << c.run.output;
  ASSERT_EQ(c.scenes.size(), 23u);
  ASSERT_FALSE(c.frames.empty());
  std::size_t pngs = 0;
  for (const auto& e : fs::directory_iterator(c.dir + "/frames")) pngs += e.path().extension() == ".png";
  EXPECT_EQ(pngs, c.frames.size());
  // The first frame is the black frame at time 0; its file is named by its
  // index and time.
  EXPECT_EQ(c.frames.front().first, 0u);
  const std::uint64_t last = c.frames.back().first;
  char name[64];
  std::snprintf(name, sizeof name, "/frames/frame_%06zu_%07llums.png", c.frames.size() - 1,
                static_cast<unsigned long long>(last / 1000));
  EXPECT_TRUE(fs::exists(c.dir + name)) << name;
  // Frames come at least 24 ms apart, as the frame clock allows.
  for (std::size_t i = 1; i < c.frames.size(); ++i) {
    ASSERT_GE(c.frames[i].first - c.frames[i - 1].first, 24000u) << "frame " << i;
  }
  // The sound lasts until the last frame's 24 ms are over, 44100 frames a
  // second, 16-bit stereo, after a 44-byte header.
  const std::uint64_t slots = (last + 12000 + 23999) / 24000;
  const std::uint64_t samples = slots * 24000 * 44100 / 1000000;
  EXPECT_EQ(fs::file_size(c.dir + "/sound.wav"), 44 + 4 * samples);
  std::string wav;
  ASSERT_TRUE(capture_test::read_file(c.dir + "/sound.wav", wav));
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_NE(wav.find_first_not_of('\0', 44 + 4 * 44100), std::string::npos) << "the music is silent";
  EXPECT_FALSE(fs::exists(c.dir + "/show.mp4")) << "--no-video";
}

TEST_F(WholeShow, SameCommandGivesTheSameFiles) {
  ASSERT_EQ(first_->run.exit_code, 0) << first_->run.output;
  ASSERT_EQ(second_->run.exit_code, 0) << second_->run.output;
  const auto a = files_of(first_->dir);
  const auto b = files_of(second_->dir);
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [path, bytes] : a) {
    const auto it = b.find(path);
    ASSERT_NE(it, b.end()) << path;
    EXPECT_TRUE(it->second == bytes) << path << " differs";
  }
}

// The timeline's rules, applied to the known times of the module's orders:
// a timed scene lasts its counter's bound (plus at most the frame that saw
// it), a sync scene ends with the first frame after its order has come.
TEST_F(WholeShow, SceneTimesFollowTheTimeline) {
  const Capture& c = *first_;
  ASSERT_EQ(c.run.exit_code, 0) << c.run.output;
  ASSERT_EQ(c.scenes.size(), 23u);
  const auto orders = waiting_orders();
  auto starts = capture_test::order_starts(orders);
  const double tick_s = 2.5 / 250;
  const double row_s = orders[1].speed * tick_s;
  // The music starts right after the black frame at time 0. libopenmpt, and
  // with it the player, reports a row once the row's first tick has been
  // rendered, one tick after the row begins; the player's position calls see
  // it up to one chunk (256 frames, 5.8 ms) later still, and the clock is
  // read in whole milliseconds.
  for (double& t : starts) t += tick_s;
  constexpr double slack = 0.0075, frame = 0.024;

  // Scene 1 begins when the module is at order 1, row 16.
  EXPECT_NEAR(c.scenes[0].start_s, starts[1] + 16 * row_s, slack);
  EXPECT_EQ(c.scenes[0].order, 1);
  EXPECT_EQ(c.scenes[0].row, 16);

  for (int n = 1; n <= newdemo::SCENE_COUNT; ++n) {
    const SceneLine& s = c.scenes[n - 1];
    const SceneLine& next = c.scenes[n];
    ASSERT_EQ(s.scene, n);
    const double length = next.start_s - s.start_s;
    if (newdemo::scene(n).ends == newdemo::SceneEnd::TIMED) {
      const double timed_s = newdemo::timed_ms(n) / 1000.0;
      EXPECT_GE(length, timed_s - slack) << "scene " << n;
      EXPECT_LE(length, timed_s + frame + slack) << "scene " << n;
    } else {
      // This module makes every sync scene wait for its order.
      const int order = newdemo::awaited_order(n);
      EXPECT_GT(starts[order], s.first_frame_s) << "scene " << n << " did not have to wait";
      EXPECT_GE(next.start_s, starts[order] - slack) << "scene " << n;
      EXPECT_LE(next.start_s, starts[order] + frame + slack) << "scene " << n;
      EXPECT_EQ(next.order, order) << "scene " << n + 1 << " begins at the awaited order";
    }
  }
  // The final black frames run until the music reaches row 0, here the
  // start of order 23.
  const SceneLine& final = c.scenes[newdemo::SCENE_COUNT];
  EXPECT_EQ(final.scene, newdemo::FINAL_SCENE);
  const double last = static_cast<double>(c.frames.back().first) / 1e6;
  EXPECT_GE(last, starts[23] - slack);
  EXPECT_LE(last, starts[23] + frame + slack);
  // Every frame is labelled with the scene that drew it.
  for (std::size_t i = 0; i < c.scenes.size(); ++i) {
    const auto& s = c.scenes[i];
    ASSERT_LT(s.first_frame, c.frames.size());
    EXPECT_EQ(c.frames[s.first_frame].second, s.scene);
    EXPECT_NEAR(s.first_frame_s, static_cast<double>(c.frames[s.first_frame].first) / 1e6, 1e-6);
    if (s.first_frame > 0) {
      EXPECT_EQ(c.frames[s.first_frame - 1].second, i == 0 ? 0 : c.scenes[i - 1].scene);
    }
  }
}

// With every order lasting 1.28 s the music runs ahead of the timed scenes:
// a sync scene whose order has already come shows exactly one frame, and
// the module loops (as the player plays it) so the later scenes still come.
TEST(WholeShowAhead, SyncSceneWhoseOrderHasComeShowsOneFrame) {
  const std::string dir = capture_test::scratch_dir("show_ahead_module");
  const std::string module = dir + "/uniform.mod";
  ASSERT_TRUE(capture_test::write_bytes(module, capture_test::synth_module(std::vector<SynthOrder>(24, {2, 250}))));
  const Capture c = run_show("show_ahead", module, {"--no-video", "--quiet"});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.output;
  EXPECT_EQ(c.run.output, "") << "--quiet";
  ASSERT_EQ(c.scenes.size(), 23u);
  // Scene 2 waits for order 2 (2.56 s), long past when scene 1 ends (4.7 s).
  EXPECT_EQ(c.scenes[2].first_frame - c.scenes[1].first_frame, 1u);
  EXPECT_LT(c.scenes[2].start_s - c.scenes[1].start_s, 0.024 + 0.002);

  // A capture into the same folder again replaces the frames of the earlier
  // one, whatever their names.
  const std::string stale = c.dir + "/frames/frame_999999_9999999ms.png";
  ASSERT_TRUE(capture_test::write_bytes(stale, {1, 2, 3}));
  const auto again = capture_test::run_capture({"--show", c.dir, "--module", module, "--no-video", "--quiet"});
  ASSERT_EQ(again.exit_code, 0) << again.output;
  EXPECT_FALSE(fs::exists(stale));
  std::size_t pngs = 0;
  for (const auto& e : fs::directory_iterator(c.dir + "/frames")) pngs += e.path().extension() == ".png";
  EXPECT_EQ(pngs, c.frames.size());
}

TEST(WholeShowRefused, ModuleWithTooFewOrders) {
  const std::string dir = capture_test::scratch_dir("show_short_module");
  const std::string module = dir + "/short.mod";
  ASSERT_TRUE(capture_test::write_bytes(module, capture_test::synth_module(std::vector<SynthOrder>(10, {2, 250}))));
  const auto r = capture_test::run_capture({"--show", dir + "/out", "--module", module, "--no-video"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("has 10 orders"), std::string::npos) << r.output;
}

TEST(WholeShowRefused, MissingOrBrokenModule) {
  const std::string dir = capture_test::scratch_dir("show_bad_module");
  auto r = capture_test::run_capture({"--show", dir + "/out", "--module", dir + "/none.mod"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("cannot open the module " + dir + "/none.mod"), std::string::npos) << r.output;
  ASSERT_TRUE(capture_test::write_bytes(dir + "/junk.mod", std::vector<std::uint8_t>(100, 7)));
  r = capture_test::run_capture({"--show", dir + "/out", "--module", dir + "/junk.mod"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("cannot load the module"), std::string::npos) << r.output;
}

TEST(WholeShowRefused, ShowLongerThanTheLimitStops) {
  const std::string dir = capture_test::scratch_dir("show_limit_module");
  const std::string module = dir + "/waiting.mod";
  ASSERT_TRUE(capture_test::write_bytes(module, capture_test::synth_module(waiting_orders())));
  const auto r = capture_test::run_capture({"--show", dir + "/out", "--module", module, "--no-video",
                                            "--max-seconds", "20", "--quiet"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("did not end within 20 s"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("still in scene 10"), std::string::npos) << r.output;

  // Music that runs ahead loops, and scene 15 then waits for order 16 of the
  // next pass (at 51 s).
  const std::string uniform = dir + "/uniform.mod";
  ASSERT_TRUE(capture_test::write_bytes(uniform, capture_test::synth_module(std::vector<SynthOrder>(24, {2, 250}))));
  const auto s = capture_test::run_capture({"--show", dir + "/out", "--module", uniform, "--no-video",
                                            "--max-seconds", "40", "--quiet"});
  EXPECT_EQ(s.exit_code, 1);
  EXPECT_NE(s.output.find("scene 15 waits for order 16"), std::string::npos) << s.output;
}

// With ffmpeg installed: the video has one frame per 24 ms of the show and
// sound, and comes out the same twice.
TEST(WholeShowVideo, IsDeterministicAtTheShowsPace) {
  if (capture::find_ffmpeg().empty()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string dir = capture_test::scratch_dir("show_video_module");
  const std::string module = dir + "/waiting.mod";
  ASSERT_TRUE(capture_test::write_bytes(module, capture_test::synth_module(waiting_orders())));
  const Capture a = run_show("show_video_a", module, {"--quiet"});
  const Capture b = run_show("show_video_b", module, {"--quiet"});
  ASSERT_EQ(a.run.exit_code, 0) << a.run.output;
  ASSERT_EQ(b.run.exit_code, 0) << b.run.output;
  std::string va, vb;
  ASSERT_TRUE(capture_test::read_file(a.dir + "/show.mp4", va));
  ASSERT_TRUE(capture_test::read_file(b.dir + "/show.mp4", vb));
  EXPECT_GT(va.size(), 10000u);
  EXPECT_TRUE(va == vb) << "two captures gave different videos";
  EXPECT_FALSE(fs::exists(a.dir + "/.video.mp4")) << "the video without sound is removed";
  // Duration and frame rate as ffprobe reads them.
  const std::string probe_out = a.dir + "/probe.txt";
  const std::string cmd = "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                          "stream=r_frame_rate,nb_read_packets -of default=nw=1 '" +
                          a.dir + "/show.mp4' > '" + probe_out + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string probe;
  capture_test::read_file(probe_out, probe);
  const std::uint64_t slots = (a.frames.back().first + 12000 + 23999) / 24000;
  EXPECT_NE(probe.find("r_frame_rate=125/3"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_packets=" + std::to_string(slots)), std::string::npos) << probe;
}

}  // namespace
