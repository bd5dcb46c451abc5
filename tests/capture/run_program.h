// Runs quorvanel-capture as a user does and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace capture_test {

struct RunResult {
  int exit_code = -1;
  std::string output;  // standard output and standard error together
};

// The arguments are quoted for the shell; the program is the one built.
RunResult run_capture(const std::vector<std::string>& args);

// A fresh folder under the build tree for one test's files.
std::string scratch_dir(const std::string& name);

bool read_file(const std::string& path, std::string& bytes);

}  // namespace capture_test
