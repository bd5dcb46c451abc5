// scene_play SCENE FRAMES: the first FRAMES frames of scene SCENE (1..22),
// drawn by the show's own routine with the counters stepping as in the show
// (a frame every 24 ms), through the real terminal platform; then the last
// frame stays on the screen (written again every frame period, as the show
// writes) until a key ends it with exit code 0 (3 after 60 s without one).
// The frames are the same in every run, whatever the terminal, so that two
// terminals that were sent them can be compared.
#include <cstdint>
#include <cstdlib>

#include "demo/frames.h"
#include "demo/sines.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/ticks.h"
#include "tests/posix/screen_open.h"
#include "textlib/textlib.h"

namespace {

platform::CharInfo cells[platform::SCREEN_CELLS];

// The counters as the show's frame wait leaves them k frames after a reset.
void set_counters(std::uint32_t k) {
  textlib::COUNTER = static_cast<std::uint16_t>(k & 1023);
  textlib::COUNTER2 = static_cast<std::uint16_t>((2 * k) & 1023);
  textlib::COUNTER3 = static_cast<std::uint16_t>((3 * k) & 1023);
  textlib::COUNTER4 = static_cast<std::uint16_t>((4 * k) & 1023);
  textlib::SYNCCOUNTER = static_cast<std::uint16_t>(k & 1023);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int scene = std::atoi(argv[1]), frames = std::atoi(argv[2]);
  if (scene < 1 || scene > 22 || frames < 1) return 2;
  platform::console_bind();
  ptytest::open_show_screen("Ostrevandine Textmodesystem");
  newdemo::INITSINES();
  newdemo::prepare_scene(scene);
  textlib::CI = cells;
  const std::uint32_t start = platform::tick_ms();
  for (int k = 0; k < frames; ++k) {
    const std::uint32_t due = start + static_cast<std::uint32_t>(k) * 24;
    while (static_cast<std::int32_t>(platform::tick_ms() - due) < 0) platform::sleep_ms(1);
    set_counters(static_cast<std::uint32_t>(k));
    newdemo::draw_scene(scene);
    if (newdemo::scene_uses_shades(scene)) {
      textlib::convert_160();
    } else {
      textlib::convert_hires();
    }
    platform::screen_write(1, cells);
    if (platform::key_poll()) platform::process_exit(0);
  }
  for (int n = 0; n < 60000 / 24; ++n) {
    platform::screen_write(1, cells);
    if (platform::key_poll()) platform::process_exit(0);
    platform::sleep_ms(24);
  }
  platform::process_exit(3);
}
