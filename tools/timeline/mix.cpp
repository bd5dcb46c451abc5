// What a listener hears of the score: notes placed at their rows' reported
// start times, rings, busy-ness, and solo channels through a high pass.
#include "tools/timeline/mix.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>
#include <memory>

namespace timeline {

namespace {

constexpr double PAL_CLOCK = 7093789.2 / 2.0;  // Hz: a sample's rate is PAL_CLOCK / period

// The row a channel moves on at: its next note, or a volume of 0 / a note cut.
bool ends_a_note(const modgen::Cell& c) {
  // For effect 0xE the high digit of the parameter picks the command and the low one its tick, so
  // 0xC3 counts as a cut. The whole row counts as the end, whatever the tick.
  return c.note != 0 || (c.effect == 0xC && c.param == 0) || (c.effect == 0xE && (c.param >> 4) == 0xC);
}

// A second-order Butterworth high pass (Q = 1/sqrt 2), direct form I.
struct HighPass {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  // All coefficients are divided by a0 here, so step() needs no division. b0 + b1 + b2 is 0, which
  // blocks a constant offset entirely. The cutoff must lie between 0 and half the rate.
  HighPass(double cutoff_hz, double rate) {
    const double w = 2.0 * 3.14159265358979323846 * cutoff_hz / rate;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * std::sqrt(0.5));
    const double a0 = 1.0 + alpha;
    b0 = (1.0 + c) / 2.0 / a0;
    b1 = -(1.0 + c) / a0;
    b2 = b0;
    a1 = -2.0 * c / a0;
    a2 = (1.0 - alpha) / a0;
  }
  // The output is worked out before the history shifts, and the older value of each pair moves
  // first, or it would be lost.
  double step(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

}  // namespace

// The index into the trace is the time in milliseconds, so a start is only as fine as the chunk
// the trace was rendered with.
RowStarts row_starts(const MusicTrace& trace) {
  RowStarts starts(static_cast<std::size_t>(trace.orders));
  for (auto& rows : starts) rows.fill(-1.0);
  int latest = 0;
  int prev_order = -1;
  int prev_row = -1;
  for (std::size_t ms = 0; ms < trace.order.size(); ++ms) {
    const int o = trace.order[ms];
    const int r = trace.row[ms];
    if (o < latest) break;  // the song has wrapped to its start
    latest = o;
    // A row stays in the trace for many milliseconds; only the change to it marks a start.
    if (o == prev_order && r == prev_row) continue;
    prev_order = o;
    prev_row = r;
    // A row that is played again, as in a pattern loop, keeps its first start. The range tests
    // come first because they guard the index.
    if (o >= 0 && o < trace.orders && r >= 0 && r < modgen::ROWS && starts[o][r] < 0)
      starts[o][r] = static_cast<double>(ms) / 1000.0;
  }
  return starts;
}

std::vector<Onset> note_onsets(const modgen::Score& score, const RowStarts& starts) {
  std::vector<Onset> out;
  // The score and the traced module may differ in length, so only orders present in both are read.
  const int orders = std::min(static_cast<int>(score.orders.size()), static_cast<int>(starts.size()));
  for (int o = 0; o < orders; ++o) {
    // Several orders may name the same pattern; each yields its own onsets, at its own times.
    const modgen::Pattern& p = score.patterns[score.orders[o]];
    for (int r = 0; r < modgen::ROWS; ++r) {
      if (starts[o][r] < 0) continue;
      for (int ch = 0; ch < modgen::CHANNELS; ++ch) {
        const modgen::Cell& c = p.rows[r][ch];
        if (c.note == 0) continue;
        out.push_back({starts[o][r], o, r, ch, c.sample, c.note});
      }
    }
  }
  // Notes of one row share a time and were added by rising channel; the stable sort keeps that
  // order.
  std::stable_sort(out.begin(), out.end(), [](const Onset& a, const Onset& b) { return a.time_s < b.time_s; });
  return out;
}

std::vector<SceneAccent> scene_accents(const Show& show, const std::vector<Onset>& onsets, double before_s,
                                       double after_s) {
  std::vector<SceneAccent> out;
  std::vector<double> starts;
  for (const SceneTime& s : show.scenes) starts.push_back(s.start_s);
  // The extra start exists only when all 22 scenes ended; a show cut short has no black frames to
  // mark.
  if (show.scenes.size() == 22) starts.push_back(show.scenes.back().end_s);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    SceneAccent a;
    a.scene = static_cast<int>(i) + 1;
    a.start_s = starts[i];
    // Nearest first among the notes inside the window, then among all.
    double best = 1e9;
    for (const Onset& n : onsets) {
      const double d = n.time_s - a.start_s;
      const bool inside = d >= -before_s && d <= after_s;
      // The first note inside the window wins even over a closer one outside, and from then on
      // only closer notes inside can replace it. With a window of -45..+125 ms, a note at -50
      // gives way to one at +100, and a later one at +130 is ignored.
      if ((inside && !a.marked) || ((inside || !a.marked) && std::fabs(d) < best)) {
        best = std::fabs(d);
        a.nearest = n;
      }
      // Set after the test above, which needs to know whether an earlier note was inside.
      a.marked = a.marked || inside;
    }
    out.push_back(a);
  }
  return out;
}

bool rings_of(const modgen::Score& score, const RowStarts& starts, int slot, std::vector<Ring>& rings,
              std::string& error) {
  rings.clear();
  modgen::SampleData sample;
  bool declared = false;
  for (const modgen::SampleDecl& decl : score.samples) {
    if (decl.slot != slot) continue;
    declared = true;
    if (!modgen::synthesise(decl, sample, error)) return false;
  }
  if (!declared) {
    error = "sample " + std::to_string(slot) + " is not declared";
    return false;
  }
  // Rows of the first pass in playing order, with their cells.
  struct PlayedRow {
    double time_s;
    // Points into the score's patterns, so the rows are copied without their cells; the score must
    // outlive this list.
    const std::array<modgen::Cell, modgen::CHANNELS>* cells;
    int order;
    int row;
  };
  std::vector<PlayedRow> played;
  const int orders = std::min(static_cast<int>(score.orders.size()), static_cast<int>(starts.size()));
  double end_s = 0;
  for (int o = 0; o < orders; ++o) {
    const modgen::Pattern& p = score.patterns[score.orders[o]];
    for (int r = 0; r < modgen::ROWS; ++r) {
      if (starts[o][r] < 0) continue;
      played.push_back({starts[o][r], &p.rows[r], o, r});
      end_s = std::max(end_s, starts[o][r]);
    }
  }
  // The end of the first pass: one more row after the last one begins.
  if (played.size() >= 2) end_s += played.back().time_s - played[played.size() - 2].time_s;

  // Each matching note looks forward along its own channel through the played rows, across order
  // borders, for the row that ends it.
  for (std::size_t i = 0; i < played.size(); ++i) {
    for (int ch = 0; ch < modgen::CHANNELS; ++ch) {
      const modgen::Cell& c = (*played[i].cells)[ch];
      if (c.note == 0 || c.sample != slot) continue;
      Ring ring;
      ring.onset = {played[i].time_s, played[i].order, played[i].row, ch, c.sample, c.note};
      // For example, a period of 428 gives 3546894.6 / 428, or about 8287 samples a second.
      const double rate = PAL_CLOCK / modgen::note_period(c.note);
      ring.sample_s = sample.loop_length > 0 ? 1e9 : static_cast<double>(sample.data.size()) / rate;
      // Without a later row that ends it, the note is taken to last until the end of the pass.
      double until = end_s;
      for (std::size_t j = i + 1; j < played.size(); ++j) {
        if (ends_a_note((*played[j].cells)[ch])) {
          until = played[j].time_s;
          break;
        }
      }
      // A note at 10.0 s whose channel moves on at 11.5 s is heard for 1.5 s, though its sample
      // may last 2 s.
      ring.heard_s = std::min(until - ring.onset.time_s, ring.sample_s);
      rings.push_back(ring);
    }
  }
  return true;
}

double notes_per_second(const std::vector<Onset>& onsets, const RowStarts& starts, int first, int last) {
  double from = 1e9;
  double to = -1e9;
  for (int o = first; o <= last && o < static_cast<int>(starts.size()); ++o) {
    for (double t : starts[o]) {
      if (t < 0) continue;
      from = std::min(from, t);
      to = std::max(to, t);
    }
  }
  // The part lasts until the next order begins (or one row past its last).
  if (last + 1 < static_cast<int>(starts.size()) && starts[last + 1][0] >= 0) {
    // Preferred because it is the real boundary and includes the full length of the part's last
    // row.
    to = starts[last + 1][0];
  } else {
    // Otherwise the last row is taken to be as long as the one before it: rows at 19.88 and 20.00
    // s put the end at 20.12 s.
    double prev = -1;
    for (double t : starts[last]) {
      if (t >= 0 && t < to) prev = std::max(prev, t);
    }
    if (prev >= 0) to += to - prev;
  }
  // Also catches a part with no played row, where from and to still hold their opposite extremes.
  if (to <= from) return 0;
  int n = 0;
  for (const Onset& x : onsets) n += x.order >= first && x.order <= last ? 1 : 0;
  return n / (to - from);
}

bool highpass_loss(const std::vector<std::uint8_t>& module, int channel, double cutoff_hz, double& loss_db,
                   std::string& error) {
  std::unique_ptr<openmpt::module_ext> mod;
  try {
    mod = std::make_unique<openmpt::module_ext>(module);
  } catch (const std::exception& e) {
    error = std::string("libopenmpt cannot read the module: ") + e.what();
    return false;
  }
  // The interface belongs to the module object and is valid only as long as mod lives, so it is
  // not deleted here.
  auto* interactive = static_cast<openmpt::ext::interactive*>(mod->get_interface(openmpt::ext::interactive_id));
  if (interactive == nullptr || channel < 0 || channel >= mod->get_num_channels()) {
    error = "no channel " + std::to_string(channel + 1) + " to play alone";
    return false;
  }
  // Muting has to come before the first render, or the other channels would sound in the first
  // chunk.
  for (int c = 0; c < mod->get_num_channels(); ++c) interactive->set_channel_mute_status(c, c != channel);
  constexpr int RATE = 48000;
  constexpr std::size_t CHUNK = RATE / 10;
  std::vector<float> buffer(CHUNK * 2);
  // One filter per side, as the buffer alternates left and right and i % 2 picks the side.
  HighPass filters[2] = {HighPass(cutoff_hz, RATE), HighPass(cutoff_hz, RATE)};
  double plain = 0;
  double filtered = 0;
  // No repeat count is set, so libopenmpt plays the song once and then returns 0 frames; endless
  // repeat would keep this loop from ending.
  for (;;) {
    const std::size_t n = mod->read_interleaved_stereo(RATE, CHUNK, buffer.data());
    if (n == 0) break;
    for (std::size_t i = 0; i < n * 2; ++i) {
      const double v = buffer[i];
      const double h = filters[i % 2].step(v);
      plain += v * v;
      filtered += h * h;
    }
  }
  // The logarithm below needs both sums above 0.
  if (plain <= 0 || filtered <= 0) {
    error = "channel " + std::to_string(channel + 1) + " is silent";
    return false;
  }
  // Both sums cover the same number of values, so their ratio equals that of the mean squares; a
  // filter that leaves a quarter of the energy gives a loss of 6.0 dB.
  loss_db = 10.0 * std::log10(plain / filtered);
  return true;
}

}  // namespace timeline
