// The whole show in simulated time, with the music's position scripted.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/show.h"
#include "tests/support/fixture.h"
#include "textlib/textlib.h"

namespace {

constexpr std::uint64_t MS = 1000;
constexpr std::uint64_t S = 1000 * MS;

struct SceneRecord {
  int scene;
  std::uint64_t start_us;
  int frames;
};

class Timeline : public support::Fixture {
 public:
  // Runs the program on the music by the harness, frames counted by scene;
  // the exit code it ended with.
  int run(std::function<fake::Position(std::uint64_t)> music) {
    scenes.clear();
    harness::ShowRun show;
    show.music = std::move(music);
    show.read_cost_us = 5;
    show.on_scene = [this](int scene) {
      scenes.push_back({scene, fake::time_us(), 0});
      if (scene == key_in_scene) fake::key_at_poll(fake::polls() + 2);
    };
    show.on_frame = [this](const platform::CharInfo*, std::uint64_t) {
      if (!scenes.empty()) ++scenes.back().frames;
      if (on_frame_extra) on_frame_extra();
    };
    const harness::ShowResult result = harness::run_show(show);
    EXPECT_TRUE(result.end != harness::ShowEnd::TIME_LIMIT);
    return result.exit_code;
  }

  const SceneRecord& scene(int n) const {
    for (const auto& s : scenes)
      if (s.scene == n) return s;
    static SceneRecord none{0, 0, 0};
    return none;
  }
  double seconds(int n) const {
    const std::uint64_t end = n == 23 ? fake::time_us() : scene(n + 1).start_us;
    return static_cast<double>(end - scene(n).start_us) / S;
  }
  void expect_every_scene_once_in_order() const {
    ASSERT_EQ(scenes.size(), 23u);
    for (int i = 0; i < 23; ++i) EXPECT_EQ(scenes[i].scene, i + 1);
  }

  std::vector<SceneRecord> scenes;
  int key_in_scene = 0;
  std::function<void()> on_frame_extra;
};

// Steady music: every order 6 s, 64 rows of 93.75 ms.
fake::Position steady(std::uint64_t t) {
  const std::uint64_t order_us = 6 * S;
  return {static_cast<std::int32_t>(t / order_us),
          static_cast<std::int32_t>((t % order_us) * 64 / order_us)};
}

TEST_F(Timeline, ScenesRunInOrderAndEndAsSpecified) {
  EXPECT_EQ(run(steady), 0);
  expect_every_scene_once_in_order();

  // Timed scenes: their counter's bound in 24 ms (or 12 ms) steps.
  struct Timed {
    int scene;
    double seconds;
  };
  const Timed timed[] = {{1, 3.072}, {5, 1.536}, {6, 1.44},  {8, 1.44},  {9, 1.536}, {10, 10.8},
                         {12, 3.072}, {14, 3.0},  {16, 2.496}, {18, 3.84}, {19, 2.4},  {21, 2.424},
                         {22, 1.536}};
  for (const Timed& t : timed) {
    EXPECT_NEAR(seconds(t.scene), t.seconds, 0.05) << "scene " << t.scene;
    EXPECT_NEAR(scene(t.scene).frames, t.seconds / 0.024, 2) << "scene " << t.scene;
  }
  // Sync scenes end with the first frame at or after their order begins.
  struct Sync {
    int scene;
    int order;
  };
  const Sync sync[] = {{2, 2},   {3, 4},   {4, 6},   {7, 10},  {11, 13},
                       {13, 14}, {15, 16}, {17, 18}, {20, 22}};
  const std::uint64_t play_us = scene(1).start_us - (1 * 6 * S + 16 * 6 * S / 64);
  for (const Sync& s : sync) {
    const std::uint64_t end = scene(s.scene + 1).start_us - play_us;
    EXPECT_GE(end, s.order * 6 * S) << "scene " << s.scene;
    EXPECT_LT(end, s.order * 6 * S + 25 * MS) << "scene " << s.scene;
  }
  // The final scene ends at the next row 0: the start of order 23.
  EXPECT_NEAR(static_cast<double>(fake::time_us() - play_us) / S, 23 * 6.0, 0.03);
}

// When the music is already past a sync scene's order, it shows one frame.
TEST_F(Timeline, SyncPointAlreadyPassedGivesOneFrame) {
  EXPECT_EQ(run([](std::uint64_t t) -> fake::Position {
              if (t < 1 * S) return {1, 16};
              return {40, static_cast<std::int32_t>((t / (100 * MS)) % 64)};
            }),
            0);
  expect_every_scene_once_in_order();
  for (int s : {2, 3, 4, 7, 11, 13, 15, 17, 20}) EXPECT_EQ(scene(s).frames, 1) << "scene " << s;
}

// A frame that takes longer than the window COUNTER2 900..1023 lets the
// counter wrap: the greetings run through a further cycle.
TEST_F(Timeline, SlowFrameAtTheEndOfTheGreetingsWrapsTheCounter) {
  bool stalled = false;
  on_frame_extra = [&] {
    if (!scenes.empty() && scenes.back().scene == 10 && !stalled && textlib::COUNTER2 >= 894 && textlib::COUNTER2 < 900) {
      stalled = true;
      fake::advance_us(1700 * MS);
    }
  };
  EXPECT_EQ(run(steady), 0);
  expect_every_scene_once_in_order();
  EXPECT_TRUE(stalled);
  EXPECT_NEAR(seconds(10), 10.8 + 12.288, 0.1);
}

// A key in any scene ends the program after that frame with ENDMUSIC.
class TimelineKey : public Timeline, public ::testing::WithParamInterface<int> {};

TEST_P(TimelineKey, KeyEndsTheShowAtOnce) {
  key_in_scene = GetParam();
  EXPECT_EQ(run(steady), 0);
  ASSERT_FALSE(scenes.empty());
  EXPECT_EQ(scenes.back().scene, GetParam());
  EXPECT_EQ(scenes.back().frames, 2);
  const auto& calls = fake::sound_calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[calls.size() - 3], "FMUSIC_FreeSong");
  EXPECT_EQ(calls[calls.size() - 2], "FSOUND_Close");
  EXPECT_EQ(calls.back(), "library_free");
  EXPECT_FALSE(fake::playing());
}

INSTANTIATE_TEST_SUITE_P(EveryScene, TimelineKey, ::testing::Range(1, 24),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "scene_" + std::to_string(info.param);
                         });

// Whatever the music does (jumps back and forth), no scene is skipped or
// repeated.
TEST_F(Timeline, NoSceneSkippedOrRepeatedWhateverTheMusicDoes) {
  for (unsigned seed : {1u, 2u, 3u}) {
    std::vector<fake::ScriptEntry> script = {{0, 1, 16}};
    std::mt19937 random(seed);
    for (std::uint64_t t = 500 * MS; t < 400 * S; t += 200 * MS)
      script.push_back({t, static_cast<std::int32_t>(random() % 30),
                        static_cast<std::int32_t>(random() % 64)});
    script.push_back({400 * S, 30, 0});  // so that the show surely ends
    // The latest entry whose time has come.
    auto music = [&script](std::uint64_t t) {
      fake::Position p{0, 0};
      for (const fake::ScriptEntry& e : script) {
        if (e.at_us > t) break;
        p = {e.order, e.row};
      }
      return p;
    };
    EXPECT_EQ(run(music), 0) << "seed " << seed;
    expect_every_scene_once_in_order();
  }
}

}  // namespace
