/*
 * Runs the capture program through the shell, collecting its output from a pipe, and gives tests
 * an emptied folder and a way to load whole files.
 */
#include "tests/capture/run_program.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace capture_test {

namespace {
std::string shell_word(const std::string& s) {
  std::string q = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and reopens it: a'b becomes 'a'\''b'.
  for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
}  // namespace

RunResult run_capture(const std::vector<std::string>& args) {
  std::string cmd = shell_word(CAPTURE_PROGRAM);
  for (const std::string& a : args) cmd += " " + shell_word(a);
  cmd += " 2>&1";
  RunResult r;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int status = pclose(p);
  // The wait status: the exit code in bits 8..15 when the low seven bits
  // (the signal that ended it) are zero.
  r.exit_code = (status & 0x7F) == 0 ? (status >> 8) & 0xFF : -1;
  return r;
}

std::string scratch_dir(const std::string& name) {
  const auto dir = std::filesystem::path(QUORVANEL_BINARY_DIR) / "test-output" / "capture" / name;
  // Files left by an earlier run would mix with the new ones, so a second call with the same name
  // also wipes the first call's files.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

bool read_file(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace capture_test
