// The analysis of a recording: when each timed row was heard, when the frame
// reacting to it was seen, and how whole the frames arrived.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <map>
#include <memory>
#include <sstream>
#include <string_view>

#include "tests/e2e/sync_probe/probe.h"
#include "tests/terminal/vterm_screen.h"
#include "tools/timeline/timeline.h"

namespace probe {

namespace {

constexpr std::string_view SYNC_BEGIN = "\x1b[?2026h";
constexpr std::string_view SYNC_END = "\x1b[?2026l";
constexpr std::string_view ALT_SCREEN_OFF = "\x1b[?1049l";
constexpr std::int64_t SPLIT_NS = 12'000'000;
constexpr std::size_t SMALL_FRAME = 20'000;
constexpr int HALF_CELLS = COLS * ROWS * 2;

// ---- the music, rendered offline at the player's settings --------------------------

struct RowStart {
  std::uint64_t frame;  // the first frame of the row
  int order, row;
};

struct Render {
  std::vector<std::int16_t> samples;  // interleaved stereo, from playback start
  std::vector<RowStart> rows;
};

std::unique_ptr<openmpt::module> open_module(const std::vector<char>& data) {
  auto mod = std::make_unique<openmpt::module>(data);
  // As the player prepares every module: repeat for ever, no dither.
  mod->set_repeat_count(-1);
  mod->ctl_set_integer("dither", 0);
  return mod;
}

// The samples in the player's chunks of 256 frames (they match the stream bit
// for bit); the rows' first frames from a second pass in steps of 4 frames.
bool render_music(const std::string& path, std::uint64_t frames, Render& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::unique_ptr<openmpt::module> sound, position;
  try {
    sound = open_module(data);
    position = open_module(data);
  } catch (const std::exception& e) {
    error = "cannot load " + path + ": " + e.what();
    return false;
  }
  out.samples.assign(2 * frames, 0);
  for (std::uint64_t done = 0; done < frames; done += 256) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(256, frames - done));
    sound->read_interleaved_stereo(RATE, n, out.samples.data() + 2 * done);
  }
  constexpr std::size_t STEP = 4;
  std::int16_t scratch[2 * STEP];
  int order = position->get_current_order(), row = position->get_current_row();
  out.rows.push_back({0, order, row});
  for (std::uint64_t done = 0; done < frames; done += STEP) {
    position->read_interleaved_stereo(RATE, STEP, scratch);
    const int o = position->get_current_order(), r = position->get_current_row();
    // The new row's first tick was begun inside this step.
    if (o != order || r != row) out.rows.push_back({done + STEP / 2, o, r});
    order = o;
    row = r;
  }
  return true;
}

// ---- the recording's clock ---------------------------------------------------------

// When recorded frame r was consumed by the sink: the monitor delivers a
// cycle's samples one cycle later, so they belong to the previous cycle's time.
double consumed_ns(const Recording& rec, std::int64_t r) {
  const auto& b = rec.buffers;
  auto it = std::upper_bound(b.begin(), b.end(), r,
                             [](std::int64_t v, const MonitorBuffer& m) { return v < static_cast<std::int64_t>(m.first); });
  const std::size_t i = it == b.begin() ? 0 : static_cast<std::size_t>(it - b.begin() - 1);
  const MonitorBuffer& m = b[i];
  const double quantum_ns = m.frames * 1e9 / RATE;
  double cycle_ns = static_cast<double>(m.now_ns) - quantum_ns;
  if (i > 0 && b[i - 1].first + b[i - 1].frames == m.first) {
    const double gap = static_cast<double>(m.now_ns - b[i - 1].now_ns);
    if (gap > 0.5 * quantum_ns && gap < 1.5 * quantum_ns) cycle_ns = static_cast<double>(b[i - 1].now_ns);
  }
  return cycle_ns + (static_cast<double>(r) - static_cast<double>(m.first)) * 1e9 / RATE;
}

bool frames_equal(const Recording& rec, const Render& music, std::int64_t r, std::int64_t offset, int count) {
  for (int k = 0; k < count; ++k) {
    const std::int64_t a = r + k, f = a + offset;
    if (a < 0 || f < 0 || 2 * a + 1 >= static_cast<std::int64_t>(rec.monitor.size()) ||
        2 * f + 1 >= static_cast<std::int64_t>(music.samples.size()))
      return false;
    if (rec.monitor[2 * a] != music.samples[2 * f] || rec.monitor[2 * a + 1] != music.samples[2 * f + 1]) return false;
  }
  return true;
}

bool loud(const Render& music, std::int64_t f, int count) {
  int nonzero = 0;
  for (int k = 0; k < count && 2 * (f + k) + 1 < static_cast<std::int64_t>(music.samples.size()); ++k)
    nonzero += music.samples[2 * (f + k)] != 0 || music.samples[2 * (f + k) + 1] != 0;
  return nonzero > count / 2;
}

std::int64_t music_start(const Render& music) {
  for (std::size_t i = 0; i + 1 < music.samples.size(); i += 2)
    if (music.samples[i] != 0 || music.samples[i + 1] != 0) return static_cast<std::int64_t>(i / 2);
  return 0;
}

// Render frame = recorded frame + offset. The whole recording's offset, from
// the first sound in both.
bool global_offset(const Recording& rec, const Render& music, std::int64_t& offset) {
  auto first_sound = [](const std::vector<std::int16_t>& s) {
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
      if (s[i] != 0 || s[i + 1] != 0) return static_cast<std::int64_t>(i / 2);
    return std::int64_t{-1};
  };
  const std::int64_t r0 = first_sound(rec.monitor), f0 = first_sound(music.samples);
  if (r0 < 0 || f0 < 0) return false;
  offset = f0 - r0;
  return frames_equal(rec, music, r0, offset, 2048);
}

// The offset around render frame f: the global one, or the nearest that makes
// the sound around f match (a stall or an underrun of the stream moves it).
// Silence matches anywhere and the recording ends with the show: windows a
// little later or earlier are tried when the one at f says nothing.
bool local_offset(const Recording& rec, const Render& music, std::int64_t f, std::int64_t global, std::int64_t& offset) {
  constexpr int WINDOW = 1024;
  for (int k = 0; k <= 80; ++k) {
    const std::int64_t probe_f = f - WINDOW / 2 + (k % 2 == 1 ? -1 : 1) * ((k + 1) / 2) * WINDOW;
    if (!loud(music, probe_f, WINDOW)) continue;
    for (std::int64_t d = 0; d <= 3 * RATE; ++d) {
      for (const std::int64_t candidate : {global + d, global - d}) {
        if (frames_equal(rec, music, probe_f - candidate, candidate, WINDOW)) {
          offset = candidate;
          return true;
        }
        if (d == 0) break;
      }
    }
  }
  return false;
}

// ---- the terminal's frames -----------------------------------------------------------

struct Frame {
  std::int64_t first_ns, last_ns;
  std::size_t bytes;
  int half[16];  // half cells of each console colour
  int other;     // half cells of no single colour (shades, default colours)
};

std::int64_t time_of(const Recording& rec, std::size_t offset) {
  auto it = std::upper_bound(rec.chunks.begin(), rec.chunks.end(), offset,
                             [](std::size_t v, const PtyChunk& c) { return v < c.offset; });
  return it == rec.chunks.begin() ? rec.chunks.front().t_ns : std::prev(it)->t_ns;
}

void count_colours(const vtest::Screen& screen, Frame& f) {
  std::fill(std::begin(f.half), std::end(f.half), 0);
  f.other = 0;
  auto add = [&](int colour) {
    if (colour >= 0 && colour < 16) {
      ++f.half[colour];
    } else {
      ++f.other;
    }
  };
  for (int r = 0; r < ROWS; ++r) {
    for (int c = 0; c < COLS; ++c) {
      const vtest::Look l = screen.look(r, c);
      if (l.solid) {
        add(l.bg);
        add(l.bg);
      } else if (l.glyph == 0x2584) {
        add(l.bg);
        add(l.fg);
      } else {
        f.other += 2;
      }
    }
  }
}

// Every frame the terminal completed (a synchronized update), in order, and
// when the terminal was given back (-1 if never).
std::vector<Frame> decode_frames(const Recording& rec, std::int64_t& given_back_ns) {
  std::vector<Frame> frames;
  vtest::Screen screen(ROWS, COLS, vtest::Form::direct);
  const std::string_view all(rec.pty);
  std::size_t fed = 0, at = 0;
  for (;;) {
    const std::size_t begin = all.find(SYNC_BEGIN, at);
    if (begin == std::string_view::npos) break;
    const std::size_t end = all.find(SYNC_END, begin);
    if (end == std::string_view::npos) break;
    const std::size_t stop = end + SYNC_END.size();
    screen.feed(all.substr(fed, stop - fed));
    fed = stop;
    at = stop;
    Frame f{};
    f.first_ns = time_of(rec, begin);
    f.last_ns = time_of(rec, stop - 1);
    f.bytes = stop - begin;
    count_colours(screen, f);
    frames.push_back(f);
  }
  const std::size_t back = all.rfind(ALT_SCREEN_OFF);
  given_back_ns = back == std::string_view::npos ? -1 : time_of(rec, back);
  return frames;
}

// ---- the events ---------------------------------------------------------------------

// The first frame of a scene, told from the frames before it.
using Shows = bool (*)(const Frame&);

bool not_black(const Frame& f) { return f.half[0] < HALF_CELLS; }
bool not_all_9(const Frame& f) { return f.half[9] < HALF_CELLS; }
bool all_9(const Frame& f) { return f.half[9] == HALF_CELLS; }
// The second logo has less white and light grey than the first, however
// both are bent (sampled over the counters' whole range: 905..1082 against
// 1160..1301 half cells).
bool second_logo(const Frame& f) { return f.half[7] + f.half[15] < 1120; }
// The two boxes on colour 5 without the lemon dots.
bool boxes_alone(const Frame& f) { return f.half[1] + f.half[2] + f.half[5] == HALF_CELLS; }

struct EventRule {
  const char* name;
  int order, row;  // the position whose being heard the scene waits for
  Shows shows;     // nullptr: the terminal is given back
};

// The sync points whose first frame looks different from the frames before it
// (scenes 14, 16, 18 and 21 begin with a picture like the one before).
constexpr EventRule EVENTS[] = {
    {"start", 1, 16, not_black},      {"scene 3", 2, 0, not_all_9},  {"scene 4", 4, 0, second_logo},
    {"scene 5", 6, 0, all_9},         {"scene 8", 10, 0, boxes_alone}, {"scene 12", 13, 0, not_black},
    {"end", 0, 0, nullptr},
};

const RowStart* find_row(const Render& music, int order, int row, std::uint64_t after) {
  for (const RowStart& r : music.rows)
    if (r.frame >= after && r.order == order && r.row == row) return &r;
  return nullptr;
}

// ---- scenes of the frames ---------------------------------------------------------------

// Scenes whose picture changes in every frame (their effects follow the
// counters of 6 to 12 ms steps, and stay in view): there a gap between
// frames is a dropped frame, not a frame equal to the one before. A scene
// moved only by SYNCCOUNTER shows a frame twice whenever the counter keeps
// its value over two frame steps.
bool always_moving(int scene) {
  switch (scene) {
    case 3: case 4: case 7: case 10: case 15: case 16: case 17: case 20:
      return true;
    default:
      return false;
  }
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

}  // namespace

bool analyse(const Recording& rec, const std::string& module, Analysis& out, std::string& error) {
  out = Analysis{};
  out.exit_code = rec.exit_code;
  if (rec.ended_ns > rec.started_ns)
    out.cpu_share = static_cast<double>(rec.cpu_ns) / static_cast<double>(rec.ended_ns - rec.started_ns);
  if (rec.buffers.empty() || rec.chunks.empty()) {
    error = "the recording is empty";
    return false;
  }
  Render music;
  const std::uint64_t frames = rec.monitor.size() / 2 + 2 * RATE;
  if (!render_music(module, frames, music, error)) return false;
  std::int64_t offset = 0;
  if (!global_offset(rec, music, offset)) {
    error = "the monitor's sound does not match the module's render";
    return false;
  }
  // How much of the recording, from its first sound to its last, the one
  // offset explains.
  std::int64_t last_sound = static_cast<std::int64_t>(rec.monitor.size() / 2) - 1;
  while (last_sound > 0 && rec.monitor[2 * last_sound] == 0 && rec.monitor[2 * last_sound + 1] == 0) --last_sound;
  std::int64_t same = 0, total = 0;
  for (std::int64_t r = std::max<std::int64_t>(0, music_start(music) - offset); r <= last_sound; ++r) {
    const std::int64_t f = r + offset;
    if (2 * f + 1 >= static_cast<std::int64_t>(music.samples.size())) break;
    ++total;
    same += rec.monitor[2 * r] == music.samples[2 * f] && rec.monitor[2 * r + 1] == music.samples[2 * f + 1];
  }
  out.aligned_share = total > 0 ? static_cast<double>(same) / static_cast<double>(total) : 0;
  auto heard_ns = [&](std::uint64_t f) {
    std::int64_t local = offset;
    if (!local_offset(rec, music, static_cast<std::int64_t>(f), offset, local)) local = offset;
    return consumed_ns(rec, static_cast<std::int64_t>(f) - local);
  };

  // The longest silence of the sink (a server that stood still) and how
  // soon sound came back after it.
  std::size_t gap_end = 0;
  for (std::size_t i = 1; i < rec.buffers.size(); ++i) {
    const double gap = static_cast<double>(rec.buffers[i].arrived_ns - rec.buffers[i - 1].arrived_ns) * 1e-9;
    if (gap > out.longest_gap_s) {
      out.longest_gap_s = gap;
      gap_end = i;
    }
  }
  for (std::size_t i = gap_end; gap_end > 0 && i < rec.buffers.size(); ++i) {
    const MonitorBuffer& b = rec.buffers[i];
    bool sound = false;
    for (std::uint64_t k = 2 * b.first; k < 2 * (b.first + b.frames) && k < rec.monitor.size(); ++k)
      sound = sound || rec.monitor[k] != 0;
    if (sound) {
      out.sound_again_s = static_cast<double>(b.arrived_ns - rec.buffers[gap_end].arrived_ns) * 1e-9;
      break;
    }
  }

  std::int64_t given_back_ns = -1;
  const std::vector<Frame> shown = decode_frames(rec, given_back_ns);
  if (shown.empty()) {
    error = "the terminal got no frames";
    return false;
  }

  // Scene starts as the simulated show has them, placed on the monotonic
  // clock by the music: which scene each frame belongs to.
  std::ifstream in(module, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  timeline::MusicTrace trace;
  if (!timeline::trace_module(bytes, 1, 20, trace, error)) return false;
  const timeline::Show show = timeline::simulate(trace);
  std::vector<double> scene_start_ns(24, 0);
  scene_start_ns[0] = -1e18;
  for (const timeline::SceneTime& s : show.scenes)
    scene_start_ns[s.scene] = heard_ns(static_cast<std::uint64_t>(s.start_s * RATE));
  scene_start_ns[23] = show.scenes.empty() ? 1e18 : heard_ns(static_cast<std::uint64_t>(show.scenes.back().end_s * RATE));
  auto scene_of = [&](std::int64_t t) {
    int s = 0;
    for (int k = 1; k <= 23; ++k)
      if (static_cast<double>(t) >= scene_start_ns[k]) s = k;
    return s;
  };

  // Whole frames, split frames, dropped frames.
  out.scenes.resize(24);
  for (int s = 0; s < 24; ++s) out.scenes[s] = SceneFrames{s, 0, always_moving(s) ? 0 : -1};
  std::vector<double> intervals;
  int previous_scene = -1;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Frame& f = shown[i];
    const bool split = f.last_ns - f.first_ns > SPLIT_NS;
    ++out.frames;
    out.split += split;
    out.largest = std::max(out.largest, f.bytes);
    if (f.bytes <= SMALL_FRAME) {
      ++out.frames_small;
      out.split_small += split;
    }
    // A frame's first byte goes out at its frame step, taken whole or not.
    const int scene = scene_of(f.first_ns);
    SceneFrames& sf = out.scenes[scene];
    ++sf.frames;
    if (i > 0 && scene == previous_scene && sf.dropped >= 0) {
      const double gap_ms = static_cast<double>(f.first_ns - shown[i - 1].first_ns) * 1e-6;
      intervals.push_back(gap_ms);
      sf.dropped += std::max(0, static_cast<int>(std::lround(gap_ms / 24.0)) - 1);
    }
    previous_scene = scene;
  }
  out.median_interval_ms = percentile(intervals, 0.5);
  out.p99_interval_ms = percentile(intervals, 0.99);

  // Seen minus heard.
  const std::uint64_t scene22_end =
      show.scenes.empty() ? 0 : static_cast<std::uint64_t>(show.scenes.back().end_s * RATE);
  for (const EventRule& rule : EVENTS) {
    Event e;
    e.name = rule.name;
    // The final scene waits for the next row 0 of any pattern.
    const RowStart* row = rule.shows != nullptr ? find_row(music, rule.order, rule.row, 0) : nullptr;
    if (rule.shows == nullptr) {
      for (const RowStart& r : music.rows)
        if (r.frame >= scene22_end && r.row == 0) {
          row = &r;
          break;
        }
    }
    if (row == nullptr) {
      out.events.push_back(e);
      continue;
    }
    const double heard = heard_ns(row->frame);
    e.heard_s = static_cast<double>(row->frame) / RATE;
    if (rule.shows == nullptr) {
      e.found = given_back_ns >= 0;
      e.offset_ms = (static_cast<double>(given_back_ns) - heard) * 1e-6;
    } else {
      for (std::size_t i = 1; i < shown.size(); ++i) {
        const double t = static_cast<double>(shown[i].last_ns);
        if (t < heard - 1e9) continue;
        if (t > heard + 1e9) break;
        if (rule.shows(shown[i]) && !rule.shows(shown[i - 1])) {
          e.found = true;
          e.offset_ms = (t - heard) * 1e-6;
          break;
        }
      }
    }
    out.events.push_back(e);
  }
  return true;
}

std::string format(const Analysis& a) {
  std::ostringstream o;
  char line[160];
  o << "event       heard at   seen - heard\n";
  double sum_abs = 0;
  int n = 0;
  for (const Event& e : a.events) {
    if (e.found) {
      std::snprintf(line, sizeof line, "%-10s %8.3f s   %+7.1f ms\n", e.name.c_str(), e.heard_s, e.offset_ms);
      sum_abs += std::fabs(e.offset_ms);
      ++n;
    } else {
      std::snprintf(line, sizeof line, "%-10s   not found\n", e.name.c_str());
    }
    o << line;
  }
  std::snprintf(line, sizeof line, "mean |seen - heard| %.1f ms over %d events\n", n > 0 ? sum_abs / n : 0.0, n);
  o << line;
  std::snprintf(line, sizeof line,
                "frames %d, split over more than 12 ms %d (%.2f %%); of at most 20,000 bytes %d, split %d (%.2f %%); "
                "largest %zu bytes\n",
                a.frames, a.split, a.frames > 0 ? 100.0 * a.split / a.frames : 0.0, a.frames_small, a.split_small,
                a.frames_small > 0 ? 100.0 * a.split_small / a.frames_small : 0.0, a.largest);
  o << line;
  std::snprintf(line, sizeof line, "frame interval in the moving scenes: median %.2f ms, p99 %.2f ms\n",
                a.median_interval_ms, a.p99_interval_ms);
  o << line;
  o << "frames per scene (dropped, in the scenes that change every frame):";
  for (const SceneFrames& s : a.scenes) {
    if (s.frames == 0) continue;
    const std::string name = s.scene == 0 ? "wait" : s.scene == 23 ? "end" : std::to_string(s.scene);
    o << " " << name << ":" << s.frames;
    if (s.dropped >= 0) o << "(" << s.dropped << ")";
  }
  std::snprintf(line, sizeof line, "\nthe sink's longest pause %.2f s, sound again %.2f s after it", a.longest_gap_s,
                a.sound_again_s);
  o << line;
  std::snprintf(line, sizeof line, "\nprocessor time %.1f %% of one core; monitor equal to the render: %.4f %%; exit code %d\n",
                100.0 * a.cpu_share, 100.0 * a.aligned_share, a.exit_code);
  o << line;
  return o.str();
}

std::string results(const Analysis& a) {
  std::ostringstream o;
  for (const Event& e : a.events) {
    std::string key = e.name;
    std::replace(key.begin(), key.end(), ' ', '_');
    if (e.found) o << "event " << key << " " << e.offset_ms << "\n";
    else o << "event " << key << " missing\n";
  }
  o << "frames " << a.frames << "\nsplit " << a.split << "\nframes_small " << a.frames_small << "\nsplit_small "
    << a.split_small << "\nmedian_interval_ms " << a.median_interval_ms << "\np99_interval_ms " << a.p99_interval_ms
    << "\ncpu_percent " << 100.0 * a.cpu_share << "\nsink_pause_s " << a.longest_gap_s << "\nsound_again_s "
    << a.sound_again_s << "\n";
  int dropped = 0;
  for (const SceneFrames& s : a.scenes) {
    if (s.dropped < 0) continue;
    o << "dropped " << s.scene << " " << s.dropped << "\n";
    dropped += s.dropped;
  }
  o << "dropped_total " << dropped << "\n";
  return o.str();
}

std::string summarise(const std::vector<std::string>& texts) {
  // key -> values per run
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::string>> values;
  for (const std::string& text : texts) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream l(line);
      std::string kind, key, value;
      l >> kind >> key;
      if (kind == "event" || kind == "dropped") {
        l >> value;
        key = kind + " " + key;
      } else {
        value = key;
        key = kind;
      }
      if (values.find(key) == values.end()) order.push_back(key);
      values[key].push_back(value);
    }
  }
  std::ostringstream o;
  char buf[64];
  double event_sum_abs = 0;
  int event_n = 0;
  double worst = 0;
  for (const std::string& key : order) {
    const auto& v = values[key];
    o << key;
    double sum = 0, lo = 1e18, hi = -1e18;
    int n = 0;
    for (const std::string& s : v) {
      o << "\t" << s;
      if (s == "missing") continue;
      const double x = std::stod(s);
      sum += x;
      lo = std::min(lo, x);
      hi = std::max(hi, x);
      ++n;
      if (key.rfind("event ", 0) == 0) {
        event_sum_abs += std::fabs(x);
        ++event_n;
        worst = std::max(worst, std::fabs(x));
      }
    }
    if (n > 0) {
      std::snprintf(buf, sizeof buf, "\tmean %.1f\tspread %.1f", sum / n, hi - lo);
      o << buf;
    }
    o << "\n";
  }
  std::snprintf(buf, sizeof buf, "mean |offset| %.1f ms, worst %.1f ms", event_n > 0 ? event_sum_abs / event_n : 0.0,
                worst);
  o << buf << " over " << event_n << " event times\n";
  return o.str();
}

}  // namespace probe
