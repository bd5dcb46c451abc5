// sync_probe: records the show on the test sound path and measures what a
// viewer perceives of its sync (see probe.h).
//
//   sync_probe run DIR PROGRAM WORKDIR MODULE   record into DIR (PROGRAM started in
//                                               WORKDIR), then analyse
//   sync_probe analyse DIR MODULE               analyse a recording kept in DIR
//   sync_probe summary DIR...                   the runs' results side by side
//
// run and analyse print the figures and write DIR/results.txt; exit code 0
// when every event was found within -60..+60 ms and the show ended with 0,
// 1 when not, 2 when the recording or the analysis could not be made.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/sync_probe/probe.h"

namespace {

int judge(const probe::Analysis& a) {
  int failures = 0;
  for (const probe::Event& e : a.events) {
    if (!e.found) {
      std::printf("FAIL: %s: no frame found\n", e.name.c_str());
      ++failures;
    } else if (std::fabs(e.offset_ms) > probe::LIMIT_MS) {
      std::printf("FAIL: %s: seen %+.1f ms from heard, outside -%.0f..+%.0f ms\n", e.name.c_str(), e.offset_ms,
                  probe::LIMIT_MS, probe::LIMIT_MS);
      ++failures;
    }
  }
  if (a.exit_code != 0) {
    std::printf("FAIL: the show ended with exit code %d\n", a.exit_code);
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}

int analyse_and_report(const std::string& dir, const probe::Recording& rec, const std::string& module) {
  probe::Analysis a;
  std::string error;
  if (!probe::analyse(rec, module, a, error)) {
    std::fprintf(stderr, "sync_probe: %s\n", error.c_str());
    return 2;
  }
  std::fputs(probe::format(a).c_str(), stdout);
  std::ofstream(dir + "/results.txt") << probe::results(a);
  return judge(a);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  std::string error;
  if (command == "run" && argc == 6) {
    probe::RecordArgs args;
    args.program = argv[3];
    args.directory = argv[4];
    if (const char* silent = std::getenv("QUORVANEL_SYNC_SILENT")) args.answers = std::strcmp(silent, "1") != 0;
    probe::Recording rec;
    if (!probe::record(args, rec, error) || !probe::save(argv[2], rec, error)) {
      std::fprintf(stderr, "sync_probe: %s\n", error.c_str());
      return 2;
    }
    return analyse_and_report(argv[2], rec, argv[5]);
  }
  if (command == "analyse" && argc == 4) {
    probe::Recording rec;
    if (!probe::load(argv[2], rec, error)) {
      std::fprintf(stderr, "sync_probe: %s\n", error.c_str());
      return 2;
    }
    return analyse_and_report(argv[2], rec, argv[3]);
  }
  if (command == "summary" && argc > 2) {
    std::vector<std::string> texts;
    for (int i = 2; i < argc; ++i) {
      std::ifstream in(std::string(argv[i]) + "/results.txt");
      texts.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::fputs(probe::summarise(texts).c_str(), stdout);
    return 0;
  }
  std::fprintf(stderr,
               "usage: sync_probe run DIR PROGRAM WORKDIR MODULE\n"
               "       sync_probe analyse DIR MODULE\n"
               "       sync_probe summary DIR...\n");
  return 2;
}
