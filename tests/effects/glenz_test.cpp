// Glenz object: the zero-angle projections, face keys, colours and drawing
// order, the shadow under the faces, and pictures of a few frames.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/shapes.h"
#include "effects/effects.h"
#include "lib3d/lib3d.h"
#include "tests/support/fixture.h"
#include "tests/support/images.h"
#include "textlib/textlib.h"

namespace {

using lib3d::FACEZ;
using lib3d::PX;
using lib3d::PY;
using lib3d::SFACES;
using textlib::SCRBUFF;

constexpr std::uint8_t BACKGROUND = 2;

class GlenzTest : public support::Fixture {
 protected:
  void SetUp() override {
    support::Fixture::SetUp();
    effects::PREPGLENZ();
    textlib::CLEARBUFF(BACKGROUND);
  }
};

std::uint8_t pixel(int x, int y) { return SCRBUFF[y * 160 + x]; }

TEST_F(GlenzTest, PrepLoadsPointsAndFaceOffsets) {
  effects::PREPFADER();  // another shape in between
  effects::PREPGLENZ();
  for (int i = 0; i < shapes::GLENZ_POINTS; ++i) {
    EXPECT_EQ(lib3d::MX[i], shapes::GLENZDOTS[3 * i]) << i;
    EXPECT_EQ(lib3d::MY[i], shapes::GLENZDOTS[3 * i + 1]) << i;
    EXPECT_EQ(lib3d::MZ[i], shapes::GLENZDOTS[3 * i + 2]) << i;
  }
  for (int j = 0; j < 12; ++j) EXPECT_EQ(lib3d::FACES[j], 3 * j);
}

TEST_F(GlenzTest, ZeroAngleProjections) {
  effects::ROTATEGLENZ(0, 0, 0, 105, 49, 18);
  const std::pair<std::int32_t, std::int32_t> want[14] = {
      {82, 72},  {128, 72}, {142, 86}, {68, 86}, {82, 26}, {128, 26}, {142, 12},
      {68, 12},  {105, 49}, {148, 49}, {105, 49}, {62, 49}, {105, 92}, {105, 6}};
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(PX[i], want[i].first) << "point " << i;
    EXPECT_EQ(PY[i], want[i].second) << "point " << i;
  }
}

// Keys are the truncated means of the corners' keys, by face offset; the
// faces go out farthest first, equal keys in face-number order.
TEST_F(GlenzTest, ZeroAngleKeysAndDrawingOrder) {
  effects::ROTATEGLENZ(0, 0, 0, 105, 49, 18);
  const int key_offset[12] = {-1195, -1195, -683, 682, 1194, 1194, 682, -683, 0, 0, 0, 0};
  for (int j = 0; j < 12; ++j) EXPECT_EQ(FACEZ[3 * j], 32768 + key_offset[j]) << "face " << j;
  std::vector<int> order;
  for (int j = 0; j < 12; ++j) order.push_back(SFACES[j] / 3);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 7, 8, 9, 10, 11, 3, 6, 4, 5}));
}

// Faces 3, 4, 5 and 6 face the viewer (white), the other eight are seen from
// inside (light blue). Probes at points only one face reaches last.
TEST_F(GlenzTest, ZeroAngleColours) {
  effects::ROTATEGLENZ(0, 0, 0, 105, 49, 18);
  struct Probe {
    const char* face;
    int x, y;
    std::uint8_t colour;
  };
  const Probe probes[] = {
      {"face 4 (-z apex, lower edge)", 105, 75, 15},
      {"face 5 (-z apex, upper edge)", 105, 25, 15},
      {"face 3 (+x apex)", 145, 49, 15},
      {"face 6 (-x apex)", 65, 49, 15},
      {"face 2 (+x apex, seen from inside)", 135, 49, 9},
      {"face 7 (-x apex, seen from inside)", 75, 49, 9},
      {"face 9 (+y apex, seen from inside)", 125, 88, 9},
      {"face 10 (-y apex, seen from inside)", 85, 10, 9},
  };
  for (const auto& p : probes) EXPECT_EQ(pixel(p.x, p.y), p.colour) << p.face;
}

// The shadow lies 8 pixels right and down and is drawn first: black where
// it falls beside the object, covered by the faces elsewhere.
TEST_F(GlenzTest, ShadowUnderTheFaces) {
  effects::ROTATEGLENZ(0, 0, 0, 105, 49, 18);
  EXPECT_EQ(pixel(153, 57), 0);        // right of the +x apex's reach
  EXPECT_EQ(pixel(120, 97), 0);        // below the +y apex
  EXPECT_EQ(pixel(105, 75), 15);       // a face over its own shadow
  EXPECT_EQ(pixel(60, 5), BACKGROUND);  // above and left: untouched
  EXPECT_EQ(pixel(157, 57), BACKGROUND);
}

// Nothing but the background, the shadow and the two face colours.
TEST_F(GlenzTest, DrawsOnlyItsColours) {
  effects::ROTATEGLENZ(300, 600, 900, 79, 49, 18);
  for (int i = 0; i < textlib::BUFF_SIZE; ++i) {
    const auto p = SCRBUFF[i];
    ASSERT_TRUE(p == BACKGROUND || p == 0 || p == 9 || p == 15) << i << ": " << int(p);
  }
}

// The angles arrive as their low 16 bits.
TEST_F(GlenzTest, AnglesAreTakenAsTheirLow16Bits) {
  effects::ROTATEGLENZ(100, 200, 300, 79, 49, 18);
  const std::vector<std::uint8_t> once(SCRBUFF, SCRBUFF + textlib::BUFF_SIZE);
  textlib::CLEARBUFF(BACKGROUND);
  effects::ROTATEGLENZ(100 + 65536, 200 - 65536, 300 + 2 * 65536, 79, 49, 18);
  EXPECT_EQ(std::vector<std::uint8_t>(SCRBUFF, SCRBUFF + textlib::BUFF_SIZE), once);
}

TEST_F(GlenzTest, WhollyOutsideDrawsNothing) {
  const std::pair<std::int32_t, std::int32_t> centres[] = {
      {-100, 49}, {300, 49}, {79, -100}, {79, 200}, {-1000000, -1000000}, {1000000, 1000000}};
  for (const auto& [cx, cy] : centres) {
    effects::ROTATEGLENZ(100, 200, 300, cx, cy, 18);
    for (int i = 0; i < textlib::BUFF_SIZE; ++i)
      ASSERT_EQ(SCRBUFF[i], BACKGROUND) << "centre " << cx << "," << cy << " pixel " << i;
  }
}

struct GlenzFrame {
  const char* name;
  std::int32_t xa, ya, za, cx, cy;
};

TEST_F(GlenzTest, Frames) {
  const GlenzFrame frames[] = {
      {"glenz_zero", 0, 0, 0, 105, 49},
      {"glenz_turned", 100, 200, 300, 79, 49},
      {"glenz_edge_on", 256, 0, 0, 79, 49},
      {"glenz_partly_outside", 700, 40, 1000, 20, 90},
  };
  for (const auto& f : frames) {
    textlib::CLEARBUFF(BACKGROUND);
    effects::ROTATEGLENZ(f.xa, f.ya, f.za, f.cx, f.cy, 18);
    EXPECT_TRUE(support::pixels_match(f.name));
  }
}

}  // namespace
