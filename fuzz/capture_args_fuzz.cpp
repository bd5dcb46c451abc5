// Fuzz target: quorvanel-capture's command line. The input is the arguments,
// separated by zero bytes. Any arguments give a command or a message naming
// what is wrong, never a crash; a command parsed is one the program can run
// (a frame or a show with what it needs).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/capture/args.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "capture_args_fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string arg;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += static_cast<char>(data[i]);
    }
  }
  if (!arg.empty() || size == 0) args.push_back(arg);
  if (args.size() > 64) return 0;
  capture::Arguments parsed;
  std::string error;
  const bool ok = capture::parse_arguments(args, parsed, error);
  if (!ok && error.empty()) fail("refused without a message", args.empty() ? "" : args[0]);
  if (ok) {
    if (!error.empty()) fail("parsed, with a message", error);
    if (parsed.mode == capture::Arguments::Mode::show && parsed.dir.empty()) fail("a show without a folder", "");
    if (parsed.mode == capture::Arguments::Mode::frame && (parsed.scene < 1 || parsed.scene > 22))
      fail("a frame of no scene", std::to_string(parsed.scene));
    for (const int c : {parsed.counters.counter, parsed.counters.counter2, parsed.counters.counter3,
                        parsed.counters.counter4, parsed.counters.sync})
      if (c < 0 || c > 1023) fail("a counter out of range", std::to_string(c));
    if (parsed.jobs < 0 || parsed.jobs > 256) fail("a count of jobs out of range", std::to_string(parsed.jobs));
    if (!(parsed.max_seconds >= 0 && parsed.max_seconds <= 86400))
      fail("a time limit out of range", std::to_string(parsed.max_seconds));
  }
  if (capture::usage() == nullptr) fail("no help text", "");
  return 0;
}
