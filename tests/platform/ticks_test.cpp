// The tick count of the real platform: milliseconds from a clock that only
// rises, and a sleep that lasts at least what was asked.
#include "platform/ticks.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>

namespace {

TEST(Ticks, MillisecondsOfTheMonotonicClock) {
  struct timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const auto before = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
  const std::uint32_t t = platform::tick_ms();
  // The same clock, cut to 32 bits: a few milliseconds apart at most.
  EXPECT_LT(static_cast<std::uint32_t>(t - before), 1000u);
}

TEST(Ticks, SleepLastsAtLeastItsTime) {
  const std::uint32_t start = platform::tick_ms();
  platform::sleep_ms(30);
  const std::uint32_t slept = platform::tick_ms() - start;
  EXPECT_GE(slept, 30u);
  EXPECT_LT(slept, 60000u);
  std::uint32_t last = platform::tick_ms();
  for (int i = 0; i < 1000; ++i) {
    const std::uint32_t now = platform::tick_ms();
    EXPECT_GE(static_cast<std::int32_t>(now - last), 0) << "the count went back";
    last = now;
  }
}

}  // namespace
