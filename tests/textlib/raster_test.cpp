// Raster primitives: each case draws onto a cleared buffer and compares the
// pixels it set, read back as horizontal runs, with the expected runs.
#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fixture.h"
#include "tests/support/images.h"
#include "textlib/textlib.h"

namespace {

using textlib::SCRBUFF;

constexpr std::uint8_t INK = 7;

// A run of set pixels on one row, both ends included.
struct Span {
  int y, lo, hi;
  bool operator==(const Span&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Span& r) {
  return o << "row " << r.y << ": " << r.lo << ".." << r.hi;
}

// The runs of non-zero pixels, top to bottom, left to right.
std::vector<Span> runs() {
  std::vector<Span> out;
  for (int y = 0; y < textlib::BUFF_HEIGHT; ++y) {
    for (int x = 0; x < textlib::BUFF_WIDTH; ++x) {
      if (SCRBUFF[y * 160 + x] == 0) continue;
      int hi = x;
      while (hi + 1 < textlib::BUFF_WIDTH && SCRBUFF[y * 160 + hi + 1] != 0) ++hi;
      out.push_back({y, x, hi});
      x = hi;
    }
  }
  return out;
}

int count_set() {
  return static_cast<int>(std::count_if(SCRBUFF, SCRBUFF + textlib::BUFF_SIZE,
                                        [](std::uint8_t p) { return p != 0; }));
}

class RasterTest : public support::Fixture {};

// ---- HORIZLINE -------------------------------------------------------------

struct SpanCase {
  const char* what;
  std::int32_t x1, x2, y;
  std::vector<Span> expected;
};

TEST_F(RasterTest, HorizlineSpans) {
  const SpanCase cases[] = {
      {"one pixel", 5, 5, 0, {{0, 5, 5}}},
      {"reversed, clipped both sides", 170, -10, 3, {{3, 0, 159}}},
      {"ordered, clipped both sides", -10, 170, 3, {{3, 0, 159}}},
      {"reversed", 9, 2, 50, {{50, 2, 9}}},
      {"wholly left", -5, -1, 3, {}},
      {"wholly right", 160, 200, 3, {}},
      {"last column", 159, 400, 99, {{99, 159, 159}}},
      {"first column", -400, 0, 0, {{0, 0, 0}}},
      {"row -1", 0, 159, -1, {}},
      {"row 100", 0, 159, 100, {}},
      {"row 65535 is -1 to PUTPIXEL", 0, 159, 65535, {}},
      // PUTPIXEL sees the low 16 bits of the row.
      {"row 65541 lands on row 5", 10, 20, 65541, {{5, 10, 20}}},
      {"extreme ends", INT32_MIN, INT32_MAX, 7, {{7, 0, 159}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(SCRBUFF, SCRBUFF + textlib::BUFF_SIZE, 0);
    textlib::HORIZLINE(c.x1, c.x2, c.y, INK);
    EXPECT_EQ(runs(), c.expected);
  }
}

TEST_F(RasterTest, HorizlineWritesTheLowByteOfTheColour) {
  textlib::HORIZLINE(0, 3, 0, 0x1234);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(SCRBUFF[x], 0x34);
  EXPECT_EQ(SCRBUFF[4], 0);
}

// ---- TRIFILLFLAT -----------------------------------------------------------

struct TriCase {
  const char* what;
  std::array<std::int32_t, 6> corners;
  std::vector<Span> expected;
};

// Halfway values go to the even neighbour, the lower half stops one row short
// of the bottom corner, row y2 is drawn a second time from x2.
const TriCase tri_cases[] = {
    {"flat top: ties 0.5 to 0, 3.5 to 4, 1.5 to 2, 2.5 to 2; row 4 not drawn",
     {0, 0, 4, 0, 2, 4},
     {{0, 0, 4}, {1, 1, 4}, {2, 2, 3}, {3, 2, 2}}},
    {"flat bottom: the bottom row is drawn when y2 = y3",
     {3, 0, 0, 4, 6, 4},
     {{0, 3, 3}, {1, 2, 4}, {2, 2, 4}, {3, 1, 5}, {4, 0, 6}}},
    {"row 20 twice (5..20, then 4..20), row 30 not drawn",
     {10, 10, 20, 20, 0, 30},
     {{10, 10, 10}, {11, 10, 11}, {12, 9, 12}, {13, 8, 13}, {14, 8, 14}, {15, 8, 15},
      {16, 7, 16}, {17, 6, 17}, {18, 6, 18}, {19, 6, 19}, {20, 4, 20}, {21, 4, 18},
      {22, 4, 16}, {23, 3, 14}, {24, 2, 12}, {25, 2, 10}, {26, 2, 8}, {27, 1, 6},
      {28, 0, 4}, {29, 0, 2}}},
    {"all corners on one row: only the first corner", {7, 5, 2, 5, 9, 5}, {{5, 7, 7}}},
    {"all corners on one row, first corner outside", {-3, 5, 2, 5, 9, 5}, {}},
    {"all rows negative", {0, -30, 100, -20, 50, -1}, {}},
    {"all rows below the buffer", {0, 100, 100, 120, 50, 300}, {}},
    {"wholly left of the buffer", {-50, 10, -10, 40, -30, 70}, {}},
    {"wholly right of the buffer", {160, 10, 200, 40, 300, 70}, {}},
    // The rows above the buffer still advance the edges: row 0 is where the
    // edges have got to, not the top corner.
    {"top corner above the buffer", {80, -10, 70, 10, 90, 10},
     {{0, 75, 85}, {1, 74, 86}, {2, 74, 86}, {3, 74, 86}, {4, 73, 87}, {5, 72, 88},
      {6, 72, 88}, {7, 72, 88}, {8, 71, 89}, {9, 70, 90}, {10, 70, 90}}},
    // Row 40 is drawn as corner 1 alone, then from x2 to the long edge one
    // step on: the flat top edge is not filled in between.
    {"flat top edge over one row", {10, 40, 20, 40, 15, 41}, {{40, 10, 10}, {40, 15, 20}}},
};

TEST_F(RasterTest, TrifillflatRows) {
  for (const auto& c : tri_cases) {
    SCOPED_TRACE(c.what);
    std::fill(SCRBUFF, SCRBUFF + textlib::BUFF_SIZE, 0);
    const auto& p = c.corners;
    textlib::TRIFILLFLAT(p[0], p[1], p[2], p[3], p[4], p[5], INK);
    EXPECT_EQ(runs(), c.expected);
  }
}

// With three different rows the sort leaves one order, whichever corner the
// caller names first.
TEST_F(RasterTest, TrifillflatCornerOrderDoesNotMatterForDistinctRows) {
  const std::array<std::array<std::int32_t, 2>, 3> corners = {{{-20, 7}, {130, 45}, {33, 93}}};
  std::array<int, 3> order = {0, 1, 2};
  std::vector<Span> first;
  do {
    std::fill(SCRBUFF, SCRBUFF + textlib::BUFF_SIZE, 0);
    const auto& a = corners[order[0]];
    const auto& b = corners[order[1]];
    const auto& c = corners[order[2]];
    textlib::TRIFILLFLAT(a[0], a[1], b[0], b[1], c[0], c[1], INK);
    if (first.empty()) {
      first = runs();
      ASSERT_FALSE(first.empty());
    } else {
      EXPECT_EQ(runs(), first) << "order " << order[0] << order[1] << order[2];
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

// The star fader's corners at distance 2 lie hundreds of pixels outside; the
// triangles still cover the whole buffer.
TEST_F(RasterTest, TrifillflatCornersFarOutsideCoverTheBuffer) {
  textlib::TRIFILLFLAT(79, 177, -177, -79, 335, -79, INK);
  textlib::TRIFILLFLAT(-177, 113, 335, 113, 79, -207, INK);
  EXPECT_EQ(count_set(), textlib::BUFF_SIZE);
}

TEST_F(RasterTest, TrifillflatExtremeColumnsStayOnTheirSide) {
  // Ends beyond the 32-bit range after rounding stick to it and are clipped.
  textlib::TRIFILLFLAT(INT32_MIN, 0, INT32_MAX, 0, 0, 50, INK);
  const auto r = runs();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.front(), (Span{0, 0, 159}));
  for (const auto& run : r) EXPECT_LT(run.y, 50);
}

TEST_F(RasterTest, TrifillflatWritesOnlyItsColour) {
  textlib::TRIFILLFLAT(10, 10, 60, 20, 30, 50, 0xAB);
  for (int i = 0; i < textlib::BUFF_SIZE; ++i)
    ASSERT_TRUE(SCRBUFF[i] == 0 || SCRBUFF[i] == 0xAB) << i;
  EXPECT_GT(count_set(), 0);
}

// Triangles crossing each edge of the buffer, as the effects make them.
TEST_F(RasterTest, TrifillflatPicture) {
  textlib::TRIFILLFLAT(-30, 20, 40, -25, 50, 60, 1);
  textlib::TRIFILLFLAT(120, -10, 190, 30, 140, 130, 2);
  textlib::TRIFILLFLAT(30, 80, 110, 70, 70, 140, 3);
  textlib::TRIFILLFLAT(60, 30, 100, 30, 80, 65, 4);
  textlib::TRIFILLFLAT(60, 65, 100, 65, 80, 30, 5);
  EXPECT_TRUE(support::pixels_match("raster_triangles"));
}

// ---- PUTBOX ----------------------------------------------------------------

struct BoxCase {
  const char* what;
  std::int32_t x, y, w, h;
  std::vector<Span> expected;
};

TEST_F(RasterTest, PutboxClipsAndSkipsEmptyBoxes) {
  const BoxCase cases[] = {
      {"bottom right corner", 158, 98, 5, 5, {{98, 158, 159}, {99, 158, 159}}},
      {"top left corner", -2, -3, 4, 5, {{0, 0, 1}, {1, 0, 1}}},
      {"inside", 10, 20, 3, 2, {{20, 10, 12}, {21, 10, 12}}},
      {"one pixel", 0, 0, 1, 1, {{0, 0, 0}}},
      {"width 0", 10, 10, 0, 5, {}},
      {"height 0", 10, 10, 5, 0, {}},
      {"negative width", 10, 10, -5, 5, {}},
      {"negative height", 10, 10, 5, -5, {}},
      {"wholly right", 160, 0, 10, 10, {}},
      {"wholly below", 0, 100, 10, 10, {}},
      {"wholly above", 0, -10, 10, 10, {}},
      // PUTPIXEL sees the low 16 bits: columns 65536.. come back at 0..
      {"columns past 65535 come back at 0", 65534, 0, 4, 1, {{0, 0, 1}}},
      {"rows past 65535 come back at 0", 5, 65535, 1, 3, {{0, 5, 5}, {1, 5, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(SCRBUFF, SCRBUFF + textlib::BUFF_SIZE, 0);
    textlib::PUTBOX(c.x, c.y, c.w, c.h, INK);
    EXPECT_EQ(runs(), c.expected);
  }
}

// A box as wide as the 32-bit range is the whole buffer, without a loop over
// every column it names.
TEST_F(RasterTest, PutboxHugeBoxFillsTheBuffer) {
  textlib::PUTBOX(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INK);
  EXPECT_EQ(count_set(), textlib::BUFF_SIZE);
}

// ---- DRAWLINE --------------------------------------------------------------

struct LineCase {
  const char* what;
  std::int32_t x1, y1, x2, y2;
  std::vector<Span> expected;
};

TEST_F(RasterTest, DrawlineTraces) {
  const LineCase cases[] = {
      {"horizontal: the start pixel, then 2 x 2 blocks", 0, 0, 3, 0, {{0, 0, 4}, {1, 1, 4}}},
      {"horizontal reversed", 3, 0, 0, 0, {{0, 0, 4}, {1, 1, 4}}},
      {"vertical", 0, 0, 0, 3,
       {{0, 0, 0}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {4, 0, 1}}},
      {"diagonal (dx = dy walks along y)", 0, 0, 2, 2,
       {{0, 0, 0}, {1, 1, 2}, {2, 1, 3}, {3, 2, 3}}},
      {"rising to the right", 0, 3, 6, 0,
       {{0, 5, 7}, {1, 3, 7}, {2, 1, 5}, {3, 0, 3}}},
      {"single point", 9, 9, 9, 9, {{9, 9, 9}}},
      {"starting left of the buffer", -3, 0, 1, 0, {{0, 0, 2}, {1, 0, 2}}},
      {"wholly outside", -30, -30, -10, -5, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(SCRBUFF, SCRBUFF + textlib::BUFF_SIZE, 0);
    textlib::DRAWLINE(c.x1, c.y1, c.x2, c.y2, INK);
    EXPECT_EQ(runs(), c.expected);
  }
}

TEST_F(RasterTest, DrawlineEndsInEitherOrderGiveTheSamePixels) {
  const std::array<std::int32_t, 4> lines[] = {
      {5, 7, 150, 60}, {150, 7, 5, 60}, {20, 0, 37, 99}, {37, 0, 20, 99}, {-40, 120, 200, -30}};
  for (const auto& l : lines) {
    std::fill(SCRBUFF, SCRBUFF + textlib::BUFF_SIZE, 0);
    textlib::DRAWLINE(l[0], l[1], l[2], l[3], INK);
    const auto forward = runs();
    std::fill(SCRBUFF, SCRBUFF + textlib::BUFF_SIZE, 0);
    textlib::DRAWLINE(l[2], l[3], l[0], l[1], INK);
    EXPECT_EQ(runs(), forward) << l[0] << "," << l[1] << " - " << l[2] << "," << l[3];
  }
}

TEST_F(RasterTest, DrawlinePicture) {
  for (int i = 0; i < 16; ++i) textlib::DRAWLINE(79, 49, i * 12 - 10, i % 2 ? -5 : 104, i);
  textlib::DRAWLINE(0, 49, 159, 49, 15);
  EXPECT_TRUE(support::pixels_match("raster_lines"));
}

}  // namespace
