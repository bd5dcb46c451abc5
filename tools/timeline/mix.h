// timeline/mix: what a listener hears of the score, beside the scene times:
// when each note sounds, which scene starts a note marks, how long a note
// rings before its channel moves on, how busy a part is, and how much of a
// channel a small speaker loses (its solo render through a high pass).
// Note times come from the rows' start times in a trace of the module, so
// they are the times the program's player reports.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/modgen/modgen.h"
#include "tools/timeline/timeline.h"

namespace timeline {

// When each row of the first pass through the order list begins, in seconds
// from playback start: starts[order][row], or -1 for a row never played (after
// a pattern break, or past the end of the trace).
using RowStarts = std::vector<std::array<double, modgen::ROWS>>;
RowStarts row_starts(const MusicTrace& trace);

// One note the score plays: a cell with a note, at its row's start.
struct Onset {
  double time_s = 0;
  int order = 0;
  int row = 0;
  int channel = 0;  // 0..3
  int sample = 0;   // 1..31; 0 when the cell repeats the channel's sample
  int note = 0;     // 1..36
};

// Every note of the first pass, in time order (by channel within a row).
std::vector<Onset> note_onsets(const modgen::Score& score, const RowStarts& starts);

// A scene start and the notes around it. Scene 23 is the final black frames
// that follow scene 22.
struct SceneAccent {
  int scene = 0;
  double start_s = 0;
  bool marked = false;  // a note lies within the window
  Onset nearest;        // the note nearest to the start inside the window, else anywhere
};

// For each scene start of the show (the 22 scenes and the final black frames),
// whether a note begins from `before_s` before it to `after_s` after it.
std::vector<SceneAccent> scene_accents(const Show& show, const std::vector<Onset>& onsets, double before_s,
                                       double after_s);

// How long one note is heard: from its onset until the channel's next note, a
// volume of 0 (C00) or a note cut (ECx) on it, or the end of the first pass,
// but no longer than its sample lasts at that pitch (a looped sample lasts
// for ever).
struct Ring {
  Onset onset;
  double heard_s = 0;
  double sample_s = 0;  // the one-shot sample's length at this note
};

// The rings of every note of sample `slot`. False with a message when the
// score's samples cannot be built.
bool rings_of(const modgen::Score& score, const RowStarts& starts, int slot, std::vector<Ring>& rings,
              std::string& error);

// Notes per second of the orders first..last.
double notes_per_second(const std::vector<Onset>& onsets, const RowStarts& starts, int first, int last);

// The level lost when channel `channel` (0..3), played alone as libopenmpt
// renders it at 48 kHz, goes through a second-order Butterworth high pass at
// `cutoff_hz`: the RMS before minus the RMS after, in dB. False with a message
// when libopenmpt cannot read the module.
bool highpass_loss(const std::vector<std::uint8_t>& module, int channel, double cutoff_hz, double& loss_db,
                   std::string& error);

}  // namespace timeline
