// Shared by the soundtrack tests: the committed module and the score, read
// from the source tree.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

inline std::string score_path() { return std::string(QUORVANEL_SOURCE_DIR) + "/data/score/quorvanel.score"; }
inline std::string module_path() { return std::string(QUORVANEL_SOURCE_DIR) + "/quorvanel.mod"; }

}  // namespace soundtrack_test
