// One frame of a scene, as the timeline draws and converts it.
#include "tools/capture/frame.h"

#include "demo/frames.h"
#include "demo/sines.h"
#include "textlib/textlib.h"

namespace capture {

void capture_frame(int scene, const Counters& counters, platform::CharInfo* cells) {
  textlib::CI = cells;
  textlib::COUNTER = counters.counter;
  textlib::COUNTER2 = counters.counter2;
  textlib::COUNTER3 = counters.counter3;
  textlib::COUNTER4 = counters.counter4;
  textlib::SYNCCOUNTER = counters.sync;
  newdemo::INITSINES();
  newdemo::prepare_scene(scene);
  newdemo::draw_scene(scene);
  if (newdemo::scene_uses_shades(scene)) {
    textlib::convert_160();
  } else {
    textlib::convert_hires();
  }
}

}  // namespace capture
