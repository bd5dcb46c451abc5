// timeline: the show's scene times as a given module makes them. The module
// is played offline with libopenmpt, the player the program uses, and its
// reported order and row are recorded every millisecond; the show's waits and
// scenes are then run against that record on a simulated millisecond tick
// count with the 24 ms frame clock (frames drawn in no time, so every frame
// step waits for the clock). Also measures the module's levels per order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "demo/scenes.h"

namespace timeline {

// The position the player reports after each millisecond of music, from
// playback start; the module repeats from its start when it ends, as the
// program's player does.
struct MusicTrace {
  std::vector<std::int16_t> order;  // index: milliseconds since playback start
  std::vector<std::int16_t> row;
  double duration_s = 0.0;  // one pass through the order list
  int orders = 0;
};

// Plays `module` for its length plus `extra_s` seconds. `chunk_ms` > 1 makes
// the position change only every chunk_ms, like a player that renders in
// blocks. Returns false with a message when libopenmpt cannot read it.
bool trace_module(const std::vector<std::uint8_t>& module, int chunk_ms, double extra_s,
                  MusicTrace& trace, std::string& error);

// How a scene ends, as the program's scene table says.
using Ends = newdemo::SceneEnd;

struct SceneTime {
  int scene = 0;       // 1..22
  Ends ends = Ends::TIMED;
  int order = 0;       // the order a sync scene waits for
  double start_s = 0;  // from playback start
  double end_s = 0;
  int frames = 0;
  int start_order = 0;  // where the music is when the scene starts
  int start_row = 0;
};

struct Show {
  double first_sync_s = 0;  // the black wait: order >= 1, then row >= 16
  std::vector<SceneTime> scenes;
  double end_s = 0;          // the final scene meets row 0
  bool complete = false;     // false: some wait ran past the recorded music
};

// Runs the show against a trace.
Show simulate(const MusicTrace& trace);

// What the show needs of the music: the black wait at most 8 s, the sync
// scenes of one flat colour (2, 11, 13) 1..4 s, the other sync scenes, whose
// effects wait for an order (3, 4, 7, 15, 17, 20), 8..25 s, no sync scene of
// a single frame, and the end reached. Returns one line per breach; empty when all hold.
std::vector<std::string> check_show(const Show& show);

// Peak and RMS of one stretch of the default stereo render, in dBFS of the
// float output (0 dBFS = full scale; above it the 16-bit output clips), and
// its loudness as the ear weighs it: the K-weighted mean square of both
// channels summed, in LUFS without gating.
struct Level {
  int first_order = 0;
  int last_order = 0;
  double start_s = 0;
  double end_s = 0;
  double peak_db = -200;
  double rms_db = -200;
  double loudness = -200;
  double sum_squares = 0;      // over both channels, for combining stretches
  double sum_weighted = 0;     // K-weighted squares, both channels
  std::int64_t values = 0;
  double peak = 0;
};

// Renders the module once through at libopenmpt's default settings (48 kHz
// stereo float) and measures every order as it is played. Returns false with
// a message when libopenmpt cannot read it.
bool measure_orders(const std::vector<std::uint8_t>& module, std::vector<Level>& orders,
                    Level& whole, std::string& error);

// The levels of the orders first..last taken together.
Level combine(const std::vector<Level>& orders, int first, int last);

// The table the tool prints: one line per scene.
std::string format_show(const Show& show);

}  // namespace timeline
