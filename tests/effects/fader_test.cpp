// Star fader: the projected corners at the turns the timeline relies on, the
// coverage at the small distances, and pictures of a few frames.
#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "effects/effects.h"
#include "lib3d/lib3d.h"
#include "tests/support/fixture.h"
#include "tests/support/images.h"
#include "textlib/textlib.h"

namespace {

using lib3d::PX;
using lib3d::PY;
using textlib::SCRBUFF;

constexpr std::uint8_t STAR = 14;

class FaderTest : public support::Fixture {
 protected:
  void SetUp() override {
    support::Fixture::SetUp();
    effects::PREPFADER();
  }
  void frame(std::uint16_t counter4, std::int32_t distance) {
    textlib::COUNTER4 = counter4;
    effects::FADER(distance, STAR);
  }
};

int count(std::uint8_t colour) {
  return static_cast<int>(std::count(SCRBUFF, SCRBUFF + textlib::BUFF_SIZE, colour));
}

using Corner = std::pair<std::int32_t, std::int32_t>;

std::array<Corner, 6> corners() {
  std::array<Corner, 6> c;
  for (int i = 0; i < 6; ++i) c[i] = {PX[i], PY[i]};
  return c;
}

TEST_F(FaderTest, PrepLoadsTheStarIntoTheSharedPoints) {
  const std::int32_t want[6][3] = {{0, 1024, 0},  {-1024, -512, 0}, {1024, -512, 0},
                                   {-1024, 512, 0}, {1024, 512, 0},   {0, -1024, 0}};
  effects::PREPGLENZ();  // another shape in between
  effects::PREPFADER();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(lib3d::MX[i], want[i][0]) << i;
    EXPECT_EQ(lib3d::MY[i], want[i][1]) << i;
    EXPECT_EQ(lib3d::MZ[i], want[i][2]) << i;
  }
}

TEST_F(FaderTest, FacingTheViewerAtDistance18) {
  frame(0, 18);
  // Point 0, at model y = 1024, is drawn below the centre (79, 49).
  const std::array<Corner, 6> want = {
      {{79, 77}, {51, 35}, {107, 35}, {51, 63}, {107, 63}, {79, 21}}};
  EXPECT_EQ(corners(), want);
  EXPECT_TRUE(support::pixels_match("fader_c0_d18"));
}

// Half a turn later the star is upside down: the same outline, point 0 on top.
TEST_F(FaderTest, UpsideDownAt512HasTheSameOutline) {
  frame(0, 18);
  const auto upright = corners();
  std::fill(SCRBUFF, SCRBUFF + textlib::BUFF_SIZE, 0);
  frame(512, 18);
  EXPECT_EQ(PX[0], 79);
  EXPECT_EQ(PY[0], 21);
  const auto turned = corners();
  EXPECT_EQ(std::set<Corner>(turned.begin(), turned.end()),
            std::set<Corner>(upright.begin(), upright.end()));
}

TEST_F(FaderTest, FarAwayItIsSmallInTheMiddle) {
  textlib::CLEARBUFF(1);
  frame(0, 130);
  for (const auto& [x, y] : corners()) {
    EXPECT_GE(x, 75);
    EXPECT_LE(x, 83);
    EXPECT_GE(y, 45);
    EXPECT_LE(y, 53);
  }
  // Drawn over the background, which it does not clear.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x)
      if (x < 75 || x > 83 || y < 45 || y > 53) {
        ASSERT_EQ(SCRBUFF[y * 160 + x], 1) << x << "," << y;
      }
  EXPECT_GT(count(STAR), 0);
  EXPECT_TRUE(support::pixels_match("fader_c0_d130"));
}

TEST_F(FaderTest, CloseUpItCoversEveryPixel) {
  for (std::int32_t distance : {2, 3, 4}) {
    textlib::CLEARBUFF(1);
    frame(0, distance);
    EXPECT_EQ(count(STAR), textlib::BUFF_SIZE) << "distance " << distance;
  }
  // The corners lie far outside the buffer.
  EXPECT_EQ(corners()[2], (Corner{79 + 128, 49 - 64}));
  frame(0, 2);
  EXPECT_EQ(corners()[2], (Corner{335, -79}));
}

// At distance 5 the inner corners at (+-8/3, 0) units come inside the buffer:
// a wedge at the middle of each side edge stays uncovered.
TEST_F(FaderTest, AtDistance5WedgesStayAtTheSideEdges) {
  textlib::CLEARBUFF(1);
  frame(0, 5);
  int left = 0, right = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x) {
      if (SCRBUFF[y * 160 + x] == STAR) continue;
      ASSERT_TRUE(x <= 10 || x >= 148) << "uncovered at " << x << "," << y;
      (x <= 10 ? left : right) += 1;
    }
  EXPECT_EQ(SCRBUFF[49 * 160 + 0], 1);
  EXPECT_EQ(SCRBUFF[49 * 160 + 10], 1);
  EXPECT_EQ(SCRBUFF[49 * 160 + 148], 1);
  EXPECT_EQ(SCRBUFF[49 * 160 + 159], 1);
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
  EXPECT_TRUE(support::pixels_match("fader_c0_d5"));
}

// Edge-on, all six corners lie on row 49: each triangle sets only the pixel
// of its first corner.
TEST_F(FaderTest, EdgeOnAt256SetsOnlyTwoPixels) {
  frame(256, 18);
  for (const auto& c : corners()) EXPECT_EQ(c.second, 49);
  EXPECT_EQ(count(STAR), 2);
  EXPECT_EQ(SCRBUFF[PY[0] * 160 + PX[0]], STAR);
  EXPECT_EQ(SCRBUFF[PY[3] * 160 + PX[3]], STAR);
}

// Frames of a fade as the timeline makes them: tilted and turned, at middle
// distances.
TEST_F(FaderTest, TiltedFrames) {
  const std::pair<std::uint16_t, std::int32_t> frames[] = {{100, 10}, {700, 24}, {950, 3}};
  for (const auto& [counter4, distance] : frames) {
    textlib::CLEARBUFF(4);
    frame(counter4, distance);
    EXPECT_TRUE(support::pixels_match("fader_c" + std::to_string(counter4) + "_d" +
                                      std::to_string(distance)));
  }
}

}  // namespace
