#include "platform/posix/noise.h"

#include <string_view>

namespace platform::terminal {

namespace {

// How the libraries' own lines begin.
constexpr std::string_view NOISE_STARTS[] = {
    "ALSA lib ",                    // alsa-lib's default error handler
    "Cannot connect to server",     // JACK's client library, no server
    "jack server is not running",   // the same
    "JackShmReadWritePtr",          // the same
    "[E][",                         // PipeWire's log: errors
    "[W][",                         // and warnings
};

// PortAudio's PA_ENSURE and PA_UNLESS: "Expression '<code>' failed in
// '<file>', line: <n>".
constexpr std::string_view EXPRESSION = "Expression '";
constexpr std::string_view FAILED_IN = "' failed in '";

}  // namespace

bool library_noise(const char* line, std::size_t size) {
  const std::string_view text(line, size);
  for (const std::string_view start : NOISE_STARTS) {
    if (text.substr(0, start.size()) == start) return true;
  }
  return text.substr(0, EXPRESSION.size()) == EXPRESSION && text.find(FAILED_IN) != std::string_view::npos;
}

}  // namespace platform::terminal
