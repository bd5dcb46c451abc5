// A small ProTracker module made by the tests: known lengths of every order,
// so the times at which the music reaches each order are known exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace capture_test {

struct SynthOrder {
  int speed;  // ticks a row
  int tempo;  // beats a minute (a tick lasts 2.5 / tempo seconds)
};

// Four channels, one pattern for each order (64 rows), a looped square-wave
// instrument playing on rows 0, 16, 32 and 48 of every pattern.
std::vector<std::uint8_t> synth_module(const std::vector<SynthOrder>& orders);

// Seconds from the start of the music to the first row of each order, and
// one more entry: the length of the whole module.
std::vector<double> order_starts(const std::vector<SynthOrder>& orders);

bool write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace capture_test
