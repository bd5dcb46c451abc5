// The scenes of the show as data: how each of the 22 scenes (and the final
// scene, 23) ends, what it resets and prepares before its first test, and
// how it presents. timeline.cpp reads its bounds and awaited orders from
// here; the capture program, the benchmarks, the timing tool and the tests
// take every other scene fact from here too, and a test runs the timeline
// against this table.
//
// Sizes: SCENES has FINAL_SCENE = 23 entries, scene n at SCENES[n - 1].
#pragma once

#include <cstdint>

namespace newdemo {

constexpr int SCENE_COUNT = 22;
// The black frames after the last scene, until the music is at row 0.
constexpr int FINAL_SCENE = SCENE_COUNT + 1;

// The first sync point, before scene 1: the order at least 1, then the row
// at least 16.
constexpr std::int32_t FIRST_SYNC_ORDER = 1;
constexpr std::int32_t FIRST_SYNC_ROW = 16;

// TIMED: runs while its counter is below the bound, tested before each
// frame. SYNC: runs until SYNCORDER, asked after each frame, is at least the
// bound. ROW: runs until SYNCROW, asked after each frame, is the bound (the
// final scene).
enum class SceneEnd : std::uint8_t { TIMED, SYNC, ROW };
// The time counter a timed scene tests.
enum class Counter : std::uint8_t { NONE, COUNTER, COUNTER2, SYNCCOUNTER };
// The counters restarted before the scene's first test (then one WAITRETRACE).
enum class Reset : std::uint8_t { NONE, RESETTICKS, RESETSYNC };
// The shape loaded into lib3d's point arrays before the reset.
enum class Shape : std::uint8_t { NONE, PREPFADER, PREPGLENZ };
// The presenter of every frame of the scene.
enum class Presenter : std::uint8_t { BLITSCREENHIRES, BLITSCREEN160 };

struct Scene {
  SceneEnd ends;
  Counter counter;     // TIMED only; NONE otherwise
  std::int32_t bound;  // TIMED: the counter's bound; SYNC: the order; ROW: the row
  Reset reset;
  Shape prepares;
  Presenter presenter;
  bool flat;  // every frame is one colour, CLEARBUFF alone
};

constexpr Scene SCENES[FINAL_SCENE] = {
    // ends            counter               bound  reset               prepares          presenter                    flat
    {SceneEnd::TIMED, Counter::SYNCCOUNTER, 128, Reset::RESETTICKS, Shape::PREPFADER, Presenter::BLITSCREENHIRES, false},  // 1
    {SceneEnd::SYNC, Counter::NONE, 2, Reset::NONE, Shape::NONE, Presenter::BLITSCREENHIRES, true},                        // 2
    {SceneEnd::SYNC, Counter::NONE, 4, Reset::NONE, Shape::NONE, Presenter::BLITSCREENHIRES, false},                       // 3
    {SceneEnd::SYNC, Counter::NONE, 6, Reset::NONE, Shape::NONE, Presenter::BLITSCREENHIRES, false},                       // 4
    {SceneEnd::TIMED, Counter::SYNCCOUNTER, 64, Reset::RESETTICKS, Shape::PREPFADER, Presenter::BLITSCREENHIRES, false},   // 5
    {SceneEnd::TIMED, Counter::SYNCCOUNTER, 60, Reset::RESETTICKS, Shape::NONE, Presenter::BLITSCREENHIRES, false},        // 6
    {SceneEnd::SYNC, Counter::NONE, 10, Reset::NONE, Shape::NONE, Presenter::BLITSCREENHIRES, false},                      // 7
    {SceneEnd::TIMED, Counter::SYNCCOUNTER, 60, Reset::RESETTICKS, Shape::NONE, Presenter::BLITSCREENHIRES, false},        // 8
    {SceneEnd::TIMED, Counter::SYNCCOUNTER, 64, Reset::RESETTICKS, Shape::PREPFADER, Presenter::BLITSCREENHIRES, false},   // 9
    {SceneEnd::TIMED, Counter::COUNTER2, 900, Reset::RESETTICKS, Shape::NONE, Presenter::BLITSCREEN160, false},            // 10
    {SceneEnd::SYNC, Counter::NONE, 13, Reset::NONE, Shape::NONE, Presenter::BLITSCREENHIRES, true},                       // 11
    {SceneEnd::TIMED, Counter::SYNCCOUNTER, 128, Reset::RESETTICKS, Shape::PREPFADER, Presenter::BLITSCREENHIRES, false},  // 12
    {SceneEnd::SYNC, Counter::NONE, 14, Reset::NONE, Shape::NONE, Presenter::BLITSCREENHIRES, true},                       // 13
    {SceneEnd::TIMED, Counter::SYNCCOUNTER, 125, Reset::RESETTICKS, Shape::PREPGLENZ, Presenter::BLITSCREENHIRES, false},  // 14
    {SceneEnd::SYNC, Counter::NONE, 16, Reset::NONE, Shape::NONE, Presenter::BLITSCREENHIRES, false},                      // 15
    {SceneEnd::TIMED, Counter::SYNCCOUNTER, 104, Reset::RESETSYNC, Shape::NONE, Presenter::BLITSCREENHIRES, false},        // 16
    {SceneEnd::SYNC, Counter::NONE, 18, Reset::NONE, Shape::NONE, Presenter::BLITSCREENHIRES, false},                      // 17
    {SceneEnd::TIMED, Counter::SYNCCOUNTER, 160, Reset::RESETSYNC, Shape::NONE, Presenter::BLITSCREENHIRES, false},        // 18
    {SceneEnd::TIMED, Counter::SYNCCOUNTER, 100, Reset::RESETTICKS, Shape::NONE, Presenter::BLITSCREENHIRES, false},       // 19
    {SceneEnd::SYNC, Counter::NONE, 22, Reset::NONE, Shape::NONE, Presenter::BLITSCREENHIRES, false},                      // 20
    {SceneEnd::TIMED, Counter::SYNCCOUNTER, 101, Reset::RESETSYNC, Shape::NONE, Presenter::BLITSCREENHIRES, false},        // 21
    {SceneEnd::TIMED, Counter::COUNTER, 64, Reset::RESETTICKS, Shape::PREPFADER, Presenter::BLITSCREENHIRES, false},       // 22
    {SceneEnd::ROW, Counter::NONE, 0, Reset::NONE, Shape::NONE, Presenter::BLITSCREENHIRES, true},                         // 23
};

// Scene n, 1..FINAL_SCENE.
constexpr const Scene& scene(int n) { return SCENES[n - 1]; }

// The order a sync scene waits for; 0 for every other scene.
constexpr std::int32_t awaited_order(int n) {
  return scene(n).ends == SceneEnd::SYNC ? scene(n).bound : 0;
}

// The highest order any scene waits for: a module needs one order more for
// the whole show to run.
constexpr std::int32_t last_awaited_order() {
  std::int32_t last = 0;
  for (int n = 1; n <= SCENE_COUNT; ++n) {
    if (awaited_order(n) > last) last = awaited_order(n);
  }
  return last;
}

// Milliseconds of one step of a counter: COUNTER and SYNCCOUNTER count 24 ms
// steps, COUNTER2 12 ms steps.
constexpr int counter_step_ms(Counter c) { return c == Counter::COUNTER2 ? 12 : 24; }

// How long a timed scene lasts on the frame clock: its bound in steps of its
// counter (the frame that sees the bound not counted); 0 for other scenes.
constexpr int timed_ms(int n) {
  return scene(n).ends == SceneEnd::TIMED ? scene(n).bound * counter_step_ms(scene(n).counter) : 0;
}

// The shape in lib3d's point arrays while scene n runs: the one the latest
// PREPFADER or PREPGLENZ at or before it loaded; NONE before the first.
constexpr Shape loaded_shape(int n) {
  Shape shape = Shape::NONE;
  for (int k = 1; k <= n; ++k) {
    if (scene(k).prepares != Shape::NONE) shape = scene(k).prepares;
  }
  return shape;
}

}  // namespace newdemo
