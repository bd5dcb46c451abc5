// PUTLOGO: the two wave shifts (truncated toward zero), the clamping at the
// picture's borders, the phases, and bent frames of both logos.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "data/logopics.h"
#include "effects/effects.h"
#include "lib3d/lib3d.h"
#include "tests/support/fixture.h"
#include "tests/support/images.h"
#include "textlib/textlib.h"

namespace {

using effects::PUTLOGO;
using logopics::LOGOS;
using textlib::SCRBUFF;

// Both pictures must hold this colour along their whole outer row and column on all four sides,
// because the border test expects it wherever a read is clamped.
constexpr std::uint8_t BACKGROUND = 9;

// Each coordinate is clamped on its own, so a read off the picture repeats the nearest border
// pixel: x = -5, y = 40 gives column 0 of row 40. A picture takes 160 * 100 = 16000 bytes, so
// picofs 16000 selects the second one.
std::uint8_t picture(int picofs, int x, int y) {
  return LOGOS[picofs + std::clamp(y, 0, 99) * 160 + std::clamp(x, 0, 159)];
}

// The frame when every SN entry holds the same value, so both shifts are s.
void expect_shifted_by(int picofs, int s) {
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 160; ++j)
      ASSERT_EQ(SCRBUFF[i * 160 + j], picture(picofs, j + s, i + s)) << "pixel " << j << ", " << i << " shift " << s;
}

using LogoTest = support::Fixture;

struct Shift {
  std::int32_t sn;
  int shift;
};

// gtest finds this by argument lookup and prints the values in failure messages instead of raw
// bytes.
void PrintTo(const Shift& c, std::ostream* os) { *os << "sine " << c.sn << ", shift " << c.shift; }

class LogoShift : public LogoTest, public ::testing::WithParamInterface<Shift> {};

TEST_P(LogoShift, SineIsDividedBy32TowardZero) {
  const Shift c = GetParam();
  // With one value in the whole table, the phases 123 and 456 cannot matter, and every row and
  // column shifts alike.
  std::fill(lib3d::SN, lib3d::SN + lib3d::TABLE_SIZE, c.sn);
  for (int picofs : {0, 16000}) {
    std::memset(SCRBUFF, 0xEE, sizeof SCRBUFF);
    PUTLOGO(123, 456, static_cast<std::uint16_t>(picofs));
    expect_shifted_by(picofs, c.shift);
  }
}

// The negative sines that are not multiples of 32 tell truncation from rounding down: -40 / 32 =
// -1.25 must give -1, where an arithmetic right shift would give -2.
INSTANTIATE_TEST_SUITE_P(Values, LogoShift,
                         ::testing::Values(Shift{0, 0}, Shift{31, 0}, Shift{-31, 0}, Shift{32, 1}, Shift{-32, -1},
                                           Shift{-33, -1}, Shift{-40, -1}, Shift{63, 1}, Shift{64, 2},
                                           Shift{-64, -2}, Shift{512, 16}, Shift{-512, -16}),
                         [](const auto& info) {
                           // Test names may not contain a minus sign, so -33 becomes minus33.
                           const int v = info.param.sn;
                           return (v < 0 ? "minus" : "") + std::to_string(v < 0 ? -v : v);
                         });

TEST_F(LogoTest, ClampedReadsAtTheBordersShowBackground) {
  // Shift -16: output columns 0..16 read picture column 0 and rows 0..16 row
  // 0; shift +16: columns 143..159 read column 159 and rows 83..99 row 99.
  for (std::int32_t sn : {-512, 512}) {
    std::fill(lib3d::SN, lib3d::SN + lib3d::TABLE_SIZE, sn);
    for (int picofs : {0, 16000}) {
      PUTLOGO(0, 0, static_cast<std::uint16_t>(picofs));
      for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 160; ++j) {
          // One coordinate on the border is enough, since the pixel read then lies on the
          // picture's outer row or column.
          const bool border = sn < 0 ? (j <= 16 || i <= 16) : (j >= 143 || i >= 83);
          if (border) {
            ASSERT_EQ(SCRBUFF[i * 160 + j], BACKGROUND) << j << ", " << i;
          }
        }
    }
  }
}

TEST_F(LogoTest, RowsMoveSidewaysByRowAndColumnsUpAndDownByColumn) {
  // Only SN[8] is large: with xphase 0 it moves row 1 alone (8 * 1 + 0), with
  // yphase 0 it moves column 1 alone.
  std::fill(lib3d::SN, lib3d::SN + lib3d::TABLE_SIZE, 0);
  lib3d::SN[8] = 320;  // shift 10
  // yphase is 704, and column 41 reads entry (8 * 41 + 704) mod 1024 = 8. Steps of 8 repeat only
  // after 128 rows or columns, so no second row or column meets that entry.
  PUTLOGO(0, 1024 - 8 * 40, 0);  // yphase so that column 41 reads SN[8]
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 160; ++j) {
      const int hs = i == 1 ? 10 : 0;
      const int vs = j == 41 ? 10 : 0;
      // At column 41 of row 1 both shifts apply together.
      ASSERT_EQ(SCRBUFF[i * 160 + j], picture(0, j + hs, i + vs)) << j << ", " << i;
    }
}

TEST_F(LogoTest, PhasesCountModulo1024AndEveryPixelIsWritten) {
  std::uint8_t first[textlib::BUFF_SIZE];
  // The fill value must not occur in the picture, or the check for unwritten pixels would fail on
  // a genuine one.
  std::memset(SCRBUFF, 0xEE, sizeof SCRBUFF);
  PUTLOGO(300, 700, 16000);
  std::memcpy(first, SCRBUFF, sizeof first);
  for (int i = 0; i < textlib::BUFF_SIZE; ++i) ASSERT_NE(first[i], 0xEE) << i;
  std::memset(SCRBUFF, 0xEE, sizeof SCRBUFF);
  PUTLOGO(300 + 1024, 700 + 3 * 1024, 16000);
  EXPECT_EQ(std::memcmp(first, SCRBUFF, sizeof first), 0);
}

TEST_F(LogoTest, OffsetPastTheSecondLogoShowsTheSecondLogo) {
  std::uint8_t second[textlib::BUFF_SIZE];
  PUTLOGO(100, 200, 16000);
  std::memcpy(second, SCRBUFF, sizeof second);
  // From 16001 on, a full picture would run past the end of the second one; 65535 is the largest
  // offset the parameter can carry.
  for (std::uint16_t picofs : {16001, 32000, 65535}) {
    std::memset(SCRBUFF, 0xEE, sizeof SCRBUFF);
    PUTLOGO(100, 200, picofs);
    ASSERT_EQ(std::memcmp(second, SCRBUFF, sizeof second), 0) << "picofs " << picofs;
  }
}

// Frames of the two logo scenes at a few counter values.
struct Frame {
  const char* name;
  std::uint16_t xphase, yphase, picofs;
};

void PrintTo(const Frame& f, std::ostream* os) {
  *os << f.name << " (phases " << f.xphase << ", " << f.yphase << ", picture offset " << f.picofs << ")";
}

class LogoFrame : public LogoTest, public ::testing::WithParamInterface<Frame> {};

TEST_P(LogoFrame, MatchesExpected) {
  const Frame f = GetParam();
  // No clearing is needed first, as PUTLOGO writes every pixel.
  PUTLOGO(f.xphase, f.yphase, f.picofs);
  EXPECT_TRUE(support::pixels_match(std::string("logo_") + f.name));
}

// The phases of 2_wrapped exceed the table period and count as 976 and 476.
INSTANTIATE_TEST_SUITE_P(Scenes, LogoFrame,
                         ::testing::Values(Frame{"1_early", 256, 256, 0}, Frame{"1_bent", 600, 300, 0},
                                           Frame{"2_bent", 900, 700, 16000}, Frame{"2_wrapped", 2000, 1500, 16000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
