// Shared by the soundtrack tests: the committed module and the score, read
// from the source tree.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/timeline/timeline.h"

namespace soundtrack_test {

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::string s = read_text(path);
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

// The two measures a part's level is judged by: the plain RMS, and the
// weighted loudness, which discounts the deep bass the way the ear does.
struct LevelMeasure {
  const char* name;
  double (*of)(const timeline::Level&);
};
inline constexpr LevelMeasure LEVEL_MEASURES[] = {
    {"RMS", [](const timeline::Level& l) { return l.rms_db; }},
    {"loudness", [](const timeline::Level& l) { return l.loudness; }},
};

inline std::string score_path() { return std::string(QUORVANEL_SOURCE_DIR) + "/data/score/quorvanel.score"; }
inline std::string module_path() { return std::string(QUORVANEL_SOURCE_DIR) + "/quorvanel.mod"; }

}  // namespace soundtrack_test
