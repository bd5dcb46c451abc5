// A small four-channel ProTracker module made in memory, for the player's
// tests, the sound path's end-to-end check and the benchmark: five orders of
// three short patterns (16 rows each, ended by a pattern break), three
// synthesized samples (a looped square, a looped sine, a decaying noise
// burst), a speed command and two tempo changes. About five seconds long.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace test_module {

constexpr int ROWS_PLAYED = 16;  // each pattern breaks after row 15
constexpr int ORDERS = 5;
constexpr std::uint8_t ORDER_LIST[ORDERS] = {0, 1, 2, 1, 0};

inline void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v >> 8);
  out[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}

// One pattern cell: sample 1..31 (0 none), Amiga period (0 none), effect, parameter.
inline void put_cell(std::vector<std::uint8_t>& out, std::size_t at, int sample, int period, int effect, int param) {
  out[at] = static_cast<std::uint8_t>((sample & 0xF0) | ((period >> 8) & 0x0F));
  out[at + 1] = static_cast<std::uint8_t>(period & 0xFF);
  out[at + 2] = static_cast<std::uint8_t>(((sample & 0x0F) << 4) | (effect & 0x0F));
  out[at + 3] = static_cast<std::uint8_t>(param);
}

inline std::vector<std::uint8_t> make() {
  constexpr int periods[8] = {428, 381, 339, 320, 285, 254, 226, 214};  // C-2 .. C-3
  constexpr std::size_t square_len = 64, sine_len = 128, noise_len = 4000;
  constexpr std::size_t header = 1084, pattern_bytes = 64 * 4 * 4, patterns = 3;
  std::vector<std::uint8_t> out(header + patterns * pattern_bytes + square_len + sine_len + noise_len, 0);
  const char title[] = "quorvanel test";
  for (std::size_t i = 0; i + 1 < sizeof title; ++i) out[i] = static_cast<std::uint8_t>(title[i]);

  // Sample headers at 20 + 30 * (n - 1): name, length and loop in words.
  struct Sample {
    std::size_t length;
    int volume;
    std::size_t loop_start, loop_length;
  };
  const Sample samples[3] = {{square_len, 40, 0, square_len}, {sine_len, 64, 0, sine_len}, {noise_len, 64, 0, 2}};
  for (int s = 0; s < 3; ++s) {
    const std::size_t at = 20 + 30 * static_cast<std::size_t>(s);
    out[at] = static_cast<std::uint8_t>('a' + s);
    put16(out, at + 22, static_cast<std::uint16_t>(samples[s].length / 2));
    out[at + 24] = 0;  // finetune
    out[at + 25] = static_cast<std::uint8_t>(samples[s].volume);
    put16(out, at + 26, static_cast<std::uint16_t>(samples[s].loop_start / 2));
    put16(out, at + 28, static_cast<std::uint16_t>(samples[s].loop_length / 2));
  }
  out[950] = ORDERS;
  out[951] = 127;
  for (int i = 0; i < ORDERS; ++i) out[952 + static_cast<std::size_t>(i)] = ORDER_LIST[i];
  out[1080] = 'M';
  out[1081] = '.';
  out[1082] = 'K';
  out[1083] = '.';

  for (std::size_t p = 0; p < patterns; ++p) {
    const std::size_t base = header + p * pattern_bytes;
    for (int row = 0; row < ROWS_PLAYED; ++row) {
      const std::size_t at = base + static_cast<std::size_t>(row) * 16;
      const int note = (row * 3 + static_cast<int>(p) * 2) % 8;
      // Channel 0: the square melody; channel 1: a sine bass every 4 rows;
      // channel 2: a noise hit every 2 rows; channel 3: the commands.
      if (row % 2 == 0 || p == 1) put_cell(out, at, 1, periods[note], 0, 0);
      if (row % 4 == 0) put_cell(out, at + 4, 2, periods[(note + 4) % 8] * 2, 0, 0);
      if (row % 2 == 0) put_cell(out, at + 8, 3, periods[7], 0xC, row % 4 == 0 ? 64 : 32);
      int effect = 0, param = 0;
      if (row == 0 && p == 0) effect = 0xF, param = 3;          // speed 3
      if (row == 0 && p == 1) effect = 0xF, param = 150;        // tempo 150
      if (row == 8 && p == 2) effect = 0xF, param = 110;        // tempo 110
      if (row == ROWS_PLAYED - 1) effect = 0xD, param = 0;      // next pattern
      put_cell(out, at + 12, 0, 0, effect, param);
    }
  }

  std::size_t at = header + patterns * pattern_bytes;
  for (std::size_t i = 0; i < square_len; ++i) out[at + i] = static_cast<std::uint8_t>(i < square_len / 2 ? 90 : -90);
  at += square_len;
  for (std::size_t i = 0; i < sine_len; ++i)
    out[at + i] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(100.0 * std::sin(6.283185307179586 * i / sine_len))));
  at += sine_len;
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < noise_len; ++i) {
    seed = seed * 1103515245u + 12345u;
    const double envelope = 1.0 - static_cast<double>(i) / noise_len;
    const int v = static_cast<int>(static_cast<std::int8_t>(seed >> 16)) ;
    out[at + i] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(v * envelope)));
  }
  return out;
}

inline bool write(const std::string& path) {
  const std::vector<std::uint8_t> bytes = make();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

}  // namespace test_module
