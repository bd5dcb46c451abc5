// PUTGREETS: the zoom tables (rounding, centre, range), the window it reads
// and whole frames shown through the shade presenter.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "data/greetpics.h"
#include "effects/effects.h"
#include "tests/support/fixture.h"
#include "tests/support/images.h"
#include "textlib/textlib.h"

namespace {

using effects::PUTGREETS;
using effects::zoom_tables;
using greetpics::GREETS;
using textlib::SCRBUFF;

struct Tables {
  std::uint16_t x[160];
  std::uint16_t y[100];
};

Tables tables(std::uint16_t zoom) {
  Tables t;
  zoom_tables(zoom, t.x, t.y);
  return t;
}

// nearest(centre + sign * k * 256 / (zoom + 256)) in exact rational
// arithmetic, halves to even; half is set when the exact value is a half.
int exact_nearest(int centre, int sign, int k, int zoom, bool& half) {
  const long long q = zoom + 256;
  const long long p = static_cast<long long>(centre) * q + sign * 256LL * k;  // value = p / q, p >= 0
  long long n = p / q;
  const long long twice_rest = 2 * (p % q);
  half = twice_rest == q;
  if (twice_rest > q || (half && (n & 1))) ++n;
  return static_cast<int>(n);
}

using GreetsTest = support::Fixture;

TEST_F(GreetsTest, ZoomZeroAndOneAreTheIdentity) {
  for (std::uint16_t zoom : {0, 1}) {
    const Tables t = tables(zoom);
    for (int c = 0; c < 160; ++c) ASSERT_EQ(t.x[c], c) << "zoom " << zoom;
    for (int r = 0; r < 100; ++r) ASSERT_EQ(t.y[r], r) << "zoom " << zoom;
  }
  EXPECT_EQ(tables(2).x[0], 1);
}

TEST_F(GreetsTest, ZoomTablesAtTheGivenZooms) {
  const Tables z128 = tables(128);  // scale 2/3
  EXPECT_EQ(z128.x[0], 26);
  EXPECT_EQ(z128.x[159], 133);
  EXPECT_EQ(z128.y[0], 16);
  EXPECT_EQ(z128.y[99], 83);

  const Tables z256 = tables(256);  // scale 1/2: halves go to the even neighbour
  const std::uint16_t first[] = {40, 40, 40, 41, 42};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(z256.x[c], first[c]) << c;
  const std::uint16_t middle[] = {77, 78, 78, 78, 79, 80, 80, 81, 82, 82};
  for (int c = 0; c < 10; ++c) EXPECT_EQ(z256.x[75 + c], middle[c]) << 75 + c;
  EXPECT_EQ(z256.x[159], 120);
  EXPECT_EQ(z256.y[0], 24);
  EXPECT_EQ(z256.y[99], 74);

  const Tables z65535 = tables(65535);  // four picture pixels fill the screen
  for (int c = 0; c < 160; ++c) ASSERT_EQ(z65535.x[c], c < 80 ? 79 : 80) << c;
  for (int r = 0; r < 100; ++r) ASSERT_EQ(z65535.y[r], r < 50 ? 49 : 50) << r;
}

TEST_F(GreetsTest, EveryZoomRoundsToNearestAboutTheCentreAndStaysInside) {
  // Away from exact halves any correct rounding agrees with exact arithmetic;
  // at a half the result is one of its two neighbours.
  for (int zoom = 0; zoom <= 65535; zoom += (zoom < 1100 ? 1 : 37)) {
    const Tables t = tables(static_cast<std::uint16_t>(zoom));
    auto check = [&](int got, int centre, int sign, int k, int limit, const char* what) {
      bool half = false;
      const int want = exact_nearest(centre, sign, k, zoom, half);
      ASSERT_LE(got, limit) << what << " zoom " << zoom;
      if (half)
        ASSERT_TRUE(got == want || got == want - 1 || got == want + 1) << what << " zoom " << zoom << " k " << k;
      else
        ASSERT_EQ(got, want) << what << " zoom " << zoom << " k " << k;
    };
    for (int k = 0; k < 80; ++k) {
      check(t.x[80 + k], 80, 1, k, 159, "XTAB right");
      check(t.x[79 - k], 79, -1, k, 159, "XTAB left");
    }
    for (int k = 0; k < 50; ++k) {
      check(t.y[50 + k], 50, 1, k, 99, "YTAB lower");
      check(t.y[49 - k], 49, -1, k, 99, "YTAB upper");
    }
  }
}

TEST_F(GreetsTest, ScrollZeroIsBlackAtAnyZoom) {
  for (std::uint16_t zoom : {0, 1, 64, 127, 256, 65535}) {
    std::memset(SCRBUFF, 0xEE, sizeof SCRBUFF);
    PUTGREETS(0, zoom);
    for (int i = 0; i < textlib::BUFF_SIZE; ++i) ASSERT_EQ(SCRBUFF[i], 0) << "zoom " << zoom << " pixel " << i;
  }
}

TEST_F(GreetsTest, ZoomZeroShowsTheWindowUnscaled) {
  for (std::uint16_t scroll : {1, 102, 450, 900}) {
    std::memset(SCRBUFF, 0xEE, sizeof SCRBUFF);
    PUTGREETS(scroll, 0);
    ASSERT_EQ(std::memcmp(SCRBUFF, &GREETS[scroll * 160], sizeof SCRBUFF), 0) << "scroll " << scroll;
  }
  // Scroll 900 reads the last row of the picture, and no further.
  EXPECT_EQ(std::memcmp(&SCRBUFF[99 * 160], &GREETS[999 * 160], 160), 0);
}

TEST_F(GreetsTest, ScrollPastTheLastWindowShowsTheLastWindow) {
  // The scene ends before 900; a stalled frame that passes more must not read
  // past row 999.
  std::uint8_t last[textlib::BUFF_SIZE];
  PUTGREETS(900, 64);
  std::memcpy(last, SCRBUFF, sizeof last);
  for (std::uint16_t scroll : {901, 1023, 65535}) {
    std::memset(SCRBUFF, 0xEE, sizeof SCRBUFF);
    PUTGREETS(scroll, 64);
    ASSERT_EQ(std::memcmp(last, SCRBUFF, sizeof last), 0) << "scroll " << scroll;
  }
}

TEST_F(GreetsTest, ZoomedFrameReadsOnlyTheWindow) {
  // Every output pixel comes from the window rows scroll..scroll + 99 at the
  // column and row the tables give.
  const std::uint16_t scroll = 333, zoom = 100;
  const Tables t = tables(zoom);
  std::memset(SCRBUFF, 0xEE, sizeof SCRBUFF);
  PUTGREETS(scroll, zoom);
  for (int r = 0; r < 100; ++r)
    for (int c = 0; c < 160; ++c)
      ASSERT_EQ(SCRBUFF[r * 160 + c], GREETS[(scroll + t.y[r]) * 160 + t.x[c]]) << c << ", " << r;
}

// A few frames of the scene, as the shade presenter shows them.
struct Frame {
  const char* name;
  std::uint16_t scroll, zoom;
};

void PrintTo(const Frame& f, std::ostream* os) { *os << f.name << " (scroll " << f.scroll << ", zoom " << f.zoom << ")"; }

class GreetsFrame : public GreetsTest, public ::testing::WithParamInterface<Frame> {};

TEST_P(GreetsFrame, MatchesExpected) {
  const Frame f = GetParam();
  std::memset(SCRBUFF, 0xEE, sizeof SCRBUFF);
  PUTGREETS(f.scroll, f.zoom);
  EXPECT_TRUE(support::pixels_match(std::string("greets_") + f.name));
  textlib::convert_160();
  EXPECT_TRUE(support::cells_match(std::string("greets_") + f.name));
}

INSTANTIATE_TEST_SUITE_P(Scene, GreetsFrame,
                         ::testing::Values(Frame{"rising", 60, 20}, Frame{"credits", 250, 127},
                                           Frame{"groups", 620, 64}, Frame{"end", 900, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
