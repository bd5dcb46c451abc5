// Winding test and depth sort: the examples, then the sort against a stable
// comparison sort of random keys.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "lib3d/lib3d.h"
#include "tests/support/fixture.h"

namespace {

using namespace lib3d;

class FacesTest : public support::Fixture {};

struct WindingCase {
  const char* what;
  std::int32_t ax, ay, bx, by, cx, cy;
  bool counter_clockwise;
};

TEST_F(FacesTest, CheckfaceWinding) {
  const WindingCase cases[] = {
      {"down, then up and right", 0, 0, 0, 10, 10, 0, true},
      {"right, then down and left", 0, 0, 10, 0, 0, 10, false},
      {"on one line", 0, 0, 5, 5, 10, 10, true},
      {"all corners equal", 3, 3, 3, 3, 3, 3, true},
      {"rotated start, same turn", 0, 10, 10, 0, 0, 0, true},
      {"far off the screen, clockwise", -100000, -100000, 100000, -100000, 0, 100000, false},
      {"far off the screen, counter-clockwise", -100000, -100000, 0, 100000, 100000, -100000, true},
      // Products beyond 32 bits still give the true sign.
      {"huge clockwise", INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MIN / 2, 0,
       INT32_MAX / 2, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CHECKFACE(c.ax, c.ay, c.bx, c.by, c.cx, c.cy), c.counter_clockwise) << c.what;
}

std::vector<std::uint16_t> sorted_list(int count) {
  return std::vector<std::uint16_t>(SFACES, SFACES + count);
}

TEST_F(FacesTest, SortExampleOrdersByKey) {
  SFACES[0] = 0;
  SFACES[1] = 3;
  SFACES[2] = 6;
  FACEZ[0] = 258;
  FACEZ[3] = 513;
  FACEZ[6] = 257;
  SORTFACES(3);
  EXPECT_EQ(sorted_list(3), (std::vector<std::uint16_t>{6, 0, 3}));
}

struct SortCase {
  const char* what;
  std::vector<std::uint16_t> keys;   // key of list entry i, the entry being face offset 3 i
  std::vector<std::uint16_t> order;  // expected face offsets after the sort
};

TEST_F(FacesTest, SortCases) {
  const SortCase cases[] = {
      {"equal keys keep their order", {500, 500, 500, 500}, {0, 3, 6, 9}},
      {"one entry", {7}, {0}},
      {"farther (smaller) key first", {32768, 32768 - 1536}, {3, 0}},
      {"unsigned: 0 before 65535", {65535, 0}, {3, 0}},
      {"high byte decides over low byte", {0x01FF, 0x0200, 0x00FF}, {6, 0, 3}},
      {"ties among others", {9, 4, 9, 4, 1}, {12, 3, 9, 0, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      SFACES[i] = static_cast<std::uint16_t>(3 * i);
      FACEZ[3 * i] = c.keys[i];
    }
    SORTFACES(static_cast<std::uint16_t>(c.keys.size()));
    EXPECT_EQ(sorted_list(static_cast<int>(c.keys.size())), c.order);
  }
}

// Random lists, in random order, with few distinct keys (many ties), or spread
// keys, or keys that share the high byte, at the sizes the callers and the
// arrays allow.
TEST_F(FacesTest, SortMatchesStableSort) {
  std::mt19937 rng(12345);
  const int counts[] = {1, 2, 12, 255, 256, 1000, MAX_POINTS};
  const std::uint32_t key_ranges[] = {4, 300, 65536};
  for (int count : counts) {
    for (std::uint32_t range : key_ranges) {
      // A permutation of distinct offsets, so ties show their order.
      std::vector<std::uint16_t> list(count);
      for (int i = 0; i < count; ++i) list[i] = static_cast<std::uint16_t>(i);
      std::shuffle(list.begin(), list.end(), rng);
      std::uniform_int_distribution<std::uint32_t> key(0, range - 1);
      for (int i = 0; i < count; ++i) {
        SFACES[i] = list[i];
        FACEZ[list[i]] = static_cast<std::uint16_t>(range == 300 ? 0x4400 + key(rng) : key(rng));
      }
      std::stable_sort(list.begin(), list.end(),
                       [](std::uint16_t a, std::uint16_t b) { return FACEZ[a] < FACEZ[b]; });
      SORTFACES(static_cast<std::uint16_t>(count));
      EXPECT_EQ(sorted_list(count), list) << "count " << count << " key range " << range;
    }
  }
}

TEST_F(FacesTest, SortLeavesTheRestAlone) {
  for (int i = 0; i < 6; ++i) SFACES[i] = static_cast<std::uint16_t>(5 - i);
  for (int i = 0; i < 6; ++i) FACEZ[i] = static_cast<std::uint16_t>(100 - i);
  const std::vector<std::uint16_t> keys(FACEZ, FACEZ + 6);
  SORTFACES(3);  // sorts 5, 4, 3 by keys 95, 96, 97: unchanged
  EXPECT_EQ(sorted_list(6), (std::vector<std::uint16_t>{5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(std::vector<std::uint16_t>(FACEZ, FACEZ + 6), keys);
}

TEST_F(FacesTest, SortCountsOutsideTheArraysAreSafe) {
  SFACES[0] = 1;
  SORTFACES(0);
  EXPECT_EQ(SFACES[0], 1);
  SORTFACES(65535);  // taken as the whole array
  for (int i = 1; i < MAX_POINTS; ++i) ASSERT_LE(FACEZ[SFACES[i - 1]], FACEZ[SFACES[i]]);
}

}  // namespace
