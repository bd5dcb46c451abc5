/*
 * Pins the sine tables SN, CO and SN2 to exact integers: spot values first, then the range over
 * 2048 entries, then how far the second 1024 entries stray from the first.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "demo/sines.h"
#include "tests/support/fixture.h"

namespace {

using lib3d::CO;
using lib3d::SN;
using newdemo::SN2;

class Sines : public support::Fixture {};

struct Entry {
  int index;
  int sn, co, sn2;
};

TEST_F(Sines, KnownEntries) {
  // A turn is 1024 entries. SN and CO swing 512 about 0, SN2 127 about 127, so index 128, an
  // eighth turn, gives 362, 362 and 217.
  const Entry entries[] = {
      {0, 0, 512, 127},    {128, 362, 362, 217}, {256, 512, 0, 254}, {512, 0, -512, 127},
      {768, -512, 0, 0},   {1024, 0, 512, 127},  {2047, -3, 512, 126},
  };
  for (const Entry& e : entries) {
    EXPECT_EQ(SN[e.index], e.sn) << "SN[" << e.index << "]";
    EXPECT_EQ(CO[e.index], e.co) << "CO[" << e.index << "]";
    EXPECT_EQ(SN2[e.index], e.sn2) << "SN2[" << e.index << "]";
  }
}

TEST_F(Sines, PeakPlateauAndRange) {
  // Seven steps from the peak at 256, 512 * cos(7 * 2 pi / 1024) is about 511.53, which still
  // rounds to 512.
  for (int i = 249; i <= 263; ++i) EXPECT_EQ(SN[i], 512) << i;
  EXPECT_EQ(*std::min_element(SN, SN + 2048), -512);
  EXPECT_EQ(*std::max_element(SN, SN + 2048), 512);
  EXPECT_EQ(*std::min_element(CO, CO + 2048), -512);
  EXPECT_EQ(*std::max_element(CO, CO + 2048), 512);
  EXPECT_EQ(*std::min_element(SN2, SN2 + 2048), 0);
  EXPECT_EQ(*std::max_element(SN2, SN2 + 2048), 254);
}

// 1024 steps of STP fall short of a whole turn, so the second period drifts.
TEST_F(Sines, SecondPeriodIsComputedNotCopied) {
  EXPECT_EQ(SN[4], 13);
  EXPECT_EQ(SN[1028], 12);
  EXPECT_EQ(CO[26], 505);
  EXPECT_EQ(CO[1050], 506);
  int sn = 0, co = 0, sn2 = 0;
  for (int i = 0; i < 1024; ++i) {
    // Each comparison adds 0 or 1, so the sums count differing entries; a copied period would give
    // 0.
    sn += SN[i] != SN[i + 1024];
    co += CO[i] != CO[i + 1024];
    sn2 += SN2[i] != SN2[i + 1024];
  }
  EXPECT_EQ(sn, 84);
  EXPECT_EQ(co, 82);
  EXPECT_EQ(sn2, 13);
}

}  // namespace
