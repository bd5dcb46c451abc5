// The drawing of one frame of each scene, as the timeline's loops call it:
// A from the counters, the clear, the effects. No waiting and no presenting.
#pragma once

#include "demo/scenes.h"

namespace newdemo {

void draw_scene_1();
void draw_scene_2();
void draw_scene_3();
void draw_scene_4();
void draw_scene_5();
void draw_scene_6();
void draw_scene_7();
void draw_scene_8();
void draw_scene_9();
void draw_scene_10();
void draw_scene_11();
void draw_scene_12();
void draw_scene_13();
void draw_scene_14();
void draw_scene_15();
void draw_scene_16();
void draw_scene_17();
void draw_scene_18();
void draw_scene_19();
void draw_scene_20();
void draw_scene_21();
void draw_scene_22();

// For the capture program and the benchmarks, scene n of 1..22: the shape
// that is loaded while the scene runs (loaded_shape), one frame drawn, and
// whether the scene presents with the shade presenter (BLITSCREEN160) rather
// than half blocks.
void prepare_scene(int n);
void draw_scene(int n);
bool scene_uses_shades(int n);

}  // namespace newdemo
