// platform/posix/noise: which lines on standard error are the sound
// libraries' own noise. Pure, like the encoder: the terminal code holds
// standard error while the program's screen is shown and asks here, line by
// line, what to leave out when it writes the held lines on the terminal.
//
// When an output device dies under a playing stream, PortAudio's ALSA code
// prints the expressions that failed ("Expression '...' failed in
// 'src/hostapi/alsa/pa_linux_alsa.c', line: 3665"), and ALSA, JACK and
// PipeWire may print their own complaints. None of it tells a user anything
// the program's own one-line notice does not.
#pragma once

#include <cstddef>

namespace platform::terminal {

// The line (its bytes, with or without the line break) is library noise.
bool library_noise(const char* line, std::size_t size);

}  // namespace platform::terminal
