// newdemo: the main program. Start-up, the timeline of 22 scenes, the final
// scene and the quit, each a straight sequence of steps and loops.
#pragma once

#include <cstdint>

namespace newdemo {

// Scratch value of the scenes, computed from a time counter each frame.
extern std::int32_t A;

constexpr const char* MODULE_NAME = "quorvanel.mod";

// The whole program after the platform is bound: start-up, timeline, final
// scene. Returns the exit code (0, or 1 after a failed music start); a key
// quits through platform::process_exit(0) instead.
int main_body();

// Start-up up to the end of the first sync wait (the intro, the music, the
// sines, the warm-up, the screen, the black frame, the sync waits). Returns
// false when the music did not start and the program must end.
bool startup();
// The 22 scenes in order.
void timeline();
// Black frames until the music is at row 0.
void final_scene();

// ENDMUSIC and the end of the process with exit code 0.
[[noreturn]] void quit();
// Presents with BLITSCREENHIRES, then polls the keys and quits on a key.
void frame_step();

}  // namespace newdemo

namespace newdemo {

// Called with the scene's number as each scene begins (1..22, and 23 for the
// final scene); the capture program and the tests watch the show this way.
// Empty in the program.
extern void (*scene_hook)(int scene);

// ---- for tests and tools ----------------------------------------------------
// Every variable of this header as at program start: A 0, no scene hook. A
// variable added here is added to it too (startup.cpp).
void reset_module_state();

}  // namespace newdemo
