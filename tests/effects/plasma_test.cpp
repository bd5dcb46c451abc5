// DRAWPLASMA: the value, dither and ramp of single samples, the rectangle it
// touches, and whole frames against expected pictures.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "demo/sines.h"
#include "effects/effects.h"
#include "tests/support/fixture.h"
#include "tests/support/images.h"
#include "textlib/textlib.h"

namespace {

using effects::DRAWPLASMA;
using textlib::SCRBUFF;

// Never written by the plasma, whose colours are 0..15.
constexpr std::uint8_t UNTOUCHED = 0xEE;

std::uint8_t pixel(int x, int y) { return SCRBUFF[y * textlib::BUFF_WIDTH + x]; }

int touched() {
  return static_cast<int>(std::count_if(SCRBUFF, SCRBUFF + textlib::BUFF_SIZE,
                                        [](std::uint8_t p) { return p != UNTOUCHED; }));
}

class PlasmaTest : public support::Fixture {
 protected:
  void SetUp() override {
    support::Fixture::SetUp();
    std::memset(SCRBUFF, UNTOUCHED, sizeof SCRBUFF);
  }
};

// With SN2 all zero the value of every sample is phase1 AND 255, so the
// dither and the ramp can be driven directly.
class FlatPlasmaTest : public PlasmaTest {
 protected:
  void SetUp() override {
    PlasmaTest::SetUp();
    std::fill(std::begin(newdemo::SN2), std::end(newdemo::SN2), 0);
  }
  // The colour of sample (u, v) for a given value, drawn alone.
  std::uint8_t colour_of(std::uint16_t value, std::uint16_t u, std::uint16_t v) {
    DRAWPLASMA(value, 0, 0, u, v, u, v);
    EXPECT_EQ(pixel(2 * u, v), pixel(2 * u + 1, v));
    return pixel(2 * u, v);
  }
};

TEST_F(PlasmaTest, SampleZeroAtPhasesZeroIsLightGrey) {
  // SN2[0] = 127, SN2[127] = 216: value (216 + 216) AND 255 = 176, dither 0,
  // level 11, colour 7.
  ASSERT_EQ(newdemo::SN2[0], 127);
  ASSERT_EQ(newdemo::SN2[127], 216);
  DRAWPLASMA(0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(pixel(0, 0), 7);
  EXPECT_EQ(pixel(1, 0), 7);
  EXPECT_EQ(touched(), 2);
}

TEST_F(FlatPlasmaTest, ValueAndDitherPickTheRampLevel) {
  struct Case {
    std::uint16_t value, u, v;  // dither entry of (u, v) in the comment
    std::uint8_t colour;
  };
  const Case cases[] = {
      {241, 0, 3, 0},  // 15: 256, level 16, one past the ramp: black
      {240, 0, 3, 4},  // 15: 255, level 15: red
      {255, 0, 0, 4},  // 0: level 15
      {255, 2, 2, 0},  // 1: 256, level 16
      {0, 0, 0, 0},    // level 0: black
      {16, 0, 0, 4},   // level 1: red
      {112, 0, 0, 15}, // level 7: white
      {176, 0, 0, 7},  // level 11: light grey
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << " at (" << c.u << ", " << c.v << ")");
    EXPECT_EQ(colour_of(c.value, c.u, c.v), c.colour);
  }
}

TEST_F(FlatPlasmaTest, DitherRowThreeColumnOneIsSixNotSeven) {
  // 9 + 6 = 15 stays at level 0 (black); 9 + 7 would reach level 1 (red).
  EXPECT_EQ(colour_of(9, 1, 3), 0);
  // 10 + 6 = 16 is level 1.
  EXPECT_EQ(colour_of(10, 1, 3), 4);
}

TEST_F(FlatPlasmaTest, DitherFollowsPixelRowAndSampleColumn) {
  // The threshold at which a sample turns from level 0 to level 1 is
  // 16 - dither; the matrix repeats every 4 rows and every 4 sample columns
  // (8 pixels).
  constexpr std::uint8_t dith[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 6, 13, 5}};
  for (std::uint16_t v = 0; v < 8; ++v) {
    for (std::uint16_t u = 0; u < 8; ++u) {
      const std::uint16_t threshold = static_cast<std::uint16_t>(16 - dith[v & 3][u & 3]);
      SCOPED_TRACE(testing::Message() << "sample (" << u << ", " << v << ")");
      EXPECT_EQ(colour_of(threshold - 1, u, v), 0);
      EXPECT_EQ(colour_of(threshold, u, v), 4);
    }
  }
}

TEST_F(FlatPlasmaTest, EveryLevelGetsItsRampColour) {
  constexpr std::uint8_t ramp[16] = {0, 4, 5, 9, 3, 10, 11, 15, 15, 15, 14, 7, 12, 5, 6, 4};
  for (std::uint16_t level = 0; level < 16; ++level) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    EXPECT_EQ(colour_of(static_cast<std::uint16_t>(level * 16), 0, 0), ramp[level]);
  }
}

TEST_F(PlasmaTest, TimelineRectangleTouchesExactlyItsPixels) {
  DRAWPLASMA(300, 200, 100, 10, 8, 69, 91);
  for (int y = 0; y < textlib::BUFF_HEIGHT; ++y) {
    for (int x = 0; x < textlib::BUFF_WIDTH; ++x) {
      const bool inside = x >= 20 && x <= 139 && y >= 8 && y <= 91;
      SCOPED_TRACE(testing::Message() << "pixel (" << x << ", " << y << ")");
      if (inside) {
        ASSERT_LT(pixel(x, y), 16);
      } else {
        ASSERT_EQ(pixel(x, y), UNTOUCHED);
      }
    }
  }
  EXPECT_EQ(touched(), 120 * 84);
}

TEST_F(PlasmaTest, BothPixelsOfASampleAgree) {
  DRAWPLASMA(517, 901, 33, 0, 0, 79, 99);
  for (int y = 0; y < textlib::BUFF_HEIGHT; ++y) {
    for (int x = 0; x < textlib::BUFF_WIDTH; x += 2) {
      ASSERT_EQ(pixel(x, y), pixel(x + 1, y)) << "sample (" << x / 2 << ", " << y << ")";
    }
  }
}

TEST_F(PlasmaTest, RectangleBounds) {
  struct Case {
    const char* what;
    std::uint16_t col0, row0, col1, row1;
    int pixels;
  };
  const Case cases[] = {
      {"one sample", 5, 7, 5, 7, 2},
      {"col0 above col1", 6, 0, 5, 10, 0},
      {"row0 above row1", 0, 11, 79, 10, 0},
      {"all rows below the buffer", 10, 108, 69, 191, 0},
      {"reaching below the bottom edge", 10, 50, 69, 149, 120 * 50},
      {"reaching past the right edge", 70, 0, 90, 0, 20},
      {"the whole buffer", 0, 0, 79, 99, 16000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(SCRBUFF, UNTOUCHED, sizeof SCRBUFF);
    DRAWPLASMA(0, 0, 0, c.col0, c.row0, c.col1, c.row1);
    EXPECT_EQ(touched(), c.pixels);
  }
}

TEST_F(PlasmaTest, RowsBelowTheBufferDoNotChangeTheVisibleOnes) {
  DRAWPLASMA(40, 50, 60, 10, 50, 69, 99);
  std::uint8_t short_rect[textlib::BUFF_SIZE];
  std::memcpy(short_rect, SCRBUFF, sizeof short_rect);
  std::memset(SCRBUFF, UNTOUCHED, sizeof SCRBUFF);
  DRAWPLASMA(40, 50, 60, 10, 50, 69, 149);
  EXPECT_EQ(std::memcmp(short_rect, SCRBUFF, sizeof short_rect), 0);
}

TEST_F(PlasmaTest, Frames) {
  struct Frame {
    const char* name;
    std::uint16_t phase1, phase2, phase3, col0, row0, col1, row1;
  };
  // The timeline's panel (COUNTER4, COUNTER3, COUNTER as phases), the panel
  // sliding in from below, and the whole buffer.
  const Frame frames[] = {
      {"plasma_panel", 600, 400, 200, 10, 8, 69, 91},
      {"plasma_sliding_in", 1023, 1023, 1023, 10, 60, 69, 143},
      {"plasma_full", 0, 0, 0, 0, 0, 79, 99},
  };
  for (const Frame& f : frames) {
    std::memset(SCRBUFF, 0, sizeof SCRBUFF);
    DRAWPLASMA(f.phase1, f.phase2, f.phase3, f.col0, f.row0, f.col1, f.row1);
    EXPECT_TRUE(support::pixels_match(f.name));
  }
}

}  // namespace
