// The 22 scenes in order, each a loop of its own. Timed scenes test their
// counter before each frame; sync scenes ask the order after each frame. The
// bounds and the awaited orders are the scene table's (scenes.h); the
// counter, the reset, the shape and the presenter written in each loop are
// checked against the same table by the tests.
//
// The order of the calls here is part of the sound library's answers: it
// answers a position call for the moment the show's reaction reaches the
// screen, and counts on a sync scene asking the order once a frame, after
// the frame step, and on a scene that begins with a counter reset waiting
// for the frame clock first (platform/presentation.h). A loop that asks at
// another point of the frame, or twice, moves the scene changes against the
// music.
#include "demo/frames.h"
#include "demo/newdemo.h"
#include "demo/scenes.h"
#include "effects/effects.h"
#include "musalib/musalib.h"
#include "platform/console.h"
#include "textlib/textlib.h"

namespace newdemo {

using namespace textlib;

namespace {

void begin(int n) {
  if (scene_hook) scene_hook(n);
}

// The shade presenter's frame step, for the greetings.
void frame_step_shades() {
  BLITSCREEN160();
  if (platform::key_poll()) quit();
}

}  // namespace

void timeline() {
  begin(1);
  effects::PREPFADER();
  RESETTICKS();
  WAITRETRACE();
  while (SYNCCOUNTER < scene(1).bound) {
    draw_scene_1();
    frame_step();
  }

  begin(2);
  do {
    draw_scene_2();
    frame_step();
  } while (musalib::SYNCORDER() < scene(2).bound);

  begin(3);
  do {
    draw_scene_3();
    frame_step();
  } while (musalib::SYNCORDER() < scene(3).bound);

  begin(4);
  do {
    draw_scene_4();
    frame_step();
  } while (musalib::SYNCORDER() < scene(4).bound);

  begin(5);
  effects::PREPFADER();
  RESETTICKS();
  WAITRETRACE();
  while (SYNCCOUNTER < scene(5).bound) {
    draw_scene_5();
    frame_step();
  }

  begin(6);
  RESETTICKS();
  WAITRETRACE();
  while (SYNCCOUNTER < scene(6).bound) {
    draw_scene_6();
    frame_step();
  }

  begin(7);
  do {
    draw_scene_7();
    frame_step();
  } while (musalib::SYNCORDER() < scene(7).bound);

  begin(8);
  RESETTICKS();
  WAITRETRACE();
  while (SYNCCOUNTER < scene(8).bound) {
    draw_scene_8();
    frame_step();
  }

  begin(9);
  effects::PREPFADER();
  RESETTICKS();
  WAITRETRACE();
  while (SYNCCOUNTER < scene(9).bound) {
    draw_scene_9();
    frame_step();
  }

  begin(10);
  RESETTICKS();
  WAITRETRACE();
  while (COUNTER2 < scene(10).bound) {
    draw_scene_10();
    frame_step_shades();
  }

  begin(11);
  do {
    draw_scene_11();
    frame_step();
  } while (musalib::SYNCORDER() < scene(11).bound);

  begin(12);
  effects::PREPFADER();
  RESETTICKS();
  WAITRETRACE();
  while (SYNCCOUNTER < scene(12).bound) {
    draw_scene_12();
    frame_step();
  }

  begin(13);
  do {
    draw_scene_13();
    frame_step();
  } while (musalib::SYNCORDER() < scene(13).bound);

  begin(14);
  effects::PREPGLENZ();
  RESETTICKS();
  WAITRETRACE();
  while (SYNCCOUNTER < scene(14).bound) {
    draw_scene_14();
    frame_step();
  }

  begin(15);
  do {
    draw_scene_15();
    frame_step();
  } while (musalib::SYNCORDER() < scene(15).bound);

  begin(16);
  RESETSYNC();
  WAITRETRACE();
  while (SYNCCOUNTER < scene(16).bound) {
    draw_scene_16();
    frame_step();
  }

  begin(17);
  do {
    draw_scene_17();
    frame_step();
  } while (musalib::SYNCORDER() < scene(17).bound);

  begin(18);
  RESETSYNC();
  WAITRETRACE();
  while (SYNCCOUNTER < scene(18).bound) {
    draw_scene_18();
    frame_step();
  }

  begin(19);
  RESETTICKS();
  WAITRETRACE();
  while (SYNCCOUNTER < scene(19).bound) {
    draw_scene_19();
    frame_step();
  }

  begin(20);
  do {
    draw_scene_20();
    frame_step();
  } while (musalib::SYNCORDER() < scene(20).bound);

  begin(21);
  RESETSYNC();
  WAITRETRACE();
  while (SYNCCOUNTER < scene(21).bound) {
    draw_scene_21();
    frame_step();
  }

  begin(22);
  effects::PREPFADER();
  RESETTICKS();
  WAITRETRACE();
  while (COUNTER < scene(22).bound) {
    draw_scene_22();
    frame_step();
  }
}

}  // namespace newdemo
