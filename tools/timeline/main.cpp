// quorvanel-timeline [--chunk MS] [--levels [--score FILE]] [MODULE]
// Prints the show's timeline as MODULE (default quorvanel.mod) makes it: each
// scene's start, end and length in seconds from playback start, and then
// every scene the music makes too short or too long. With --levels it also
// prints peak, RMS and loudness per order and, given the score, per part of
// the piece with its notes per second, then the mix as a listener meets it:
// each channel's loss through a 200 Hz high pass (a small speaker), the note
// nearest to every scene start, and how long every crash rings; last, the
// gated integrated loudness, the true peak, the shares of the 2-6 kHz band
// and of the air above 8 kHz, and left against right in octave bands.
// Exit code 0 when every scene fits, 1 when one does not, 2 on a bad module.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "tools/modgen/modgen.h"
#include "tools/timeline/mix.h"
#include "tools/timeline/band_levels.h"
#include "tools/timeline/timeline.h"

namespace {

bool read_file(const char* name, std::string& text) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return true;
}

void print_level(const char* label, const timeline::Level& l) {
  std::printf("%-22s %7.2f %7.2f  %6.1f %6.1f %6.1f\n", label, l.start_s, l.end_s, l.peak_db, l.rms_db,
              l.loudness);
}

// The mix figures of the score's parts, channels, scene starts and crashes.
bool print_mix(const std::vector<std::uint8_t>& bytes, const modgen::Score& score,
               const timeline::MusicTrace& trace, const timeline::Show& show,
               const std::vector<timeline::Level>& orders, std::string& error) {
  const timeline::RowStarts starts = timeline::row_starts(trace);
  const std::vector<timeline::Onset> onsets = timeline::note_onsets(score, starts);
  std::printf("\n%-22s %7s %7s  %6s %6s %6s %7s\n", "part", "start", "end", "peak", "rms", "LUFS", "notes/s");
  for (const modgen::Part& p : score.parts) {
    char label[64];
    std::snprintf(label, sizeof label, "%s %d-%d%s", p.name.c_str(), p.first, p.last, p.quiet ? " (quiet)" : "");
    const timeline::Level l = timeline::combine(orders, p.first, p.last);
    std::printf("%-22s %7.2f %7.2f  %6.1f %6.1f %6.1f %7.1f\n", label, l.start_s, l.end_s, l.peak_db, l.rms_db,
                l.loudness, timeline::notes_per_second(onsets, starts, p.first, p.last));
  }
  std::printf("\n%-22s %s\n", "channel alone", "loss through a 200 Hz high pass");
  for (int ch = 0; ch < modgen::CHANNELS; ++ch) {
    double loss = 0;
    if (!timeline::highpass_loss(bytes, ch, 200.0, loss, error)) return false;
    std::printf("%-22d %5.1f dB\n", ch + 1, loss);
  }
  std::printf("\n%-6s %8s  %s\n", "scene", "start", "nearest note (ms from the start, channel, order, row)");
  int marked = 0;
  for (const timeline::SceneAccent& a : timeline::scene_accents(show, onsets, 0.045, 0.125)) {
    marked += a.marked ? 1 : 0;
    std::printf("%-6d %8.3f  %+6.0f ms  channel %d  order %d row %d%s\n", a.scene, a.start_s,
                (a.nearest.time_s - a.start_s) * 1000.0, a.nearest.channel + 1, a.nearest.order, a.nearest.row,
                a.marked ? "" : "  (none within -45..+125 ms)");
  }
  std::printf("scene starts with a note within -45..+125 ms: %d\n", marked);
  std::printf("\n%-22s %7s %7s %7s\n", "crash", "at", "heard", "sample");
  for (const modgen::SampleDecl& decl : score.samples) {
    if (decl.kind != "cymbal") continue;
    std::vector<timeline::Ring> rings;
    if (!timeline::rings_of(score, starts, decl.slot, rings, error)) return false;
    for (const timeline::Ring& r : rings) {
      char label[64];
      std::snprintf(label, sizeof label, "%s, order %d row %d", decl.name.c_str(), r.onset.order, r.onset.row);
      std::printf("%-30s %7.2f %5.2f s %5.2f s\n", label, r.onset.time_s, r.heard_s, r.sample_s);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* module_name = "quorvanel.mod";
  const char* score_name = nullptr;
  int chunk_ms = 1;
  bool levels = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--chunk") == 0 && i + 1 < argc) {
      chunk_ms = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--levels") == 0) {
      levels = true;
    } else if (std::strcmp(argv[i], "--score") == 0 && i + 1 < argc) {
      score_name = argv[++i];
    } else if (argv[i][0] == '-') {
      std::cerr << "usage: quorvanel-timeline [--chunk MS] [--levels [--score FILE]] [MODULE]\n";
      return 2;
    } else {
      module_name = argv[i];
    }
  }
  std::string text;
  if (!read_file(module_name, text)) {
    std::cerr << "quorvanel-timeline: cannot read " << module_name << "\n";
    return 2;
  }
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  std::string error;
  timeline::MusicTrace trace;
  if (!timeline::trace_module(bytes, chunk_ms, 30.0, trace, error)) {
    std::cerr << "quorvanel-timeline: " << module_name << ": " << error << "\n";
    return 2;
  }
  std::printf("%s: %d orders, %.3f s\n", module_name, trace.orders, trace.duration_s);
  timeline::Show show = timeline::simulate(trace);
  std::fputs(timeline::format_show(show).c_str(), stdout);

  if (levels) {
    std::vector<timeline::Level> orders;
    timeline::Level whole;
    if (!timeline::measure_orders(bytes, orders, whole, error)) {
      std::cerr << "quorvanel-timeline: " << error << "\n";
      return 2;
    }
    std::printf("\n%-22s %7s %7s  %6s %6s %6s\n", "order", "start", "end", "peak", "rms", "LUFS");
    for (const timeline::Level& l : orders) {
      char label[32];
      std::snprintf(label, sizeof label, "%d", l.first_order);
      print_level(label, l);
    }
    if (score_name != nullptr) {
      std::string score_text;
      modgen::Score score;
      if (!read_file(score_name, score_text) ||
          !modgen::parse_score(score_text, score_name, score, error)) {
        std::cerr << "quorvanel-timeline: cannot read the parts of " << score_name << ": " << error << "\n";
        return 2;
      }
      if (!print_mix(bytes, score, trace, show, orders, error)) {
        std::cerr << "quorvanel-timeline: " << error << "\n";
        return 2;
      }
    }
    print_level("whole", whole);
    timeline::Spectrum spectrum;
    if (!timeline::measure_spectrum(bytes, spectrum, error)) {
      std::cerr << "quorvanel-timeline: " << error << "\n";
      return 2;
    }
    std::printf("\nintegrated loudness %.1f LUFS, true peak %.1f dBTP\n", spectrum.integrated_lufs,
                spectrum.true_peak_db);
    std::printf("share of the sound: 2-6 kHz %.1f dB, above 8 kHz %.1f dB\n", spectrum.presence_db,
                spectrum.air_db);
    std::printf("%-16s %7s %7s %7s\n", "band", "left", "right", "L-R");
    for (const timeline::Band& b : spectrum.bands)
      std::printf("%5.0f-%5.0f Hz    %5.1f dB %5.1f dB %+5.1f dB\n", b.low_hz, b.high_hz, b.left_db, b.right_db,
                  b.left_db - b.right_db);
  }

  std::vector<std::string> faults = timeline::check_show(show);
  for (const std::string& f : faults) std::printf("fault: %s\n", f.c_str());
  return faults.empty() ? 0 : 1;
}
