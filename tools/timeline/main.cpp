// quorvanel-timeline [--chunk MS] [--levels [--score FILE]] [MODULE]
// Prints the show's timeline as MODULE (default quorvanel.mod) makes it: each
// scene's start, end and length in seconds from playback start, and then
// every scene the music makes too short or too long. With --levels it also
// prints peak, RMS and loudness per order and, given the score, per part of
// the piece.
// Exit code 0 when every scene fits, 1 when one does not, 2 on a bad module.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "tools/modgen/modgen.h"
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
      std::printf("\n%-22s %7s %7s  %6s %6s %6s\n", "part", "start", "end", "peak", "rms", "LUFS");
      for (const modgen::Part& p : score.parts) {
        char label[64];
        std::snprintf(label, sizeof label, "%s %d-%d%s", p.name.c_str(), p.first, p.last,
                      p.quiet ? " (quiet)" : "");
        print_level(label, timeline::combine(orders, p.first, p.last));
      }
    }
    print_level("whole", whole);
  }

  std::vector<std::string> faults = timeline::check_show(show);
  for (const std::string& f : faults) std::printf("fault: %s\n", f.c_str());
  return faults.empty() ? 0 : 1;
}
