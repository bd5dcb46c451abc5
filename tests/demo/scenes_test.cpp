// The scene table against a run of the timeline on the fake platform: every
// scene ends on the counter and bound, or the order, its entry names; resets
// the counters, loads the shape and presents with the presenter its entry
// says; and the flat scenes show one colour.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/shapes.h"
#include "demo/scenes.h"
#include "lib3d/lib3d.h"
#include "harness/show.h"
#include "tests/support/fixture.h"
#include "textlib/textlib.h"

namespace {

using newdemo::Counter;
using newdemo::Presenter;
using newdemo::Reset;
using newdemo::SceneEnd;
using newdemo::Shape;

constexpr std::uint64_t S = 1000 * 1000;
constexpr int POINTS = shapes::GLENZ_POINTS;  // the star uses the first 6

// What one scene did, as seen from outside the timeline.
struct Seen {
  int scene = 0;
  int frames = 0;
  std::uint32_t start_ticks = 0, sync_ticks = 0;  // STARTTICKS, SYNCTICKS as it began
  bool start_reset = false, sync_reset = false;   // changed by its first frame
  Shape prepared = Shape::NONE;                    // loaded before its first frame
  Shape drawn = Shape::NONE;                       // in the point arrays at its last frame
  std::vector<int> counter;  // its table counter after each frame's WAITRETRACE
  std::vector<int> asked;    // what SYNCORDER or SYNCROW answered after each frame
  int hires = 0, shades = 0;  // frames that are the conversion of each presenter
  int one_colour = 0;         // frames whose pixels are all one colour
  // The point arrays as the scene began, put back after its first frame when
  // no shape was loaded (they are emptied as it begins, to see a load).
  std::int32_t saved[3][POINTS] = {};
};

int counter_value(Counter c) {
  switch (c) {
    case Counter::COUNTER: return textlib::COUNTER;
    case Counter::COUNTER2: return textlib::COUNTER2;
    case Counter::SYNCCOUNTER: return textlib::SYNCCOUNTER;
    case Counter::NONE: break;
  }
  return -1;
}

// The shape the point arrays hold: the glenz object's 14 points, the star's
// 6 (the rest empty), or none (all empty).
Shape shape_in_arrays() {
  auto holds = [](const std::int32_t* dots, int n) {
    for (int i = 0; i < n; ++i) {
      if (lib3d::MX[i] != dots[3 * i] || lib3d::MY[i] != dots[3 * i + 1] || lib3d::MZ[i] != dots[3 * i + 2])
        return false;
    }
    return true;
  };
  if (holds(shapes::GLENZDOTS, shapes::GLENZ_POINTS)) return Shape::PREPGLENZ;
  if (holds(shapes::STARDOTS, shapes::STAR_POINTS)) return Shape::PREPFADER;
  return Shape::NONE;
}

// Whether the cells are what the conversion makes of SCRBUFF now.
template <typename Convert>
bool converted_by(const platform::CharInfo* cells, Convert convert) {
  static platform::CharInfo mine[platform::SCREEN_CELLS];
  platform::CharInfo* const shown = textlib::CI;
  textlib::CI = mine;
  convert();
  textlib::CI = shown;
  for (int i = 0; i < platform::SCREEN_CELLS; ++i) {
    if (mine[i].ch != cells[i].ch || mine[i].attr != cells[i].attr) return false;
  }
  return true;
}

bool one_colour() {
  for (int i = 1; i < textlib::BUFF_SIZE; ++i)
    if (textlib::SCRBUFF[i] != textlib::SCRBUFF[0]) return false;
  return true;
}

// Steady music: every order 6 s, 64 rows of 93.75 ms.
fake::Position steady(std::uint64_t t) {
  const std::uint64_t order_us = 6 * S;
  return {static_cast<std::int32_t>(t / order_us), static_cast<std::int32_t>((t % order_us) * 64 / order_us)};
}

class SceneTable : public support::Fixture {
 protected:
  void SetUp() override {
    support::Fixture::SetUp();
    harness::ShowRun show;
    show.read_cost_us = 5;
    show.music = [this](std::uint64_t t) { return answer(t); };
    show.on_scene = [this](int n) { begin(n); };
    show.on_frame = [this](const platform::CharInfo* cells, std::uint64_t) { frame(cells); };
    result = harness::run_show(show);
  }

  void begin(int n) {
    seen.emplace_back();
    Seen& s = seen.back();
    s.scene = n;
    s.start_ticks = textlib::STARTTICKS;
    s.sync_ticks = textlib::SYNCTICKS;
    std::memcpy(s.saved[0], lib3d::MX, sizeof s.saved[0]);
    std::memcpy(s.saved[1], lib3d::MY, sizeof s.saved[1]);
    std::memcpy(s.saved[2], lib3d::MZ, sizeof s.saved[2]);
    std::memset(lib3d::MX, 0, sizeof s.saved[0]);
    std::memset(lib3d::MY, 0, sizeof s.saved[1]);
    std::memset(lib3d::MZ, 0, sizeof s.saved[2]);
  }

  void frame(const platform::CharInfo* cells) {
    if (seen.empty()) return;  // the black frame before scene 1
    Seen& s = seen.back();
    if (s.frames++ == 0) {
      s.start_reset = textlib::STARTTICKS != s.start_ticks;
      s.sync_reset = textlib::SYNCTICKS != s.sync_ticks;
      s.prepared = shape_in_arrays();
      if (s.prepared == Shape::NONE) {
        std::memcpy(lib3d::MX, s.saved[0], sizeof s.saved[0]);
        std::memcpy(lib3d::MY, s.saved[1], sizeof s.saved[1]);
        std::memcpy(lib3d::MZ, s.saved[2], sizeof s.saved[2]);
      }
    }
    s.drawn = shape_in_arrays();
    if (s.scene <= newdemo::SCENE_COUNT) s.counter.push_back(counter_value(newdemo::scene(s.scene).counter));
    s.hires += converted_by(cells, textlib::convert_hires);
    s.shades += converted_by(cells, textlib::convert_160);
    s.one_colour += one_colour();
  }

  // The music's answer, noted for the scene that asked (the fake counts the
  // order and row calls before it asks for the position).
  fake::Position answer(std::uint64_t t) {
    const fake::Position p = steady(t);
    const bool order_asked = fake::order_calls() != order_calls;
    order_calls = fake::order_calls();
    if (!seen.empty()) seen.back().asked.push_back(order_asked ? p.order : p.row);
    return p;
  }

  harness::ShowResult result;
  std::vector<Seen> seen;
  std::uint64_t order_calls = 0;
};

TEST_F(SceneTable, EverySceneEndsResetsPreparesAndPresentsAsItsEntrySays) {
  ASSERT_TRUE(result.end == harness::ShowEnd::RETURNED);
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(newdemo::FINAL_SCENE));
  for (int n = 1; n <= newdemo::FINAL_SCENE; ++n) {
    SCOPED_TRACE("scene " + std::to_string(n));
    const newdemo::Scene& entry = newdemo::scene(n);
    const Seen& s = seen[n - 1];
    ASSERT_EQ(s.scene, n);
    ASSERT_GE(s.frames, 1);

    switch (entry.ends) {
      case SceneEnd::TIMED:
        // Tested before each frame: below the bound until the last frame's
        // presentation reached it; the music is never asked.
        for (int k = 0; k + 1 < s.frames; ++k) EXPECT_LT(s.counter[k], entry.bound) << "after frame " << k;
        EXPECT_GE(s.counter.back(), entry.bound);
        EXPECT_TRUE(s.asked.empty());
        break;
      case SceneEnd::SYNC:
      case SceneEnd::ROW:
        // Asked after each frame; only the last answer ends the scene.
        ASSERT_EQ(s.asked.size(), static_cast<std::size_t>(s.frames));
        for (int k = 0; k + 1 < s.frames; ++k) {
          const bool goes_on = entry.ends == SceneEnd::SYNC ? s.asked[k] < entry.bound : s.asked[k] != entry.bound;
          EXPECT_TRUE(goes_on) << "answer " << s.asked[k] << " after frame " << k;
        }
        const bool ends = entry.ends == SceneEnd::SYNC ? s.asked.back() >= entry.bound : s.asked.back() == entry.bound;
        EXPECT_TRUE(ends) << "last answer " << s.asked.back();
        EXPECT_TRUE(entry.counter == Counter::NONE);
        break;
    }

    EXPECT_EQ(s.start_reset, entry.reset == Reset::RESETTICKS) << "STARTTICKS";
    EXPECT_EQ(s.sync_reset, entry.reset != Reset::NONE) << "SYNCTICKS";
    EXPECT_TRUE(s.prepared == entry.prepares) << "shape loaded " << static_cast<int>(s.prepared);
    if (n <= newdemo::SCENE_COUNT) {
      EXPECT_TRUE(s.drawn == newdemo::loaded_shape(n)) << "shape held " << static_cast<int>(s.drawn);
    }

    const bool shades = entry.presenter == Presenter::BLITSCREEN160;
    EXPECT_EQ(s.shades, shades ? s.frames : 0);
    EXPECT_EQ(s.hires, shades ? 0 : s.frames);
    // A flat scene's every frame is one colour; any other has a frame that is not.
    EXPECT_EQ(s.one_colour == s.frames, entry.flat) << s.one_colour << " of " << s.frames << " frames one colour";
  }
}

}  // namespace
