/*
 * Builds a four-channel MOD file in memory with one pattern per order, and works out from the same
 * speeds and tempos when each order starts, so that tests can check a capture against known times.
 */
#include "tests/capture/synth_module.h"

#include <cstring>
#include <fstream>

namespace capture_test {

namespace {

void put_be16(std::vector<std::uint8_t>& out, std::size_t at, unsigned v) {
  out[at] = static_cast<std::uint8_t>(v >> 8);
  out[at + 1] = static_cast<std::uint8_t>(v);
}

// One cell of a pattern: sample, period, effect and its parameter.
void put_note(std::vector<std::uint8_t>& out, std::size_t at, int sample, int period, int effect,
              int param) {
  // The sample number is split between bytes 0 and 2, sharing them with the period's top bits and
  // the effect: sample 1, period 428 (0x1AC), effect 0xF, parameter 8 gives 01 AC 1F 08.
  out[at] = static_cast<std::uint8_t>((sample & 0xF0) | ((period >> 8) & 0x0F));
  out[at + 1] = static_cast<std::uint8_t>(period & 0xFF);
  out[at + 2] = static_cast<std::uint8_t>(((sample & 0x0F) << 4) | (effect & 0x0F));
  out[at + 3] = static_cast<std::uint8_t>(param);
}

}  // namespace

std::vector<std::uint8_t> synth_module(const std::vector<SynthOrder>& orders) {
  constexpr std::size_t HEADER = 1084, PATTERN = 1024;
  constexpr int SAMPLE_BYTES = 64;
  const std::size_t n = orders.size();
  std::vector<std::uint8_t> out(HEADER + n * PATTERN + SAMPLE_BYTES, 0);
  std::memcpy(out.data(), "capture test", 12);
  // Sample 1: a looped square wave at full volume.
  const std::size_t s1 = 20;
  std::memcpy(&out[s1], "square", 6);
  // Lengths count 16-bit words, so 64 bytes are stored as 32.
  put_be16(out, s1 + 22, SAMPLE_BYTES / 2);
  out[s1 + 25] = 64;
  put_be16(out, s1 + 26, 0);
  put_be16(out, s1 + 28, SAMPLE_BYTES / 2);
  for (int i = 1; i < 31; ++i) put_be16(out, 20 + i * 30 + 28, 1);
  // At most 128 orders fit before the tag at 1080.
  out[950] = static_cast<std::uint8_t>(n);
  out[951] = 127;
  for (std::size_t i = 0; i < n; ++i) out[952 + i] = static_cast<std::uint8_t>(i);
  std::memcpy(&out[1080], "M.K.", 4);
  static const int PERIODS[4] = {428, 381, 339, 320};
  for (std::size_t p = 0; p < n; ++p) {
    const std::size_t base = HEADER + p * PATTERN;
    // Row 0: the order's speed and tempo, and a note.
    put_note(out, base + 0, 1, PERIODS[p % 4], 0xF, orders[p].speed);
    // Effect F sets the speed below 32 and the tempo from 32 up, so each takes its own channel and
    // must stay in its range.
    put_note(out, base + 4, 0, 0, 0xF, orders[p].tempo);
    for (int row = 16; row < 64; row += 16) put_note(out, base + row * 16, 1, PERIODS[row / 16], 0, 0);
  }
  const std::size_t data = HEADER + n * PATTERN;
  for (int i = 0; i < SAMPLE_BYTES; ++i) out[data + i] = static_cast<std::uint8_t>(i < SAMPLE_BYTES / 2 ? 0x40 : 0xC0);
  return out;
}

std::vector<double> order_starts(const std::vector<SynthOrder>& orders) {
  std::vector<double> starts{0.0};
  // An order lasts 64 rows of speed ticks, 2.5 / tempo seconds each: speed 2 at tempo 250 gives
  // 1.28 s. The extra last entry is the module's end.
  for (const SynthOrder& o : orders) starts.push_back(starts.back() + 64.0 * o.speed * 2.5 / o.tempo);
  return starts;
}

bool write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace capture_test
