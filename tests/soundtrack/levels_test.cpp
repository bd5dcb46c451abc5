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

// Both by the plain RMS and by the weighted loudness, which discounts the
// deep bass the way the ear does.
TEST_F(Levels, PartsAreEquallyLoud) {
  for (const soundtrack_test::LevelMeasure& m : soundtrack_test::LEVEL_MEASURES) {
    std::vector<double> loud;
    for (const modgen::Part& p : score_.parts)
      if (!p.quiet) loud.push_back(m.of(timeline::combine(orders_, p.first, p.last)));
    ASSERT_GE(loud.size(), 4u) << "the score names its parts";
    std::sort(loud.begin(), loud.end());
    const double median = loud[loud.size() / 2];
    for (const modgen::Part& p : score_.parts) {
      double v = m.of(timeline::combine(orders_, p.first, p.last));
      if (p.quiet) {
        EXPECT_LT(v, median - 2.0) << m.name << ": " << p.name << " is marked quiet";
        EXPECT_GT(v, median - 12.0) << m.name << ": " << p.name << " is quiet, not gone";
      } else {
        EXPECT_NEAR(v, median, 3.0) << m.name << ": " << p.name;
      }
    }
  }
}

// The whole piece, ungated: loud enough beside other programs' sound, with
// room left under full scale.
TEST_F(Levels, WholePieceHasAModerateLoudness) {
  EXPECT_GE(whole_.loudness, -16.0) << "LUFS";
  EXPECT_LE(whole_.loudness, -12.0) << "LUFS";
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
