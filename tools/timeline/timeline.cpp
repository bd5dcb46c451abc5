// The show's timing, run against what libopenmpt reports. What decides it is
// taken from the program's scene table (demo/scenes.h): how a scene ends and
// which counters it restarts.
#include "tools/timeline/timeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <libopenmpt/libopenmpt.hpp>

#include "tools/timeline/kweighting.h"
#include <memory>

#include "demo/scenes.h"
#include "platform/presentation.h"
#include "platform/sound.h"

namespace timeline {

namespace {

// The player's own rate: libopenmpt rounds every tick to whole samples, so the
// music's timing depends on it a little.
constexpr int RATE = platform::MIX_RATE;
constexpr int FRAME_MS = static_cast<int>(platform::FRAME_MS);

using newdemo::Counter;
using newdemo::Reset;

// The frame clock on a simulated tick count: WAITRETRACE waits for the
// deadline and sets the next one 24 ms after its return.
struct Clock {
  // All times here are whole milliseconds since playback start, the same unit that indexes the
  // trace.
  long now = 0;
  long deadline = 0;
  long start = 0;
  long sync = 0;
  // The next deadline counts from the return, not from the old deadline, so lateness is never
  // caught up. With a 24 ms frame, a wait at 100 with its deadline at 110 returns at 110 and sets
  // 134; a wait at 120 returns at once and sets 144.
  void wait() {
    if (now < deadline) now = deadline;
    deadline = now + FRAME_MS;
    counters = now;
  }
  // Reads from the tick of the last wait, not from now, so a counter stands still between waits.
  // The mask makes it wrap from 1023 back to 0.
  int read(Counter c) const {
    long since = c == Counter::SYNCCOUNTER ? counters - sync : counters - start;
    long step = newdemo::counter_step_ms(c);
    return static_cast<int>((since / step) & 1023);
  }
  long counters = 0;  // the tick count the counters were last computed at
};

// Turns libopenmpt's exception into a null pointer and a message, so callers test the pointer.
std::unique_ptr<openmpt::module> open_module(const std::vector<std::uint8_t>& bytes, std::string& error) {
  try {
    return std::make_unique<openmpt::module>(bytes);
  } catch (const std::exception& e) {
    error = std::string("libopenmpt cannot read the module: ") + e.what();
    return nullptr;
  }
}

// For amplitudes; powers take a factor of 10 instead, as the loudness in finish() does.
double to_db(double v) { return v > 0 ? 20.0 * std::log10(v) : -200.0; }

// Derives the decibel figures from the raw sums and leaves those untouched, so combine() can add
// the sums of finished levels and call this again.
void finish(Level& l) {
  l.peak_db = to_db(l.peak);
  l.rms_db = l.values > 0 ? to_db(std::sqrt(l.sum_squares / static_cast<double>(l.values))) : -200.0;
  // Mean square per channel, summed over the two channels.
  double weighted = l.values > 0 ? l.sum_weighted / static_cast<double>(l.values) * 2.0 : 0.0;
  // Ungated, unlike the integrated loudness of measure_spectrum().
  l.loudness = weighted > 0 ? -0.691 + 10.0 * std::log10(weighted) : -200.0;
}

}  // namespace

// Records one order and row per millisecond, so entry t is the position at t ms. With a chunk
// above 1 ms the position is refreshed only at chunk ends and repeated in between.
bool trace_module(const std::vector<std::uint8_t>& module, int chunk_ms, double extra_s,
                  MusicTrace& trace, std::string& error) {
  std::unique_ptr<openmpt::module> mod = open_module(module, error);
  if (!mod) return false;
  trace = MusicTrace{};
  trace.duration_s = mod->get_duration_seconds();
  trace.orders = mod->get_num_orders();
  // Endless repeat keeps the positions coming through the extra seconds after the song's end;
  // readers of the trace notice the wrap when the order falls.
  mod->set_repeat_count(-1);
  // Zero would divide by zero in the remainder below.
  if (chunk_ms < 1) chunk_ms = 1;
  // A show lasts minutes; half an hour of record is more than any wait needs.
  const long total_ms = static_cast<long>((std::min(trace.duration_s, 1800.0) + extra_s) * 1000.0);
  // The extra frame takes up rounding: at 44100 Hz, for instance, 1 ms is 44.1 frames, so some
  // chunks hold 44 and some 45.
  std::vector<float> buffer((static_cast<std::size_t>(RATE) * chunk_ms / 1000 + 1) * 2);
  long long rendered = 0;  // frames, kept to ms * RATE / 1000
  trace.order.reserve(static_cast<std::size_t>(total_ms) + 1);
  trace.row.reserve(static_cast<std::size_t>(total_ms) + 1);
  // The position before anything is rendered, which becomes entry 0.
  std::int16_t order = static_cast<std::int16_t>(mod->get_current_order());
  std::int16_t row = static_cast<std::int16_t>(mod->get_current_row());
  for (long ms = 0; ms <= total_ms; ++ms) {
    if (ms > 0 && ms % chunk_ms == 0) {
      // Worked out from the total time instead of adding up chunk lengths, so rounding never
      // accumulates into drift.
      const long long target = static_cast<long long>(ms) * RATE / 1000;
      mod->read_interleaved_stereo(RATE, static_cast<std::size_t>(target - rendered), buffer.data());
      rendered = target;
      order = static_cast<std::int16_t>(mod->get_current_order());
      row = static_cast<std::int16_t>(mod->get_current_row());
    }
    trace.order.push_back(order);
    trace.row.push_back(row);
  }
  return true;
}

// Replays the program's waits against the trace. When a wait for the music runs past the trace's
// end, the show is returned as it stands: complete is not set, and the scene that was waiting is
// not listed.
Show simulate(const MusicTrace& trace) {
  Show show;
  const long last = static_cast<long>(trace.order.size()) - 1;
  // Past the end both answer -1, which lies below any order being waited for, so such a wait goes
  // on until the test against last stops it.
  auto order_at = [&](long t) { return t <= last ? trace.order[t] : -1; };
  auto row_at = [&](long t) { return t <= last ? trace.row[t] : -1; };
  // What the player answers at t: the position heard when the show's
  // reaction reaches the screen (platform/presentation.h).
  platform::PositionCalls calls;
  // The calls object lives for the whole simulation and is passed in with every question, order
  // and row alike, so these lambdas should be called only where the program itself asks.
  auto ahead_ms = [&](platform::PositionCall call, long t) {
    return std::lround(platform::answer_ahead_s(calls, call, static_cast<double>(t) / 1000.0) * 1000.0);
  };
  // The waits decide on these look-ahead answers, while start_order and start_row below record the
  // position at the tick itself.
  auto order_asked = [&](long t) { return order_at(t + ahead_ms(platform::PositionCall::order, t)); };
  auto row_asked = [&](long t) { return row_at(t + ahead_ms(platform::PositionCall::row, t)); };

  // The black frame was shown and the music started at tick 0; the first
  // sync point is polled every millisecond.
  Clock clock;
  clock.deadline = FRAME_MS;
  long t = 0;
  while (t <= last && order_asked(t) < newdemo::FIRST_SYNC_ORDER) ++t;
  while (t <= last && row_asked(t) < newdemo::FIRST_SYNC_ROW) ++t;
  // The music never reached the first sync point within the trace, so there are no scenes to time.
  if (t > last) return show;
  show.first_sync_s = t / 1000.0;
  // Sets the time directly, without a wait, so the deadline and the counters still date from
  // before the sync.
  clock.now = t;

  for (int n = 1; n <= newdemo::SCENE_COUNT; ++n) {
    const newdemo::Scene& rule = newdemo::scene(n);
    SceneTime scene;
    scene.scene = n;
    scene.ends = rule.ends;
    scene.order = newdemo::awaited_order(n);
    // Nothing moves the clock between scenes, so each one starts exactly where the last ended.
    scene.start_s = clock.now / 1000.0;
    scene.start_order = order_at(clock.now);
    scene.start_row = row_at(clock.now);
    // RESETTICKS restarts both origins and RESETSYNC only the sync one; with NONE the counters run
    // on from earlier scenes.
    if (rule.reset == Reset::RESETTICKS) {
      clock.start = clock.now;
      clock.sync = clock.now;
    } else if (rule.reset == Reset::RESETSYNC) {
      clock.sync = clock.now;
    }
    // Brings the counters up to the new origin before they are read. Its time belongs to the
    // scene, but it is not counted as a frame.
    if (rule.reset != Reset::NONE) clock.wait();
    if (rule.ends == Ends::TIMED) {
      // Tested before the first wait, so a counter already at its bound gives a scene without
      // frames. The clock alone ends this wait, so the trace's end does not matter.
      while (clock.read(rule.counter) < rule.bound) {
        clock.wait();
        if (++scene.frames == 1) scene.seen_s = clock.now / 1000.0;
      }
    } else {
      // Waits before it asks, so at least one frame is shown even when the order has already come;
      // check_show() reports such a scene.
      do {
        clock.wait();
        if (++scene.frames == 1) scene.seen_s = clock.now / 1000.0;
        if (clock.now > last) return show;
      } while (order_asked(clock.now) < rule.bound);
    }
    scene.end_s = clock.now / 1000.0;
    show.scenes.push_back(scene);
  }
  // The final black lasts until the awaited row is reported, asked once per frame and at least one
  // frame after the last scene.
  do {
    clock.wait();
    if (clock.now > last) return show;
  } while (row_asked(clock.now) != newdemo::scene(newdemo::FINAL_SCENE).bound);
  show.end_s = clock.now / 1000.0;
  show.complete = true;
  return show;
}

// Returns one message per broken limit, and an empty list for a show that fits.
std::vector<std::string> check_show(const Show& show) {
  std::vector<std::string> faults;
  char line[160];
  if (show.first_sync_s > 8.0) {
    std::snprintf(line, sizeof line, "the black wait before scene 1 lasts %.2f s (at most 8 s)",
                  show.first_sync_s);
    faults.push_back(line);
  }
  for (const SceneTime& s : show.scenes) {
    double d = s.end_s - s.start_s;
    // These open limits stay for timed scenes, whose length the music does not decide; only scenes
    // that wait for an order are judged.
    double lo = 0;
    double hi = 1e9;
    if (s.ends == Ends::SYNC && newdemo::scene(s.scene).flat) {
      lo = 1.0;
      hi = 4.0;
    } else if (s.ends == Ends::SYNC) {
      lo = 8.0;
      hi = 25.0;
    }
    // Both limits are allowed values: a scene of exactly 8 or 25 s passes.
    if (d < lo || d > hi) {
      std::snprintf(line, sizeof line, "scene %d lasts %.2f s (%.0f..%.0f s)", s.scene, d, lo, hi);
      faults.push_back(line);
    }
    // One frame means the awaited order had already come at the scene's first question.
    if (s.ends == Ends::SYNC && s.frames < 2) {
      std::snprintf(line, sizeof line, "scene %d shows a single frame: order %d came too early",
                    s.scene, s.order);
      faults.push_back(line);
    }
  }
  // Checked first because end_s is set only in a complete show, which also guarantees that
  // scenes.back() exists.
  if (!show.complete) {
    faults.push_back("the show does not reach its end: a wait never ends within the music");
  } else if (show.end_s - show.scenes.back().end_s > 8.0) {
    std::snprintf(line, sizeof line, "the black end after scene 22 lasts %.2f s (at most 8 s)",
                  show.end_s - show.scenes.back().end_s);
    faults.push_back(line);
  }
  return faults;
}

// Renders the song once in 10 ms chunks and adds each chunk to its order and to the whole. A chunk
// that crosses into the next order counts for the one it began in, so the borders are exact to 10
// ms.
bool measure_orders(const std::vector<std::uint8_t>& module, std::vector<Level>& orders, Level& whole,
                    std::string& error) {
  std::unique_ptr<openmpt::module> mod = open_module(module, error);
  if (!mod) return false;
  const int count = mod->get_num_orders();
  orders.assign(static_cast<std::size_t>(count), Level{});
  for (int i = 0; i < count; ++i) {
    orders[i].first_order = orders[i].last_order = i;
    // Marks an order as not yet heard; its first chunk replaces the value.
    orders[i].start_s = -1;
  }
  whole = Level{};
  whole.last_order = count - 1;
  // Loudness is measured at 48 kHz, the rate the K-weighting filter is made for.
  constexpr int LEVEL_RATE = 48000;
  constexpr std::size_t CHUNK = LEVEL_RATE / 100;  // 10 ms
  std::vector<float> buffer(CHUNK * 2);
  // The filters run on across order borders, as a meter listening to the whole song would, so no
  // order begins with a fresh filter.
  std::array<KWeighting, 2> weighting;
  long rendered = 0;
  int latest = 0;
  for (;;) {
    // The order reported before a chunk is the one it is rendered from; an
    // earlier order than the latest means the song has wrapped at its end.
    int order = mod->get_current_order();
    if (order < latest) break;
    latest = order;
    std::size_t n = mod->read_interleaved_stereo(LEVEL_RATE, CHUNK, buffer.data());
    if (n == 0) break;
    // A position outside the list has no level of its own, but its sound still counts in the
    // whole.
    Level* l = order >= 0 && order < count ? &orders[order] : nullptr;
    for (std::size_t i = 0; i < n * 2; ++i) {
      double v = buffer[i];
      double a = std::fabs(v);
      double k = weighting[i % 2].step(v);
      whole.peak = std::max(whole.peak, a);
      whole.sum_squares += v * v;
      whole.sum_weighted += k * k;
      if (l) {
        l->peak = std::max(l->peak, a);
        l->sum_squares += v * v;
        l->sum_weighted += k * k;
      }
    }
    // Counts values, not frames: a full chunk of 480 stereo frames adds 960.
    whole.values += static_cast<std::int64_t>(n * 2);
    if (l) {
      // The start is taken before rendered advances and the end after it, so an order's span
      // covers its chunks fully.
      if (l->start_s < 0) l->start_s = rendered / static_cast<double>(LEVEL_RATE);
      l->values += static_cast<std::int64_t>(n * 2);
      rendered += static_cast<long>(n);
      l->end_s = rendered / static_cast<double>(LEVEL_RATE);
    } else {
      rendered += static_cast<long>(n);
    }
  }
  whole.end_s = rendered / static_cast<double>(LEVEL_RATE);
  // Only now are the sums complete; the decibel fields mean nothing before this.
  for (Level& l : orders) finish(l);
  finish(whole);
  return true;
}

// Adds energies and counts instead of averaging decibels, so longer orders weigh more. Two equally
// long orders at -10 and -20 dB RMS give (0.1 + 0.01) / 2 = 0.055, or -12.6 dB.
Level combine(const std::vector<Level>& orders, int first, int last) {
  Level out;
  out.first_order = first;
  out.last_order = last;
  // Starts high so that the first order's start replaces it.
  out.start_s = 1e9;
  for (int i = first; i <= last && i < static_cast<int>(orders.size()); ++i) {
    const Level& l = orders[i];
    out.peak = std::max(out.peak, l.peak);
    out.sum_squares += l.sum_squares;
    out.sum_weighted += l.sum_weighted;
    out.values += l.values;
    out.start_s = std::min(out.start_s, l.start_s);
    out.end_s = std::max(out.end_s, l.end_s);
  }
  finish(out);
  return out;
}

std::string format_show(const Show& show) {
  std::string out;
  char line[160];
  std::snprintf(line, sizeof line, "scene  ends             start     end  length  frames  music at start\n");
  out += line;
  // The wait begins at 0, so its end and its length are the same number, passed twice.
  std::snprintf(line, sizeof line, "wait   order>=1,row>=16   0.000 %7.3f %7.3f          order 0 row 0\n",
                show.first_sync_s, show.first_sync_s);
  out += line;
  for (const SceneTime& s : show.scenes) {
    char ends[32];
    if (s.ends == Ends::SYNC)
      std::snprintf(ends, sizeof ends, "order %d", s.order);
    else
      std::snprintf(ends, sizeof ends, "timed");
    std::snprintf(line, sizeof line, "%5d  %-16s %7.3f %7.3f %7.3f  %6d  order %d row %d\n", s.scene, ends,
                  s.start_s, s.end_s, s.end_s - s.start_s, s.frames, s.start_order, s.start_row);
    out += line;
  }
  // An incomplete show has no end time to print, and the table then lists only the scenes that
  // ended.
  if (show.complete) {
    double from = show.scenes.empty() ? 0 : show.scenes.back().end_s;
    std::snprintf(line, sizeof line, "end    row 0            %7.3f %7.3f %7.3f\n", from, show.end_s,
                  show.end_s - from);
  } else {
    std::snprintf(line, sizeof line, "end    not reached: a wait runs past the music\n");
  }
  out += line;
  return out;
}

}  // namespace timeline
