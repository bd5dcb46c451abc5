// BLITSCREEN160: the average of a cell's four pixels, the threshold chosen by
// the cell, the 17 levels and their cells, and the frame it writes.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/fake/fake.h"
#include "tests/support/fixture.h"
#include "tests/support/images.h"
#include "textlib/textlib.h"

namespace {

using textlib::CI;
using textlib::SCRBUFF;

constexpr int COLS = platform::SCREEN_COLS;
constexpr int ROWS = platform::SCREEN_ROWS;

// The 4 x 4 thresholds by (cell row AND 3, cell column AND 3).
constexpr int THRESHOLD[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

struct Level {
  std::uint8_t ch;
  std::uint16_t attr;
};
constexpr Level LEVELS[17] = {
    {219, 0x00}, {176, 0x01}, {177, 0x01}, {178, 0x01}, {219, 0x01}, {176, 0x19},
    {177, 0x19}, {178, 0x19}, {219, 0x19}, {176, 0x97}, {177, 0x97}, {178, 0x97},
    {219, 0x97}, {176, 0x7F}, {177, 0x7F}, {178, 0x7F}, {219, 0x7F},
};

// The level a cell shows, found back from its character and attribute.
int level_of(int c, int r) {
  const platform::CharInfo& cell = CI[r * COLS + c];
  for (int l = 0; l < 17; ++l)
    if (LEVELS[l].ch == cell.ch && LEVELS[l].attr == cell.attr) return l;
  ADD_FAILURE() << "cell (" << c << ", " << r << ") is no level: char " << int{cell.ch} << " attr " << cell.attr;
  return -1;
}

void set_cell_pixels(int c, int r, std::uint8_t tl, std::uint8_t tr, std::uint8_t bl, std::uint8_t br) {
  SCRBUFF[2 * r * 160 + 2 * c] = tl;
  SCRBUFF[2 * r * 160 + 2 * c + 1] = tr;
  SCRBUFF[(2 * r + 1) * 160 + 2 * c] = bl;
  SCRBUFF[(2 * r + 1) * 160 + 2 * c + 1] = br;
}

using ShadeTest = support::Fixture;

TEST_F(ShadeTest, TablesHoldTheThresholdsAndTheRamp) {
  for (int i = 0; i < 16; ++i) EXPECT_EQ(textlib::TABI[i], THRESHOLD[i / 4][i % 4]) << i;
  for (int l = 0; l < 17; ++l) {
    EXPECT_EQ(textlib::PALLI[l] & 0xFF, LEVELS[l].ch) << l;
    EXPECT_EQ(textlib::PALLI[l] >> 8, LEVELS[l].attr) << l;
  }
}

// Uniform fills: the level is (value + threshold) div 16 in every cell.
struct Fill {
  std::uint8_t value;
  int level_below_8;  // cells whose threshold is below 8
  int level_from_8;   // threshold 8 or more
  int level_at_15;    // threshold 15 (cell row 3, column 0 modulo 4)
  int level_at_0;     // threshold 0 (cell row and column multiples of 4)
};

void PrintTo(const Fill& f, std::ostream* os) { *os << "pixel value " << int(f.value); }

class ShadeFill : public ShadeTest, public ::testing::WithParamInterface<Fill> {};

TEST_P(ShadeFill, EveryCellGetsItsLevel) {
  const Fill f = GetParam();
  std::memset(SCRBUFF, f.value, sizeof SCRBUFF);
  textlib::convert_160();
  for (int r = 0; r < ROWS; ++r)
    for (int c = 0; c < COLS; ++c) {
      const int t = THRESHOLD[r & 3][c & 3];
      int want = t < 8 ? f.level_below_8 : f.level_from_8;
      if (t == 15) want = f.level_at_15;
      if (t == 0) want = f.level_at_0;
      ASSERT_EQ(level_of(c, r), want) << "cell (" << c << ", " << r << ") threshold " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Fills, ShadeFill,
                         ::testing::Values(
                             // zeros: black full blocks everywhere
                             Fill{0, 0, 0, 0, 0},
                             // 255: white full block but where the threshold is 0 (dark shade)
                             Fill{255, 16, 16, 16, 15},
                             // 128: light blue on blue full block everywhere
                             Fill{128, 8, 8, 8, 8},
                             // 120: level 7 below threshold 8, level 8 from it
                             Fill{120, 7, 8, 8, 7}),
                         [](const auto& info) { return "value" + std::to_string(info.param.value); });

TEST_F(ShadeTest, ZeroAndFullFillsShowTheirCells) {
  std::memset(SCRBUFF, 0, sizeof SCRBUFF);
  textlib::convert_160();
  EXPECT_EQ(CI[1234].ch, 219);
  EXPECT_EQ(CI[1234].attr, 0x00);
  std::memset(SCRBUFF, 255, sizeof SCRBUFF);
  textlib::convert_160();
  EXPECT_EQ(CI[0].ch, 178);  // cell (0, 0), threshold 0: (255 + 0) div 16 = 15
  EXPECT_EQ(CI[0].attr, 0x7F);
  EXPECT_EQ(CI[1].ch, 219);
  EXPECT_EQ(CI[1].attr, 0x7F);
  EXPECT_EQ(CI[4 * COLS + 4].ch, 178);
}

TEST_F(ShadeTest, ThresholdIsChosenByTheCell) {
  // With every pixel at value a, a cell turns to level 1 once a + threshold
  // reaches 16, which gives the cell's threshold back.
  int found[ROWS][COLS];
  for (auto& row : found)
    for (int& t : row) t = -1;
  for (int a = 16; a >= 1; --a) {
    std::memset(SCRBUFF, a, sizeof SCRBUFF);
    textlib::convert_160();
    for (int r = 0; r < ROWS; ++r)
      for (int c = 0; c < COLS; ++c)
        if (level_of(c, r) == 1) found[r][c] = 16 - a;
  }
  for (int r = 0; r < ROWS; ++r)
    for (int c = 0; c < COLS; ++c) ASSERT_EQ(found[r][c], THRESHOLD[r & 3][c & 3]) << "cell " << c << ", " << r;
  EXPECT_EQ(found[0][0], 0);
  EXPECT_EQ(found[4][4], 0);
  EXPECT_EQ(found[0][1], 8);   // cell (1, 0)
  EXPECT_EQ(found[1][0], 12);  // cell (0, 1)
}

TEST_F(ShadeTest, AverageOfTheFourPixelsIsTruncated) {
  // Cell (0, 3) has threshold 15: level = (average + 15) div 16, so an
  // average of 1 shows level 1 and an average of 0 level 0.
  set_cell_pixels(0, 3, 1, 1, 1, 0);  // 3 div 4 = 0
  set_cell_pixels(4, 3, 1, 1, 1, 1);  // 4 div 4 = 1
  set_cell_pixels(8, 3, 0, 0, 0, 4);  // 4 div 4 = 1, from one pixel
  set_cell_pixels(12, 3, 255, 255, 255, 255);
  set_cell_pixels(16, 3, 255, 0, 0, 0);  // 63: (63 + 15) div 16 = 4
  textlib::convert_160();
  EXPECT_EQ(level_of(0, 3), 0);
  EXPECT_EQ(level_of(4, 3), 1);
  EXPECT_EQ(level_of(8, 3), 1);
  EXPECT_EQ(level_of(12, 3), 16);
  EXPECT_EQ(level_of(16, 3), 4);
}

TEST_F(ShadeTest, EachCellReadsItsOwnTwoByTwoPixels) {
  // A single bright pixel lights only the cell that covers it.
  for (int y : {0, 1, 98, 99})
    for (int x : {0, 1, 158, 159}) {
      std::memset(SCRBUFF, 0, sizeof SCRBUFF);
      SCRBUFF[y * 160 + x] = 255;  // average 63
      textlib::convert_160();
      for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
          const bool mine = c == x / 2 && r == y / 2;
          ASSERT_EQ(level_of(c, r) > 0, mine) << "pixel " << x << ", " << y << " cell " << c << ", " << r;
        }
    }
}

TEST_F(ShadeTest, BlitWaitsForTheClockAndWritesOneFrameLeavingTheBufferAlone) {
  for (int i = 0; i < textlib::BUFF_SIZE; ++i) SCRBUFF[i] = static_cast<std::uint8_t>(i * 7);
  std::uint8_t before[textlib::BUFF_SIZE];
  std::memcpy(before, SCRBUFF, sizeof before);
  textlib::GSCREENBUFFER = platform::screen_create();
  fake::set_time_us(5'000'000);
  textlib::OLDTICKS = 5'010;  // the deadline lies 10 ms ahead
  const std::uint64_t frames = fake::frames();
  textlib::BLITSCREEN160();
  EXPECT_EQ(fake::frames(), frames + 1);
  EXPECT_GE(fake::last_frame_time_us(), 5'010'000u);
  EXPECT_EQ(std::memcmp(before, SCRBUFF, sizeof before), 0);
  ASSERT_NE(fake::last_frame(), nullptr);
  platform::CharInfo converted[platform::SCREEN_CELLS];
  std::memcpy(converted, CI, sizeof converted);
  textlib::convert_160();
  for (int i = 0; i < platform::SCREEN_CELLS; ++i) {
    ASSERT_EQ(fake::last_frame()[i].ch, CI[i].ch) << i;
    ASSERT_EQ(fake::last_frame()[i].attr, CI[i].attr) << i;
  }
}

TEST_F(ShadeTest, RampFrame) {
  // Intensity rising to the right, a dark band and a bright one across.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x) {
      int v = x * 255 / 159;
      if (y >= 40 && y < 50) v /= 4;
      if (y >= 70 && y < 80) v = 255 - v / 8;
      SCRBUFF[y * 160 + x] = static_cast<std::uint8_t>(v);
    }
  textlib::convert_160();
  EXPECT_TRUE(support::cells_match("shade_ramp"));
}

}  // namespace
