// The 22 scenes in order, each a loop of its own. Timed scenes test their
// counter before each frame; sync scenes ask the order after each frame.
#include "demo/frames.h"
#include "demo/newdemo.h"
#include "effects/effects.h"
#include "musalib/musalib.h"
#include "platform/console.h"
#include "textlib/textlib.h"

namespace newdemo {

using namespace textlib;

namespace {

void begin(int scene) {
  if (scene_hook) scene_hook(scene);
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
  while (SYNCCOUNTER < 128) {
    draw_scene_1();
    frame_step();
  }

  begin(2);
  do {
    draw_scene_2();
    frame_step();
  } while (musalib::SYNCORDER() < 2);

  begin(3);
  do {
    draw_scene_3();
    frame_step();
  } while (musalib::SYNCORDER() < 4);

  begin(4);
  do {
    draw_scene_4();
    frame_step();
  } while (musalib::SYNCORDER() < 6);

  begin(5);
  effects::PREPFADER();
  RESETTICKS();
  WAITRETRACE();
  while (SYNCCOUNTER < 64) {
    draw_scene_5();
    frame_step();
  }

  begin(6);
  RESETTICKS();
  WAITRETRACE();
  while (SYNCCOUNTER < 60) {
    draw_scene_6();
    frame_step();
  }

  begin(7);
  do {
    draw_scene_7();
    frame_step();
  } while (musalib::SYNCORDER() < 10);

  begin(8);
  RESETTICKS();
  WAITRETRACE();
  while (SYNCCOUNTER < 60) {
    draw_scene_8();
    frame_step();
  }

  begin(9);
  effects::PREPFADER();
  RESETTICKS();
  WAITRETRACE();
  while (SYNCCOUNTER < 64) {
    draw_scene_9();
    frame_step();
  }

  begin(10);
  RESETTICKS();
  WAITRETRACE();
  while (COUNTER2 < 900) {
    draw_scene_10();
    frame_step_shades();
  }

  begin(11);
  do {
    draw_scene_11();
    frame_step();
  } while (musalib::SYNCORDER() < 13);

  begin(12);
  effects::PREPFADER();
  RESETTICKS();
  WAITRETRACE();
  while (SYNCCOUNTER < 128) {
    draw_scene_12();
    frame_step();
  }

  begin(13);
  do {
    draw_scene_13();
    frame_step();
  } while (musalib::SYNCORDER() < 14);

  begin(14);
  effects::PREPGLENZ();
  RESETTICKS();
  WAITRETRACE();
  while (SYNCCOUNTER < 125) {
    draw_scene_14();
    frame_step();
  }

  begin(15);
  do {
    draw_scene_15();
    frame_step();
  } while (musalib::SYNCORDER() < 16);

  begin(16);
  RESETSYNC();
  WAITRETRACE();
  while (SYNCCOUNTER < 104) {
    draw_scene_16();
    frame_step();
  }

  begin(17);
  do {
    draw_scene_17();
    frame_step();
  } while (musalib::SYNCORDER() < 18);

  begin(18);
  RESETSYNC();
  WAITRETRACE();
  while (SYNCCOUNTER < 160) {
    draw_scene_18();
    frame_step();
  }

  begin(19);
  RESETTICKS();
  WAITRETRACE();
  while (SYNCCOUNTER < 100) {
    draw_scene_19();
    frame_step();
  }

  begin(20);
  do {
    draw_scene_20();
    frame_step();
  } while (musalib::SYNCORDER() < 22);

  begin(21);
  RESETSYNC();
  WAITRETRACE();
  while (SYNCCOUNTER < 101) {
    draw_scene_21();
    frame_step();
  }

  begin(22);
  effects::PREPFADER();
  RESETTICKS();
  WAITRETRACE();
  while (COUNTER < 64) {
    draw_scene_22();
    frame_step();
  }
}

}  // namespace newdemo
