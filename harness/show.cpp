// The whole program on the fake platform: one reset of every module's state,
// then the main body with the caller's music, frame and scene callbacks.
#include "harness/show.h"

#include "demo/newdemo.h"
#include "demo/sines.h"
#include "lib3d/lib3d.h"
#include "musalib/musalib.h"
#include "textlib/textlib.h"

namespace harness {

namespace {

// Thrown from the frame and music callbacks once the show has run past its
// time limit; caught by run_show.
struct PastTimeLimit {};

const ShowRun* active = nullptr;
bool started = false;         // the first frame came
std::uint64_t first_frame_us = 0;

void check_time_limit(std::uint64_t now) {
  if (started && active->time_limit_us > 0 && now - first_frame_us > active->time_limit_us) {
    throw PastTimeLimit{};
  }
}

void scene_begins(int scene) {
  if (active->on_scene) active->on_scene(scene);
}

}  // namespace

// Each module resets what it holds (its "for tests and tools" block); the
// music module first, which releases the fake sound library before the fake
// platform is reset.
void reset_program() {
  musalib::reset_module_state();
  fake::reset();
  textlib::reset_module_state();
  lib3d::reset_module_state();
  newdemo::reset_sines();
  newdemo::reset_module_state();
}

ShowResult run_show(const ShowRun& run) {
  reset_program();
  fake::set_event_log(false);
  fake::set_read_cost_us(run.read_cost_us);
  fake::set_answer_ahead(run.answer_ahead);
  active = &run;
  started = false;
  first_frame_us = 0;
  fake::on_frame([](const platform::CharInfo* cells, std::uint64_t now) {
    if (!started) {
      started = true;
      first_frame_us = now;
    }
    check_time_limit(now);
    if (active->on_frame) active->on_frame(cells, now);
  });
  fake::set_music_function([](std::uint64_t since_play_us) {
    check_time_limit(fake::time_us());
    return active->music ? active->music(since_play_us) : fake::Position{0, 0};
  });
  newdemo::scene_hook = scene_begins;

  // The callbacks refer to the caller's run: they go on every way out,
  // also when a callback throws something of its own.
  struct DropCallbacks {
    ~DropCallbacks() {
      musalib::release_sound_library();
      newdemo::scene_hook = nullptr;
      fake::on_frame(nullptr);
      fake::set_music_function(nullptr);
      active = nullptr;
    }
  } drop_callbacks;

  ShowResult result;
  platform::console_bind();
  musalib::bind_sound_library();
  try {
    result.exit_code = newdemo::main_body();
  } catch (const fake::ProcessExit& e) {
    result.end = ShowEnd::QUIT;
    result.exit_code = e.code;
  } catch (const PastTimeLimit&) {
    result.end = ShowEnd::TIME_LIMIT;
  }
  return result;
}

}  // namespace harness
