// Rotation matrix and projection: the zero-angle projections and their
// rounding, the quarter turns, and the matrix against the product of the
// three standard rotations.
#include <array>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "lib3d/lib3d.h"
#include "tests/support/fixture.h"

namespace {

using namespace lib3d;

class ProjectTest : public support::Fixture {};

void load_point(int i, std::int32_t x, std::int32_t y, std::int32_t z) {
  MX[i] = x;
  MY[i] = y;
  MZ[i] = z;
}

TEST_F(ProjectTest, ZeroAnglesGiveTheIdentityWithTheRowsOfYNegated) {
  ROTATEMATRIX(0, 0, 0);
  EXPECT_EQ(X1, 1.0);
  EXPECT_EQ(Y2, -1.0);
  EXPECT_EQ(Z3, 1.0);
  for (double v : {X2, X3, Y1, Y3, Z1, Z2}) EXPECT_EQ(v, 0.0);
}

struct ProjectionCase {
  const char* what;
  std::int32_t x, y, z;          // model point
  std::int32_t cx, cy, distance;
  std::int32_t px, py;
  std::uint16_t pz;
};

TEST_F(ProjectTest, ZeroAngleProjections) {
  const ProjectionCase cases[] = {
      {"+x at distance 18", 1024, 0, 0, 79, 49, 18, 107, 49, 32768},
      {"+y is drawn below the centre", 0, 1024, 0, 79, 49, 18, 79, 77, 32768},
      {"farther point, smaller key", 0, 0, 1536, 79, 49, 18, 79, 49, 32768 - 1536},
      {"nearer point, larger key", 0, 0, -1536, 79, 49, 18, 79, 49, 32768 + 1536},
      {"2.5 goes to 2", 100, 0, 0, 79, 49, 20, 81, 49, 32768},
      {"3.5 goes to 4", 140, 0, 0, 79, 49, 20, 83, 49, 32768},
      {"-2.5 goes to -2", -100, 0, 0, 79, 49, 20, 77, 49, 32768},
      {"rows round the same way", 0, 140, 0, 0, 0, 20, 0, 4, 32768},
      {"glenz +x apex", 1536, 0, 0, 105, 49, 18, 148, 49, 32768},
      {"glenz cube corner", -1024, 1024, 1024, 105, 49, 18, 82, 72, 32768 - 1024},
      {"far off the screen", 0, -1024, 0, 0, 0, 2, 0, -256, 32768},
      // Key wraps: the low 16 bits of -256 (rz + 128).
      {"key at rz = 128 wraps to 0", 0, 0, 128 * 256, 0, 0, 200, 0, 0, 0},
  };
  ROTATEMATRIX(0, 0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    load_point(0, c.x, c.y, c.z);
    ROTATEPOINTS(c.cx, c.cy, c.distance, 1);
    EXPECT_EQ(PX[0], c.px);
    EXPECT_EQ(PY[0], c.py);
    EXPECT_EQ(PZ[0], c.pz);
  }
}

TEST_F(ProjectTest, QuarterTurnAboutX) {
  ROTATEMATRIX(256, 0, 0);
  load_point(0, 0, 0, 1024);  // rx 0, ry -4, rz 0
  load_point(1, 0, 1024, 0);  // rz 4
  ROTATEPOINTS(79, 49, 18, 2);
  EXPECT_EQ(PX[0], 79);
  EXPECT_EQ(PY[0], 49 - 28);
  EXPECT_EQ(PZ[0], 32768);
  EXPECT_EQ(PZ[1], 31744);
}

// Each key unit is 1/256 model unit of depth, the key halfway to even.
TEST_F(ProjectTest, KeysAreDepthsIn256thsBelow32768) {
  ROTATEMATRIX(0, 0, 0);
  const std::int32_t depths[] = {-32000, -1, 0, 1, 255, 256, 1024, 30000};
  for (int i = 0; i < 8; ++i) load_point(i, 0, 0, depths[i]);
  ROTATEPOINTS(0, 0, 200, 8);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(PZ[i], static_cast<std::uint16_t>(32768 - depths[i])) << depths[i];
}

TEST_F(ProjectTest, CountLeavesLaterEntriesAlone) {
  ROTATEMATRIX(0, 0, 0);
  load_point(0, 1024, 0, 0);
  load_point(1, 1024, 0, 0);
  PX[1] = -7;
  PY[1] = -8;
  PZ[1] = 9;
  ROTATEPOINTS(79, 49, 18, 1);
  EXPECT_EQ(PX[0], 107);
  EXPECT_EQ(PX[1], -7);
  EXPECT_EQ(PY[1], -8);
  EXPECT_EQ(PZ[1], 9);
}

// The projection uses the matrix of the last ROTATEMATRIX call.
TEST_F(ProjectTest, MatrixStaysUntilTheNextCall) {
  ROTATEMATRIX(256, 0, 0);
  load_point(0, 0, 0, 1024);
  ROTATEPOINTS(79, 49, 18, 1);
  const auto first = PY[0];
  ROTATEPOINTS(79, 49, 18, 1);
  EXPECT_EQ(PY[0], first);
  ROTATEMATRIX(0, 0, 0);
  ROTATEPOINTS(79, 49, 18, 1);
  EXPECT_EQ(PY[0], 49);
}

using Mat = std::array<std::array<double, 3>, 3>;

Mat mul(const Mat& a, const Mat& b) {
  Mat m{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) m[r][c] += a[r][k] * b[k][c];
  return m;
}

// The transform a point undergoes: turn about x by a, about y by minus b,
// about z by c, each the standard right-handed matrix, from the table values.
TEST_F(ProjectTest, MatrixIsTheProductOfThreeStandardRotations) {
  const int angles[][3] = {{0, 0, 0},     {256, 0, 0},   {0, 256, 0},  {0, 0, 256},
                           {100, 200, 300}, {1023, 5, 700}, {512, 768, 33}, {17, 901, 460}};
  for (const auto& a : angles) {
    ROTATEMATRIX(a[0], a[1], a[2]);
    const double sa = SN[a[0]] / 512.0, ca = CO[a[0]] / 512.0;
    const double sb = SN[a[1]] / 512.0, cb = CO[a[1]] / 512.0;
    const double sc = SN[a[2]] / 512.0, cc = CO[a[2]] / 512.0;
    const Mat rx = {{{1, 0, 0}, {0, ca, -sa}, {0, sa, ca}}};
    const Mat ry = {{{cb, 0, -sb}, {0, 1, 0}, {sb, 0, cb}}};  // by minus b
    const Mat rz = {{{cc, -sc, 0}, {sc, cc, 0}, {0, 0, 1}}};
    const Mat want = mul(rz, mul(ry, rx));
    const Mat got = {{{X1, -X2, -X3}, {Y1, -Y2, -Y3}, {Z1, Z2, Z3}}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[r][c], want[r][c], 1e-12)
            << "angles " << a[0] << " " << a[1] << " " << a[2] << " entry " << r << c;
  }
}

// A point at the viewer or behind it: no crash, a defined result.
TEST_F(ProjectTest, DepthZeroIsTheCentreOrTheRangeEnd) {
  ROTATEMATRIX(0, 0, 0);
  load_point(0, 0, 0, -18 * 256);     // at the viewer, on the axis
  load_point(1, 256, 0, -18 * 256);   // at the viewer, to the right
  load_point(2, 256, 0, -20 * 256);   // behind: mirrored through the centre
  ROTATEPOINTS(79, 49, 18, 3);
  EXPECT_EQ(PX[0], 79);
  EXPECT_EQ(PY[0], 49);
  EXPECT_EQ(PX[1], INT32_MAX);
  EXPECT_EQ(PX[2], 79 - 64);
}

TEST_F(ProjectTest, CountsOutsideTheArraysAreSafe) {
  ROTATEMATRIX(0, 0, 0);
  PX[0] = 5;
  ROTATEPOINTS(0, 0, 18, 0);
  ROTATEPOINTS(0, 0, 18, -3);
  EXPECT_EQ(PX[0], 5);
  ROTATEPOINTS(0, 0, 18, MAX_POINTS + 100);  // taken as the whole array
  EXPECT_EQ(PX[MAX_POINTS - 1], 0);
  ROTATEMATRIX(4000, 2048, 65535);  // reduced to the tables' two periods
  EXPECT_DOUBLE_EQ(X1, (CO[0] / 512.0) * (CO[2047] / 512.0));
  EXPECT_DOUBLE_EQ(Z2, (CO[0] / 512.0) * (SN[4000 % 2048] / 512.0));
}

}  // namespace
