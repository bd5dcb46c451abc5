// One frame of each scene: A from the counters, then the drawing, in the
// order the scene draws. Arguments are 32-bit signed sums of the counters.
#include "demo/frames.h"

#include "demo/newdemo.h"
#include "demo/sines.h"
#include "effects/effects.h"
#include "textlib/textlib.h"

namespace newdemo {

using namespace textlib;
using namespace effects;

namespace {
// Draws a scene's frame into the shared screen buffer from the current time counters, which the
// caller sets first. Scenes that clear do so before any effect, since a later clear would wipe the
// drawing. The moving scenes end on or next to the fixed positions of the scene that follows, so
// the two must be changed together. Dispatch by scene number goes through a table, after
// prepare_scene has loaded the shape. Counters are widened to signed 32 bits, so differences can
// go below zero.
std::int32_t c(std::uint16_t counter) { return counter; }
}  // namespace

void draw_scene_1() {
  // Counts down: 130 at the reset, 3 at the last counter value, 127.
  A = 130 - c(SYNCCOUNTER);
  CLEARBUFF(0);
  FADER(A, 9);
}

void draw_scene_2() { CLEARBUFF(9); }

void draw_scene_3() {
  PUTLOGO(static_cast<std::uint16_t>(COUNTER3 + COUNTER4),
          static_cast<std::uint16_t>(COUNTER + COUNTER4), 0);
}

void draw_scene_4() {
  PUTLOGO(static_cast<std::uint16_t>(COUNTER2 + COUNTER4),
          static_cast<std::uint16_t>(COUNTER3 + COUNTER4), 16000);
}

void draw_scene_5() {
  A = c(SYNCCOUNTER) + 2;
  CLEARBUFF(5);
  FADER(A, 9);
}

void draw_scene_6() {
  A = c(SYNCCOUNTER);
  CLEARBUFF(5);
  // At the last counter value, 59, the moving arguments are 100 and 60, where scene 7 holds them.
  PUTBOX(159 - A, 0, A, 100, 1);
  PUTBOX(60, 119 - A, 80, 40, 2);
}

void draw_scene_7() {
  CLEARBUFF(5);
  PUTBOX(100, 0, 60, 100, 1);
  PUTBOX(60, 60, 80, 40, 2);
  LEMONDOTS(COUNTER4, COUNTER2);
}

void draw_scene_8() {
  A = c(SYNCCOUNTER);
  CLEARBUFF(5);
  PUTBOX(A + 100, 0, 60, 100, 1);
  PUTBOX(60, A + 60, 80, 40, 2);
}

void draw_scene_9() {
  A = c(SYNCCOUNTER) + 2;
  CLEARBUFF(0);
  FADER(A, 5);
}

void draw_scene_10() {
  PUTGREETS(COUNTER2, static_cast<std::uint16_t>(SN2[COUNTER4 + COUNTER] / 2));
}

void draw_scene_11() { CLEARBUFF(0); }

void draw_scene_12() {
  A = 130 - c(SYNCCOUNTER);
  CLEARBUFF(0);
  FADER(A, 1);
}

void draw_scene_13() { CLEARBUFF(1); }

void draw_scene_14() {
  A = c(SYNCCOUNTER);
  CLEARBUFF(1);
  // 229 - 124 = 105 on the last step, the value scenes 15 to 17 keep.
  ROTATEGLENZ(COUNTER4, COUNTER3, COUNTER2, 229 - A, 49, 18);
}

void draw_scene_15() {
  CLEARBUFF(1);
  ROTATEGLENZ(COUNTER4, COUNTER3, COUNTER2, 105, 49, 18);
}

void draw_scene_16() {
  // Starts at -64 and reaches 39 at counter 103, the fixed value of scene 17; scene 18 goes on
  // from there.
  A = c(SYNCCOUNTER) - 64;
  CLEARBUFF(1);
  PUTWAVE(A, 5);
  ROTATEGLENZ(COUNTER4, COUNTER3, COUNTER2, 105, 49, 18);
}

void draw_scene_17() {
  CLEARBUFF(1);
  PUTWAVE(39, 5);
  ROTATEGLENZ(COUNTER4, COUNTER3, COUNTER2, 105, 49, 18);
}

void draw_scene_18() {
  A = c(SYNCCOUNTER);
  CLEARBUFF(1);
  PUTWAVE(A + 39, 5);
  ROTATEGLENZ(COUNTER4, COUNTER3, COUNTER2, 105 - A, 49, 18);
}

void draw_scene_19() {
  A = c(SYNCCOUNTER);
  CLEARBUFF(5);
  PUTBOX(24, 112 - A, 120, 84, 0);
  // A stays below 100 here, so both differences are positive and the casts lose nothing. They end
  // at 9 and 92, one step from scene 20's 8 and 91.
  DRAWPLASMA(COUNTER4, COUNTER3, COUNTER, 10, static_cast<std::uint16_t>(108 - A), 69,
             static_cast<std::uint16_t>(191 - A));
}

void draw_scene_20() {
  CLEARBUFF(5);
  PUTBOX(24, 12, 120, 84, 0);
  DRAWPLASMA(COUNTER4, COUNTER3, COUNTER, 10, 8, 69, 91);
}

void draw_scene_21() {
  A = c(SYNCCOUNTER);
  CLEARBUFF(5);
  PUTBOX(24, A + 12, 120, 84, 0);
  DRAWPLASMA(COUNTER4, COUNTER3, COUNTER, 10, static_cast<std::uint16_t>(A + 8), 69,
             static_cast<std::uint16_t>(A + 91));
}

void draw_scene_22() {
  // Uses COUNTER because the scene table ends this scene on COUNTER, not SYNCCOUNTER.
  A = c(COUNTER) + 2;
  CLEARBUFF(0);
  FADER(A, 5);
}

namespace {
void (*const SCENE_FRAMES[SCENE_COUNT])() = {
    draw_scene_1,  draw_scene_2,  draw_scene_3,  draw_scene_4,  draw_scene_5,  draw_scene_6,
    draw_scene_7,  draw_scene_8,  draw_scene_9,  draw_scene_10, draw_scene_11, draw_scene_12,
    draw_scene_13, draw_scene_14, draw_scene_15, draw_scene_16, draw_scene_17, draw_scene_18,
    draw_scene_19, draw_scene_20, draw_scene_21, draw_scene_22,
};
}  // namespace

// Loads what the scene finds in place, even if an earlier scene prepared it: scene 15 prepares
// nothing itself but gets PREPGLENZ from scene 14. Numbers outside 1 to 22 are ignored.
void prepare_scene(int n) {
  if (n < 1 || n > SCENE_COUNT) return;
  const Shape shape = loaded_shape(n);
  if (shape == Shape::PREPFADER) PREPFADER();
  if (shape == Shape::PREPGLENZ) PREPGLENZ();
}

void draw_scene(int n) {
  if (n >= 1 && n <= SCENE_COUNT) SCENE_FRAMES[n - 1]();
}

bool scene_uses_shades(int n) {
  // The range test comes first, so scene(n) is not indexed outside the table. Of the 22 scenes
  // only scene 10 gives true.
  return n >= 1 && n <= SCENE_COUNT && scene(n).presenter == Presenter::BLITSCREEN160;
}

}  // namespace newdemo
