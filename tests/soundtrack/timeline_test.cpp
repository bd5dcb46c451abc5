// The show's timing: first the simulation itself on made-up position records,
// then the real module against the bounds the show needs.
#include <gtest/gtest.h>

#include <iostream>

#include "tests/soundtrack/support.h"
#include "tools/timeline/timeline.h"

namespace {

// A module that plays every order for the same time: `lengths_ms[k]` for
// order k, the last entry repeated; each order has 64 rows spread evenly.
timeline::MusicTrace even_trace(const std::vector<int>& lengths_ms, int orders) {
  timeline::MusicTrace t;
  t.orders = orders;
  for (int o = 0; o < orders + 2; ++o) {
    int len = lengths_ms[std::min<std::size_t>(o, lengths_ms.size() - 1)];
    for (int ms = 0; ms < len; ++ms) {
      t.order.push_back(static_cast<std::int16_t>(o < orders ? o : 0));
      t.row.push_back(static_cast<std::int16_t>(ms * 64 / len));
    }
  }
  t.duration_s = 0;
  return t;
}

TEST(Timeline, FirstSyncWaitsForOrderOneThenRowSixteen) {
  // Order 0 lasts 4 s, order 1 6.4 s: row 16 of order 1 comes at 5.6 s.
  timeline::Show show = timeline::simulate(even_trace({4000, 6400}, 30));
  EXPECT_DOUBLE_EQ(show.first_sync_s, 5.6);
  ASSERT_FALSE(show.scenes.empty());
  EXPECT_DOUBLE_EQ(show.scenes[0].start_s, 5.6);
  // Scene 1: 128 steps of 24 ms after a reset, the first wait returning at once.
  EXPECT_DOUBLE_EQ(show.scenes[0].end_s - show.scenes[0].start_s, 3.072);
}

TEST(Timeline, SyncSceneEndsAfterTheFrameThatSeesItsOrder) {
  timeline::Show show = timeline::simulate(even_trace({4000, 6400}, 30));
  ASSERT_GE(show.scenes.size(), 2u);
  const timeline::SceneTime& s2 = show.scenes[1];
  EXPECT_EQ(s2.order, 2);
  // Order 2 starts at 10.4 s; the scene ends on the first frame at or after it.
  EXPECT_GE(s2.end_s, 10.4);
  EXPECT_LT(s2.end_s, 10.4 + 0.024);
}

TEST(Timeline, AnOrderThatCameEarlyLeavesASingleFrame) {
  // Orders of 0.7 s: the star of scene 1 (3 s) outlasts orders 2 to 4, and
  // scenes 5 and 6 (3 s) outlast orders 6 to 9, so scenes 2, 3 and 7 each
  // show one frame, and the check names them.
  timeline::Show show = timeline::simulate(even_trace({700}, 30));
  ASSERT_GE(show.scenes.size(), 7u);
  for (int scene : {2, 3, 7}) {
    EXPECT_EQ(show.scenes[scene - 1].frames, 1) << "scene " << scene;
    std::string expected = "scene " + std::to_string(scene) + " shows a single frame";
    std::vector<std::string> faults = timeline::check_show(show);
    bool named = false;
    for (const std::string& f : faults) named = named || f.find(expected) != std::string::npos;
    EXPECT_TRUE(named) << expected;
  }
  EXPECT_GT(show.scenes[3].frames, 1);
}

TEST(Timeline, MissingOrdersLeaveTheShowUnfinished) {
  // A module of 12 orders never reaches order 13: scene 11 waits for ever.
  timeline::Show show = timeline::simulate(even_trace({8000}, 12));
  EXPECT_FALSE(show.complete);
  std::vector<std::string> faults = timeline::check_show(show);
  ASSERT_FALSE(faults.empty());
  EXPECT_NE(faults.back().find("does not reach its end"), std::string::npos);
}

TEST(Timeline, CounterResetsFollowTheTimeline) {
  // Scenes 16, 18, 21 restart only the sync counter; scene 22 ends on COUNTER
  // after its own reset: each lasts its counter's bound.
  timeline::Show show = timeline::simulate(even_trace({7000}, 30));
  ASSERT_TRUE(show.complete);
  ASSERT_EQ(show.scenes.size(), 22u);
  struct Want {
    int scene;
    double seconds;
  };
  for (Want w : {Want{5, 1.536}, Want{6, 1.44}, Want{10, 10.8}, Want{14, 3.0}, Want{16, 2.496},
                 Want{18, 3.84}, Want{19, 2.4}, Want{21, 2.424}, Want{22, 1.536}}) {
    const timeline::SceneTime& s = show.scenes[w.scene - 1];
    EXPECT_NEAR(s.end_s - s.start_s, w.seconds, 0.0005) << "scene " << w.scene;
  }
}

class RealModule : public ::testing::Test {
 protected:
  static timeline::Show run(int chunk_ms) {
    timeline::MusicTrace trace;
    std::string error;
    EXPECT_TRUE(timeline::trace_module(soundtrack_test::read_bytes(soundtrack_test::module_path()), chunk_ms,
                                       30.0, trace, error))
        << error;
    return timeline::simulate(trace);
  }
};

TEST_F(RealModule, EverySceneLastsASensibleTime) {
  timeline::Show show = run(1);
  std::vector<std::string> faults = timeline::check_show(show);
  for (const std::string& f : faults) ADD_FAILURE() << f;
  if (!faults.empty()) std::cout << timeline::format_show(show);
}

TEST_F(RealModule, StillFitsWhenThePlayerReportsInBlocks) {
  // A player that renders 2048 frames at a time moves its position about
  // every 46 ms; the scenes must still fit.
  timeline::Show show = run(46);
  std::vector<std::string> faults = timeline::check_show(show);
  for (const std::string& f : faults) ADD_FAILURE() << f;
}

TEST_F(RealModule, LastsAboutThreeMinutes) {
  timeline::Show show = run(1);
  ASSERT_TRUE(show.complete);
  EXPECT_GT(show.end_s, 160.0);
  EXPECT_LT(show.end_s, 190.0);
}

}  // namespace
