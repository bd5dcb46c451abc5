// sound_play: the end-to-end check of the sound path. "play" runs the real
// player through musalib's binding for a few seconds, logging every position
// change and the growth of the ALSA tap file; "check" compares the tap with an
// offline libopenmpt render of the same module and prints the figures.
//
//   sound_play play MODULE SECONDS TAP LOG     (writes the module first)
//   sound_play check MODULE TAP LOG
//   sound_play silent MODULE SECONDS LOG       (expects the silent clock)
//   sound_play stall MODULE SECONDS LOG        (expects a stream that stops on the way)
//   sound_play resume MODULE SECONDS LOG       (expects the stream to outlive a stop of the process)
//   sound_play returns MODULE SECONDS TAP LOG  (expects a stream that stops on the way and comes back)
#include <libopenmpt/libopenmpt.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "musalib/musalib.h"
#include "platform/player/player.h"
#include "tests/player/test_module.h"

namespace player = platform::player;

namespace {

constexpr int RATE = platform::MIX_RATE;

std::uint64_t file_size(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// ---- a stream that stalls and comes back ---------------------------------------------

// The tap stops growing while the server stands still and grows again when it
// runs on. The music must be in the tap again within 2 s of that, the stream
// must be the output again, and the position must have gone on meanwhile (the
// silent clock bridged the stall), so a show would end on time.
bool returned_in_time(const std::string& tap, const std::vector<std::pair<double, std::uint64_t>>& growth,
                      const std::vector<double>& changes, double t_play, bool silent_at_end) {
  std::vector<std::int16_t> samples;
  {
    std::ifstream in(tap, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    samples.resize(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  }
  double stall_from = -1, back_at = -1, music_at = -1;
  std::uint64_t back_size = 0;
  for (std::size_t i = 1; i < growth.size(); ++i) {
    if (stall_from < 0 && growth[i].first - growth[i - 1].first > 0.5 && growth[i].first > t_play) {
      stall_from = growth[i - 1].first;
      back_at = growth[i].first;
      back_size = growth[i - 1].second;
    }
  }
  if (back_at > 0) {
    for (const auto& [t, size] : growth) {
      if (t < back_at) continue;
      bool sound = false;
      for (std::uint64_t k = back_size / 2; k < size / 2 && k < samples.size(); ++k) sound = sound || samples[k] != 0;
      if (sound) {
        music_at = t;
        break;
      }
    }
  }
  double longest_still = 0;
  for (std::size_t i = 1; i < changes.size(); ++i) longest_still = std::max(longest_still, changes[i] - changes[i - 1]);
  std::printf("stream came back %d time(s): stalled %.2f s, music in the tap again %.2f s after the server ran on; "
              "longest time without a row change %.2f s; output %s at the end\n",
              player::stream_returns(), back_at - stall_from, music_at > 0 ? music_at - back_at : -1.0, longest_still,
              silent_at_end ? "silent" : "stream");
  bool ok = true;
  if (back_at < 0) ok = false, std::fprintf(stderr, "sound_play: the tap never stalled\n");
  if (music_at < 0 || music_at - back_at > 2.0) ok = false, std::fprintf(stderr, "sound_play: not audible again within 2 s\n");
  if (player::stream_returns() < 1 || silent_at_end)
    ok = false, std::fprintf(stderr, "sound_play: the stream was not used again\n");
  if (longest_still > 1.0) ok = false, std::fprintf(stderr, "sound_play: the position stood still during the stall\n");
  return ok;
}

// ---- play -------------------------------------------------------------------------
enum class Expect { stream, silent, stall, resume, returns };

int play(const std::string& module, double seconds, const std::string& tap, const std::string& log_path,
         Expect expect) {
  if (!test_module::write(module)) return 2;
  std::ofstream log(log_path);
  std::atomic<bool> done{false};
  // The tap's growth: when each byte count was first seen.
  std::vector<std::pair<double, std::uint64_t>> growth;
  growth.reserve(200000);
  std::thread watch([&] {
    std::uint64_t last = ~0ull;
    while (!done.load()) {
      const std::uint64_t size = tap.empty() ? 0 : file_size(tap);
      if (size != last) growth.emplace_back(player::now_s(), size), last = size;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  musalib::bind_sound_library();
  const double t_init = player::now_s();
  musalib::INITMUSIC(module.c_str());
  const double t_inited = player::now_s();
  if (musalib::MDL == nullptr) {
    std::fprintf(stderr, "sound_play: the module did not load: %s\n", musalib::ERRSTR);
    done = true;
    watch.join();
    return 1;
  }
  const bool stream = player::output() == player::Output::stream;
  musalib::STARTMUSIC();
  const double t_play = player::now_s();
  std::int32_t order = -1, row = -1;
  std::vector<double> changes;
  while (player::now_s() - t_play < seconds) {
    const std::int32_t o = musalib::SYNCORDER(), r = musalib::SYNCROW();
    if (o != order || r != row) {
      log << "row " << std::fixed << player::now_s() << ' ' << o << ' ' << r << '\n';
      order = o, row = r;
      changes.push_back(player::now_s());
    }
    std::this_thread::sleep_for(std::chrono::microseconds(250));
  }
  const player::Figures f = player::figures();
  const bool silent_at_end = player::output() == player::Output::silent;
  const double t_end = player::now_s();
  musalib::ENDMUSIC();
  const double t_closed = player::now_s();
  musalib::release_sound_library();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  done = true;
  watch.join();
  log << std::fixed << "times " << t_init << ' ' << t_inited << ' ' << t_play << ' ' << t_end << ' ' << t_closed
      << '\n';
  log << "figures " << f.reported_latency_s << ' ' << f.lead_min_s << ' ' << f.lead_max_s << ' ' << f.lead_mean_s
      << ' ' << f.callbacks << ' ' << f.frames_rendered << '\n';
  log << "stream " << (stream ? 1 : 0) << '\n';
  for (const auto& [t, size] : growth) log << "tap " << t << ' ' << size << '\n';
  std::printf("output %s; init %.3f s, close %.3f s; reported latency %.1f ms, audible minus mixed %.1f..%.1f ms "
              "(mean %.1f) over %llu callbacks\n",
              stream ? "stream" : "silent", t_inited - t_init, t_closed - t_end, 1e3 * f.reported_latency_s,
              1e3 * f.lead_min_s, 1e3 * f.lead_max_s, 1e3 * f.lead_mean_s,
              static_cast<unsigned long long>(f.callbacks));
  if ((expect == Expect::silent) == stream) {
    std::fprintf(stderr, "sound_play: expected the %s\n", stream ? "silent clock" : "stream");
    return 1;
  }
  if (expect == Expect::resume && silent_at_end) {
    std::fprintf(stderr, "sound_play: the stream was given up after the process was stopped and continued\n");
    return 1;
  }
  if (expect == Expect::stall) {
    // The silent clock took over and the rows went on to the end.
    const auto late = std::count_if(changes.begin(), changes.end(), [&](double t) { return t > t_end - 1.0; });
    std::printf("stream stopped: output %s at the end, %ld row changes in the last second, close took %.3f s\n",
                silent_at_end ? "silent" : "stream", static_cast<long>(late), t_closed - t_end);
    if (!silent_at_end || late < 8 || t_closed - t_end > 1.0) {
      std::fprintf(stderr, "sound_play: the silent clock did not take over from the stopped stream\n");
      return 1;
    }
  }
  if (expect == Expect::returns && !returned_in_time(tap, growth, changes, t_play, silent_at_end)) return 1;
  if (order < 0 || (order == 0 && row <= 0)) {
    std::fprintf(stderr, "sound_play: the position never moved\n");
    return 1;
  }
  return 0;
}

// ---- check ------------------------------------------------------------------------
struct Log {
  std::vector<std::pair<double, std::pair<int, int>>> rows;
  std::vector<std::pair<double, std::uint64_t>> tap;
  double t_init = 0, t_inited = 0, t_play = 0, t_end = 0, t_closed = 0;
  double latency = 0, lead_min = 0, lead_max = 0, lead_mean = 0;
};

Log read_log(const std::string& path) {
  Log l;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string kind;
    s >> kind;
    if (kind == "row") {
      double t;
      int o, r;
      s >> t >> o >> r;
      l.rows.push_back({t, {o, r}});
    } else if (kind == "tap") {
      double t;
      std::uint64_t n;
      s >> t >> n;
      l.tap.emplace_back(t, n);
    } else if (kind == "times") {
      s >> l.t_init >> l.t_inited >> l.t_play >> l.t_end >> l.t_closed;
    } else if (kind == "figures") {
      s >> l.latency >> l.lead_min >> l.lead_max >> l.lead_mean;
    }
  }
  return l;
}

double level_db(const std::int16_t* s, std::size_t n) {
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(s[i]) * s[i];
  return 10.0 * std::log10(sum / static_cast<double>(n) + 1e-12);
}

int check(const std::string& tap_path, const std::string& log_path) {
  std::ifstream tf(tap_path, std::ios::binary);
  std::vector<std::int16_t> tap((std::istreambuf_iterator<char>(tf)), std::istreambuf_iterator<char>());
  tf.clear();
  tf.seekg(0, std::ios::end);
  const std::size_t bytes = static_cast<std::size_t>(tf.tellg());
  tap.resize(bytes / 2);
  tf.seekg(0);
  tf.read(reinterpret_cast<char*>(tap.data()), static_cast<std::streamsize>(tap.size() * 2));
  const std::size_t tap_frames = tap.size() / 2;
  const Log log = read_log(log_path);
  int failures = 0;

  // The offline render, with the player's settings and in the player's chunks
  // (libopenmpt's output depends a little on how it is asked for it), and
  // where each row begins, to 16 frames.
  const std::vector<std::uint8_t> bytes_mod = test_module::make();
  auto open_module = [&] {
    openmpt_module* m = openmpt_module_create_from_memory2(bytes_mod.data(), bytes_mod.size(),
                                                           openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
                                                           nullptr, nullptr, nullptr, nullptr);
    if (m != nullptr) player::prepare_module(m);
    return m;
  };
  const std::size_t frames = tap_frames + RATE;
  std::vector<std::int16_t> ref(2 * frames);
  openmpt_module* mod = open_module();
  if (mod == nullptr) return 2;
  for (std::size_t at = 0; at < frames; at += player::CHUNK_FRAMES)
    openmpt_module_read_interleaved_stereo(mod, RATE, std::min(player::CHUNK_FRAMES, frames - at), ref.data() + 2 * at);
  openmpt_module_destroy(mod);
  constexpr std::size_t STEP = 16;
  std::vector<std::pair<std::size_t, std::pair<int, int>>> row_starts;
  std::vector<std::int16_t> scratch(2 * STEP);
  mod = open_module();
  for (std::size_t at = 0; at < frames; at += STEP) {
    const std::pair<int, int> pos(openmpt_module_get_current_order(mod), openmpt_module_get_current_row(mod));
    if (row_starts.empty() || row_starts.back().second != pos) row_starts.push_back({at, pos});
    openmpt_module_read_interleaved_stereo(mod, RATE, STEP, scratch.data());
  }
  openmpt_module_destroy(mod);

  auto first_sound = [](const std::vector<std::int16_t>& v) {
    std::size_t i = 0;
    while (i < v.size() && v[i] == 0) ++i;
    return i / 2;
  };
  const std::size_t tap_start = first_sound(tap), ref_start = first_sound(ref);
  if (tap_start >= tap_frames || tap_start < ref_start) {
    std::printf("FAIL: the tap holds no music (%zu frames)\n", tap_frames);
    return 1;
  }
  const std::size_t offset = tap_start - ref_start;  // tap frame of the module's frame 0
  // The tap ends in silence after the module was freed; compare up to its last sound.
  std::size_t tap_end = tap_frames;
  while (tap_end > offset && tap[2 * tap_end - 1] == 0 && tap[2 * tap_end - 2] == 0) --tap_end;
  const std::size_t span = tap_end - offset;
  std::size_t differ = 0, first_differ = 0, last_differ = 0;
  for (std::size_t i = 0; i < span; ++i) {
    if (tap[2 * (offset + i)] == ref[2 * i] && tap[2 * (offset + i) + 1] == ref[2 * i + 1]) continue;
    if (differ++ == 0) first_differ = i;
    last_differ = i;
  }
  std::printf("tap: %zu frames (%.3f s), %zu of leading silence, %zu frames of music compared: %zu differ",
              tap_frames, static_cast<double>(tap_frames) / RATE, offset, span, differ);
  if (differ != 0) std::printf(" (music frames %zu to %zu)", first_differ, last_differ);
  std::printf("\n");
  if (differ != 0) {
    // Not bit for bit (a sound server that inserted silence): every second's level within 0.1 dB.
    double worst = 0;
    for (std::size_t s = 0; (s + 1) * RATE <= span; ++s) {
      const double a = level_db(tap.data() + 2 * (offset + s * RATE), 2 * RATE);
      const double b = level_db(ref.data() + 2 * s * RATE, 2 * RATE);
      worst = std::max(worst, std::fabs(a - b));
    }
    std::printf("per-second level: worst difference %.3f dB\n", worst);
    if (worst > 0.1) ++failures, std::printf("FAIL: the tap is not the music\n");
  }
  if (static_cast<double>(span) / RATE < 2.0) ++failures, std::printf("FAIL: less than 2 s of music tapped\n");

  // Frames against the wall clock: the tap's rate over its steady part, and the total.
  std::vector<std::pair<double, double>> pts;
  for (const auto& [t, size] : log.tap)
    if (t > log.t_play + 0.5 && t < log.t_end - 0.2) pts.emplace_back(t, static_cast<double>(size) / 4.0);
  if (pts.size() >= 2) {
    const double rate = (pts.back().second - pts.front().second) / (pts.back().first - pts.front().first);
    const double wall = log.t_closed - log.t_inited;
    std::printf("tap grows at %.1f frames/s (%.2f%% off %d); %.3f s tapped in %.3f s of stream\n", rate,
                100.0 * (rate / RATE - 1.0), RATE, static_cast<double>(tap_frames) / RATE, wall);
    if (std::fabs(rate / RATE - 1.0) > 0.01) ++failures, std::printf("FAIL: the tap does not keep wall-clock pace\n");
    if (std::fabs(static_cast<double>(tap_frames) / RATE - wall) > 0.35)
      ++failures, std::printf("FAIL: the frame count does not match the wall clock\n");
  } else {
    ++failures, std::printf("FAIL: too few tap samples\n");
  }

  // The reported row against the tap: when the row's first frame reached ALSA.
  auto written_at = [&](std::size_t frame) {
    const std::uint64_t need = 4ull * (frame + 1);
    for (const auto& [t, size] : log.tap)
      if (size >= need) return t;
    return -1.0;
  };
  std::vector<double> follow;
  for (const auto& [t, pos] : log.rows) {
    if (pos == std::pair<int, int>(0, 0)) continue;
    for (const auto& [frame, p] : row_starts) {
      if (p != pos) continue;
      const double w = written_at(offset + frame);
      if (w > 0 && t - w > -0.5 && t - w < 1.0) follow.push_back(t - w);
      break;
    }
  }
  if (!follow.empty()) {
    std::sort(follow.begin(), follow.end());
    double mean = 0;
    for (double d : follow) mean += d;
    mean /= static_cast<double>(follow.size());
    std::printf("row change reported after its first frame appeared in the tap: mean %.1f ms, min %.1f, median %.1f, max %.1f "
                "(%zu rows); stream's reported latency %.1f ms, audible minus mixed %.1f..%.1f ms\n",
                1e3 * mean, 1e3 * follow.front(), 1e3 * follow[follow.size() / 2], 1e3 * follow.back(),
                follow.size(), 1e3 * log.latency, 1e3 * log.lead_min, 1e3 * log.lead_max);
  }
  std::printf("%s\n", failures == 0 ? "sound path: ok" : "sound path: FAILED");
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "play" && argc == 6) return play(argv[2], std::atof(argv[3]), argv[4], argv[5], Expect::stream);
  if (mode == "silent" && argc == 5) return play(argv[2], std::atof(argv[3]), "", argv[4], Expect::silent);
  if (mode == "resume" && argc == 5) return play(argv[2], std::atof(argv[3]), "", argv[4], Expect::resume);
  if (mode == "stall" && argc == 5) return play(argv[2], std::atof(argv[3]), "", argv[4], Expect::stall);
  if (mode == "returns" && argc == 6) return play(argv[2], std::atof(argv[3]), argv[4], argv[5], Expect::returns);
  if (mode == "check" && argc == 5) return check(argv[3], argv[4]);
  std::fprintf(stderr,
               "usage: sound_play play|returns MODULE SECONDS TAP LOG | silent|stall|resume MODULE SECONDS LOG | check MODULE TAP LOG\n");
  return 2;
}
