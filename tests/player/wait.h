// Waiting on the player's own thread in tests: a bound generous enough for a
// loaded machine, never a timing assertion.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace player_test {

// Polls done() every 2 ms until it holds (true) or max_s have passed (false).
inline bool wait_for(const std::function<bool()>& done, double max_s = 20.0) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(max_s);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace player_test
