// The mix, as libopenmpt renders it at its default settings: no clipping, the
// parts of the piece within a few dB of each other (the quiet parts the score
// marks aside), and no order silent.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/soundtrack/support.h"
#include "tools/modgen/modgen.h"
#include "tools/timeline/timeline.h"

namespace {

class Levels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(timeline::measure_orders(soundtrack_test::read_bytes(soundtrack_test::module_path()), orders_,
                                         whole_, error))
        << error;
    ASSERT_TRUE(modgen::parse_score(soundtrack_test::read_text(soundtrack_test::score_path()), "score",
                                    score_, error))
        << error;
  }
  static std::vector<timeline::Level> orders_;
  static timeline::Level whole_;
  static modgen::Score score_;
};

std::vector<timeline::Level> Levels::orders_;
timeline::Level Levels::whole_;
modgen::Score Levels::score_;

TEST_F(Levels, NothingClips) {
  EXPECT_LT(whole_.peak_db, -1.0) << "peak " << whole_.peak_db << " dBFS";
}

TEST_F(Levels, PartsAreEquallyLoud) {
  std::vector<double> loud;
  for (const modgen::Part& p : score_.parts)
    if (!p.quiet) loud.push_back(timeline::combine(orders_, p.first, p.last).rms_db);
  ASSERT_GE(loud.size(), 4u) << "the score names its parts";
  std::vector<double> sorted = loud;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  for (const modgen::Part& p : score_.parts) {
    timeline::Level l = timeline::combine(orders_, p.first, p.last);
    if (p.quiet) {
      EXPECT_LT(l.rms_db, median - 2.0) << p.name << " is marked quiet";
      EXPECT_GT(l.rms_db, median - 12.0) << p.name << " is quiet, not gone";
    } else {
      EXPECT_NEAR(l.rms_db, median, 3.0) << p.name;
    }
  }
}

TEST_F(Levels, EveryPartIsNamedOnce) {
  std::vector<int> covered(orders_.size(), 0);
  for (const modgen::Part& p : score_.parts)
    for (int o = p.first; o <= p.last; ++o) ++covered[o];
  for (std::size_t o = 0; o < covered.size(); ++o) EXPECT_EQ(covered[o], 1) << "order " << o;
}

TEST_F(Levels, NoOrderIsSilent) {
  for (const timeline::Level& l : orders_) {
    EXPECT_GT(l.rms_db, -35.0) << "order " << l.first_order;
    EXPECT_GT(l.end_s, l.start_s) << "order " << l.first_order << " is never played";
  }
}

}  // namespace
