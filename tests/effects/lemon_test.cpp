// LEMONDOTS: where single dots land, the radius extremes, the signed
// truncating divisions, the wrap of negative angles, the clipping of dots off
// the buffer, and whole frames.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <gtest/gtest.h>

#include "demo/sines.h"
#include "effects/effects.h"
#include "lib3d/lib3d.h"
#include "tests/support/fixture.h"
#include "tests/support/images.h"
#include "textlib/textlib.h"

namespace {

using effects::LEMONDOTS;
using textlib::SCRBUFF;

constexpr std::uint8_t BACKGROUND = 0xEE;
constexpr int CENTRE_X = 59;
constexpr int CENTRE_Y = 49;

std::uint8_t pixel(int x, int y) { return SCRBUFF[y * textlib::BUFF_WIDTH + x]; }

class LemonTest : public support::Fixture {
 protected:
  void SetUp() override {
    support::Fixture::SetUp();
    std::memset(SCRBUFF, BACKGROUND, sizeof SCRBUFF);
  }
  // Every pixel is either a white dot or the background, and no dot lies
  // more than reach pixels from the centre in either direction.
  void expect_dots_within(int reach) {
    for (int y = 0; y < textlib::BUFF_HEIGHT; ++y) {
      for (int x = 0; x < textlib::BUFF_WIDTH; ++x) {
        const std::uint8_t p = pixel(x, y);
        if (p == BACKGROUND) continue;
        ASSERT_EQ(p, 15) << "pixel (" << x << ", " << y << ")";
        ASSERT_LE(std::abs(x - CENTRE_X), reach) << "dot at (" << x << ", " << y << ")";
        ASSERT_LE(std::abs(y - CENTRE_Y), reach) << "dot at (" << x << ", " << y << ")";
      }
    }
  }
};

TEST_F(LemonTest, FirstDotOfRingZero) {
  // Ring 0 at phases 0: radius SN2[0] + 16 = 143, angle 0 straight below the
  // centre, 143 * 512 / 2096 = 34.9 truncated to 34.
  ASSERT_EQ(newdemo::SN2[0], 127);
  ASSERT_EQ(lib3d::CO[0], 512);
  LEMONDOTS(0, 0);
  EXPECT_EQ(pixel(59, 83), 15);
  // Give ring 0 alone a radius that reaches row 83: the others shrink to 16.
  std::memset(SCRBUFF, BACKGROUND, sizeof SCRBUFF);
  std::fill(std::begin(newdemo::SN2), std::end(newdemo::SN2), 0);
  newdemo::SN2[0] = 127;
  LEMONDOTS(0, 0);
  EXPECT_EQ(pixel(59, 83), 15);
  EXPECT_EQ(pixel(59, 84), BACKGROUND);
  EXPECT_EQ(pixel(59, 82), BACKGROUND);
}

TEST_F(LemonTest, SmallestRadiusStaysWithinThreePixels) {
  // SN2 0: radius 16, 16 * 512 / 2096 = 3.9 truncates to 3 on both sides.
  // A division that rounded down would put the dots of angles 512 and 768 at
  // row 45 and column 55.
  std::fill(std::begin(newdemo::SN2), std::end(newdemo::SN2), 0);
  LEMONDOTS(0, 0);
  expect_dots_within(3);
  EXPECT_EQ(pixel(59, 52), 15);  // angle 0, below
  EXPECT_EQ(pixel(62, 49), 15);  // angle 256, right
  EXPECT_EQ(pixel(59, 46), 15);  // angle 512, above
  EXPECT_EQ(pixel(56, 49), 15);  // angle 768, left
}

TEST_F(LemonTest, LargestRadiusReaches65PixelsAndClipsAboveAndLeft) {
  // SN2 254: radius 270, 270 * 512 / 2096 = 65.9 truncates to 65. Right of
  // the centre that is column 124, inside; above and to the left the dots
  // fall at row -16 and column -6 and must not wrap into the buffer.
  std::fill(std::begin(newdemo::SN2), std::end(newdemo::SN2), 254);
  LEMONDOTS(0, 0);
  expect_dots_within(65);
  EXPECT_EQ(pixel(124, 49), 15);  // angle 256
  for (int x = 125; x < textlib::BUFF_WIDTH; ++x) {
    for (int y = 0; y < textlib::BUFF_HEIGHT; ++y) ASSERT_EQ(pixel(x, y), BACKGROUND);
  }
}

TEST_F(LemonTest, NegativeAngleSumWrapsModulo1024) {
  // Ring 0's twist is SN[angphase] + SN[0]. SN[1500] is read by no dot
  // (their angles are 0..1023), so setting it changes only ring 0's twist:
  // a twist of -5 must draw the ring exactly as a twist of 1019 does.
  const std::int32_t angphase = 1500;
  auto draw_with_twist = [&](std::int32_t twist, std::uint8_t* out) {
    std::memset(SCRBUFF, BACKGROUND, sizeof SCRBUFF);
    lib3d::SN[angphase] = twist;
    LEMONDOTS(0, angphase);
    std::memcpy(out, SCRBUFF, textlib::BUFF_SIZE);
  };
  static std::uint8_t minus5[textlib::BUFF_SIZE], step1019[textlib::BUFF_SIZE], zero[textlib::BUFF_SIZE];
  draw_with_twist(-5, minus5);
  draw_with_twist(1019, step1019);
  draw_with_twist(0, zero);
  EXPECT_EQ(std::memcmp(minus5, step1019, textlib::BUFF_SIZE), 0);
  EXPECT_NE(std::memcmp(minus5, zero, textlib::BUFF_SIZE), 0);
}

TEST_F(LemonTest, ProductOfMinus2096GivesMinusOne) {
  // One dot, controlled: every ring but 0 gets radius 16 (within 3 pixels),
  // ring 0 radius 131 (SN2 115); SN[0] = -16 puts the dot of angle 0 at
  // 131 * -16 = -2096, one pixel left, and -1 puts it at -131, truncated to
  // no offset at all.
  std::fill(std::begin(newdemo::SN2), std::end(newdemo::SN2), 0);
  newdemo::SN2[0] = 115;
  for (const auto& [sine, column] : {std::pair{-16, 58}, std::pair{-1, 59}, std::pair{-17, 58}}) {
    std::memset(SCRBUFF, BACKGROUND, sizeof SCRBUFF);
    lib3d::SN[1500] = -sine;  // ring 0's twist SN[1500] + SN[0] stays 0
    lib3d::SN[0] = sine;
    LEMONDOTS(0, 1500);
    // 131 * 512 / 2096 = 32 exactly: row 81.
    EXPECT_EQ(pixel(column, 81), 15) << "SN[0] = " << sine;
    EXPECT_EQ(pixel(column == 58 ? 59 : 58, 81), BACKGROUND) << "SN[0] = " << sine;
  }
}

TEST_F(LemonTest, PixelsBetweenTheDotsKeepTheBackground) {
  LEMONDOTS(0, 0);
  const int dots = static_cast<int>(std::count(SCRBUFF, SCRBUFF + textlib::BUFF_SIZE, 15));
  const int background = static_cast<int>(std::count(SCRBUFF, SCRBUFF + textlib::BUFF_SIZE, BACKGROUND));
  EXPECT_GT(dots, 100);
  EXPECT_LE(dots, 48 * 32);
  EXPECT_EQ(dots + background, textlib::BUFF_SIZE);
}

TEST_F(LemonTest, Frames) {
  struct Frame {
    const char* name;
    std::int32_t radphase, angphase;
  };
  // The timeline passes COUNTER4 and COUNTER2; the last frame uses the
  // largest phases the tables allow.
  const Frame frames[] = {
      {"lemon_0_0", 0, 0},
      {"lemon_600_300", 600, 300},
      {"lemon_1023_1023", 1023, 1023},
      {"lemon_1671_1953", 1671, 1953},
  };
  for (const Frame& f : frames) {
    std::memset(SCRBUFF, 0, sizeof SCRBUFF);
    LEMONDOTS(f.radphase, f.angphase);
    EXPECT_TRUE(support::pixels_match(f.name));
  }
}

}  // namespace
