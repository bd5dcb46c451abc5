// PUTWAVE: the span of each row from column 0 to edgepos + wave, the rows it
// leaves alone, the counters it reads itself, and whole frames.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "effects/effects.h"
#include "lib3d/lib3d.h"
#include "tests/support/fixture.h"
#include "tests/support/images.h"
#include "textlib/textlib.h"

namespace {

using effects::PUTWAVE;
using textlib::SCRBUFF;

constexpr std::uint8_t UNTOUCHED = 0xEE;
constexpr std::uint8_t CURTAIN = 5;

// The number of curtain pixels of row y, after checking that they form one
// span from column 0 and that the rest of the row is untouched.
int span(int y) {
  const std::uint8_t* row = &SCRBUFF[y * textlib::BUFF_WIDTH];
  int n = 0;
  while (n < textlib::BUFF_WIDTH && row[n] == CURTAIN) ++n;
  for (int x = n; x < textlib::BUFF_WIDTH; ++x) {
    EXPECT_EQ(row[x], UNTOUCHED) << "pixel (" << x << ", " << y << ") after a span of " << n;
  }
  return n;
}

class WaveTest : public support::Fixture {
 protected:
  void SetUp() override {
    support::Fixture::SetUp();
    std::memset(SCRBUFF, UNTOUCHED, sizeof SCRBUFF);
  }
  void counters(std::uint16_t c4, std::uint16_t c2) {
    textlib::COUNTER4 = c4;
    textlib::COUNTER2 = c2;
  }
};

TEST_F(WaveTest, BothSinesZeroGiveWaveThirtyTwo) {
  // Row 0 at counters 0: SN[0] + SN[0] = 0, w = 1024 / 32 = 32.
  counters(0, 0);
  PUTWAVE(0, CURTAIN);
  EXPECT_EQ(span(0), 33);
  PUTWAVE(10, CURTAIN);
  EXPECT_EQ(span(0), 43);
}

TEST_F(WaveTest, EdgeMinus64TouchesOnlyRowsWithBothSinesAtTheTop) {
  // COUNTER4 256 and COUNTER2 32 put both waves of row 0 at SN[256] = 512;
  // no other row has both at 512.
  ASSERT_EQ(lib3d::SN[256], 512);
  counters(256, 32);
  PUTWAVE(-64, CURTAIN);
  EXPECT_EQ(span(0), 1);
  for (int y = 1; y < textlib::BUFF_HEIGHT; ++y) EXPECT_EQ(span(y), 0) << "row " << y;
}

TEST_F(WaveTest, EdgeMinus64LeavesEveryRowAloneWhenNoRowPeaks) {
  counters(0, 0);
  PUTWAVE(-64, CURTAIN);
  for (int y = 0; y < textlib::BUFF_HEIGHT; ++y) EXPECT_EQ(span(y), 0) << "row " << y;
}

TEST_F(WaveTest, EdgeZeroAndMinusOneAtTheLowestWave) {
  // COUNTER4 768 and COUNTER2 96 put both waves of row 0 at SN[768] = -512:
  // w = 0, so row 0 ends at edgepos itself.
  ASSERT_EQ(lib3d::SN[768], -512);
  counters(768, 96);
  PUTWAVE(0, CURTAIN);
  EXPECT_EQ(span(0), 1);
  for (int y = 1; y < textlib::BUFF_HEIGHT; ++y) EXPECT_GE(span(y), 1) << "row " << y;

  std::memset(SCRBUFF, UNTOUCHED, sizeof SCRBUFF);
  PUTWAVE(-1, CURTAIN);
  EXPECT_EQ(span(0), 0);
}

TEST_F(WaveTest, SpanBoundsAtEveryCounterSample) {
  // w lies in 0..64: edge 0 reaches columns 0..64, edge 95 at least column
  // 95, edge 159 (and anything larger) the whole row.
  for (std::uint16_t c4 = 0; c4 < 1024; c4 += 37) {
    for (std::uint16_t c2 = 0; c2 < 1024; c2 += 41) {
      counters(c4, c2);
      SCOPED_TRACE(testing::Message() << "COUNTER4 " << c4 << ", COUNTER2 " << c2);
      for (const std::int32_t edge : {0, 95, 159, std::numeric_limits<std::int32_t>::max()}) {
        std::memset(SCRBUFF, UNTOUCHED, sizeof SCRBUFF);
        PUTWAVE(edge, CURTAIN);
        for (int y = 0; y < textlib::BUFF_HEIGHT; ++y) {
          const int n = span(y);
          const std::int64_t lowest = std::min<std::int64_t>(edge + 1, textlib::BUFF_WIDTH);
          const std::int64_t highest = std::min<std::int64_t>(std::int64_t{edge} + 65, textlib::BUFF_WIDTH);
          ASSERT_GE(n, lowest) << "edge " << edge << ", row " << y;
          ASSERT_LE(n, highest) << "edge " << edge << ", row " << y;
        }
      }
    }
  }
}

TEST_F(WaveTest, FarLeftEdgeDrawsNothing) {
  counters(256, 32);
  PUTWAVE(-65, CURTAIN);
  PUTWAVE(std::numeric_limits<std::int32_t>::min(), CURTAIN);
  for (int y = 0; y < textlib::BUFF_HEIGHT; ++y) EXPECT_EQ(span(y), 0) << "row " << y;
}

TEST_F(WaveTest, TheCountersMoveTheWaves) {
  counters(100, 200);
  PUTWAVE(39, CURTAIN);
  std::uint8_t first[textlib::BUFF_SIZE];
  std::memcpy(first, SCRBUFF, sizeof first);

  std::memset(SCRBUFF, UNTOUCHED, sizeof SCRBUFF);
  PUTWAVE(39, CURTAIN);
  EXPECT_EQ(std::memcmp(first, SCRBUFF, sizeof first), 0) << "same counters, same picture";

  std::memset(SCRBUFF, UNTOUCHED, sizeof SCRBUFF);
  counters(101, 200);
  PUTWAVE(39, CURTAIN);
  EXPECT_NE(std::memcmp(first, SCRBUFF, sizeof first), 0) << "COUNTER4 ignored";

  std::memset(SCRBUFF, UNTOUCHED, sizeof SCRBUFF);
  counters(100, 201);
  PUTWAVE(39, CURTAIN);
  EXPECT_NE(std::memcmp(first, SCRBUFF, sizeof first), 0) << "COUNTER2 ignored";
  EXPECT_EQ(textlib::COUNTER4, 100);
  EXPECT_EQ(textlib::COUNTER2, 201);
}

TEST_F(WaveTest, Frames) {
  struct Frame {
    const char* name;
    std::uint16_t c4, c2;
    std::int32_t edge;
  };
  // The glenz scene's curtain at rest (edge 39, colour 5) and while it
  // slides in from the left.
  const Frame frames[] = {
      {"wave_rest", 0, 0, 39},
      {"wave_moving", 700, 350, 39},
      {"wave_sliding_in", 123, 456, -40},
  };
  for (const Frame& f : frames) {
    std::memset(SCRBUFF, 0, sizeof SCRBUFF);
    counters(f.c4, f.c2);
    PUTWAVE(f.edge, CURTAIN);
    EXPECT_TRUE(support::pixels_match(f.name));
  }
}

}  // namespace
