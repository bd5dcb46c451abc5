// Start-up, the frame step, the quit and the final scene.
#include "demo/newdemo.h"
#include "demo/scenes.h"
#include "demo/sines.h"
#include "musalib/musalib.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/ticks.h"
#include "textlib/textlib.h"

namespace newdemo {

std::int32_t A;
void (*scene_hook)(int scene) = nullptr;

void reset_module_state() {
  A = 0;
  scene_hook = nullptr;
}

namespace {

constexpr const char* INTRO[] = {
    "Ostrevandine", "Quorvanel", "", "Code & Graphics: Dravimore", "Music: Tuvo / Kalpe", "",
    "Please Wait...",
};

// Between the polls of a wait: a sleep to the next millisecond, so a change
// of the music's position is seen within a millisecond without keeping the
// processor busy.
void pause_between_polls() { platform::wait_until_ms(platform::tick_ms() + 1); }

// The two waits of the first sync point: no frame is drawn.
void wait_first_sync() {
  do {
    if (platform::key_poll()) quit();
    pause_between_polls();
  } while (musalib::SYNCORDER() < FIRST_SYNC_ORDER);
  do {
    if (platform::key_poll()) quit();
    pause_between_polls();
  } while (musalib::SYNCROW() < FIRST_SYNC_ROW);
}

}  // namespace

void quit() {
  musalib::ENDMUSIC();
  musalib::release_sound_library();
  platform::process_exit(0);
}

void frame_step() {
  textlib::BLITSCREENHIRES();
  if (platform::key_poll()) quit();
}

// A failed music start ends the program here, after the key, with exit code
// 1: without a module the first sync point would never come.
bool startup() {
  platform::console_clear();
  for (const char* line : INTRO) platform::console_write_line(line);
  musalib::INITMUSIC(MODULE_NAME);
  if (musalib::MDL == nullptr) return false;
  INITSINES();
  for (textlib::I = 0; textlib::I <= 128; ++textlib::I) textlib::WAITRETRACE();
  textlib::INITSCREEN();
  textlib::CLEARBUFF(0);
  textlib::BLITSCREENHIRES();
  musalib::STARTMUSIC();
  wait_first_sync();
  return true;
}

void final_scene() {
  if (scene_hook) scene_hook(FINAL_SCENE);
  do {
    textlib::CLEARBUFF(0);
    frame_step();
  } while (musalib::SYNCROW() != scene(FINAL_SCENE).bound);
}

int main_body() {
  if (!startup()) return 1;
  timeline();
  final_scene();
  musalib::ENDMUSIC();
  return 0;
}

}  // namespace newdemo
