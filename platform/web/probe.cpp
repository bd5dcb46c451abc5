// platform/web/probe: what the page records of the show for its own figures
// and for the browser tests: the scene each frame belongs to and the time
// counters it was drawn with. Linked into the web program beside the show;
// it only reads the show's state.
#include <emscripten.h>

#include <cstdint>

#include "demo/newdemo.h"
#include "textlib/textlib.h"

namespace {

// clang-format off
EM_JS(void, js_scene, (int scene), { if (Module.page.scene) Module.page.scene(scene); });
// clang-format on

void tell_scene(int scene) { js_scene(scene); }

std::uint16_t g_counters[5];

const bool g_hooked = [] {
  newdemo::scene_hook = &tell_scene;
  return true;
}();

}  // namespace

// The five time counters now (COUNTER, COUNTER2, COUNTER3, COUNTER4,
// SYNCCOUNTER); the page asks as each frame goes on the canvas.
extern "C" EMSCRIPTEN_KEEPALIVE const std::uint16_t* quorvanel_probe_counters() {
  (void)g_hooked;
  g_counters[0] = textlib::COUNTER;
  g_counters[1] = textlib::COUNTER2;
  g_counters[2] = textlib::COUNTER3;
  g_counters[3] = textlib::COUNTER4;
  g_counters[4] = textlib::SYNCCOUNTER;
  return g_counters;
}
