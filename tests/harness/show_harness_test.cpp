// The show harness: every show in a process starts from the same state
// whatever the one before left, and the time limit stops a show that waits
// for ever.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "harness/show.h"

namespace {

constexpr std::uint64_t S = 1000 * 1000;

// Steady music: every order 6 s, 64 rows of 93.75 ms.
fake::Position steady(std::uint64_t t) {
  const std::uint64_t order_us = 6 * S;
  return {static_cast<std::int32_t>(t / order_us), static_cast<std::int32_t>((t % order_us) * 64 / order_us)};
}

struct Frame {
  std::uint64_t time_us;
  std::uint64_t hash;
  bool operator==(const Frame&) const = default;
};

// Every frame of a show on the steady music, by time and a hash of its cells;
// a key at the start of scene key_scene (0: none) quits it.
std::vector<Frame> frames_of_show(int key_scene, harness::ShowResult& result) {
  std::vector<Frame> frames;
  harness::ShowRun run;
  run.music = steady;
  run.read_cost_us = 5;
  run.on_scene = [key_scene](int n) {
    if (n == key_scene) fake::key_at_poll(fake::polls() + 1);
  };
  run.on_frame = [&frames](const platform::CharInfo* cells, std::uint64_t t) {
    std::uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < platform::SCREEN_CELLS; ++i) {
      h = (h ^ cells[i].ch) * 1099511628211ull;
      h = (h ^ cells[i].attr) * 1099511628211ull;
    }
    frames.push_back({t, h});
  };
  result = harness::run_show(run);
  return frames;
}

TEST(ShowHarness, ASecondShowAfterAQuitInTheMiddleIsTheSameAsTheFirst) {
  harness::ShowResult first_end, quit_end, again_end;
  const std::vector<Frame> first = frames_of_show(0, first_end);
  // Quit with the glenz object loaded, the counters running and the music
  // playing.
  frames_of_show(16, quit_end);
  const std::vector<Frame> again = frames_of_show(0, again_end);
  EXPECT_TRUE(first_end.end == harness::ShowEnd::RETURNED);
  EXPECT_TRUE(quit_end.end == harness::ShowEnd::QUIT);
  EXPECT_EQ(quit_end.exit_code, 0);
  EXPECT_TRUE(again_end.end == harness::ShowEnd::RETURNED);
  ASSERT_GT(first.size(), 1000u);
  ASSERT_EQ(first.size(), again.size());
  for (std::size_t i = 0; i < first.size(); ++i) ASSERT_TRUE(first[i] == again[i]) << "frame " << i;
}

TEST(ShowHarness, TimeLimitStopsAShowWaitingForAnOrderThatNeverComes) {
  harness::ShowRun run;
  run.music = [](std::uint64_t t) { return t < 1 * S ? fake::Position{0, 0} : fake::Position{1, 16}; };
  run.read_cost_us = 5;
  int last_scene = 0;
  std::uint64_t first = 0, last = 0, frames = 0;
  run.on_scene = [&](int n) { last_scene = n; };
  run.on_frame = [&](const platform::CharInfo*, std::uint64_t t) {
    if (frames++ == 0) first = t;
    last = t;
  };
  run.time_limit_us = 30 * S;
  const harness::ShowResult result = harness::run_show(run);
  EXPECT_TRUE(result.end == harness::ShowEnd::TIME_LIMIT);
  EXPECT_EQ(last_scene, 2) << "scene 2 waits for order 2";
  EXPECT_LE(last - first, 30 * S);
  EXPECT_GE(last - first, 30 * S - 25000);
}

}  // namespace
