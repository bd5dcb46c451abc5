// The tick count of the real platform: milliseconds from a clock that only
// rises, and a sleep that lasts at least what was asked.
#include "platform/ticks.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>

#include "platform/posix/stop_clock.h"
#include "platform/presentation.h"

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

TEST(Ticks, WaitReturnsInTheDeadlinesMillisecondNeverBefore) {
  for (int i = 0; i < 20; ++i) {
    const std::uint32_t deadline = platform::tick_ms() + 5;
    platform::wait_until_ms(deadline);
    const std::uint32_t now = platform::tick_ms();
    EXPECT_GE(static_cast<std::int32_t>(now - deadline), 0) << "returned before the deadline";
    EXPECT_LT(static_cast<std::int32_t>(now - deadline), 1000) << "slept far past it";
  }
  const std::uint32_t before = platform::tick_ms();
  platform::wait_until_ms(before - 1);  // already past: at once
  EXPECT_LT(platform::tick_ms() - before, 1000u);
}

// ---- the tick count across stops, in simulated time ------------------------

constexpr std::int64_t MS = 1'000'000;

TEST(StopClock, StoppedTimeDoesNotCount) {
  struct Step {
    const char* what;  // "read", "stop" (SIGTSTP), "cont" (continued)
    std::int64_t at_ms;
    std::uint32_t ticks;  // what a read gives
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"no stop", {{"read", 1000, 1000}, {"read", 1024, 1024}}},
      {"SIGTSTP for 2 s",
       {{"read", 1000, 1000}, {"stop", 1010, 0}, {"cont", 3010, 0}, {"read", 3010, 1010}, {"read", 3034, 1034}}},
      {"SIGSTOP for 2 s, counted from the last reading",
       {{"read", 1000, 1000}, {"cont", 3000, 0}, {"read", 3000, 1000}, {"read", 3024, 1024}}},
      {"SIGCONT to a process that was not stopped",
       {{"read", 1000, 1000}, {"cont", 1020, 0}, {"read", 1024, 1024}}},
      {"two stops add up",
       {{"read", 1000, 1000},
        {"stop", 1000, 0},
        {"cont", 1500, 0},
        {"read", 1600, 1100},
        {"cont", 2600, 0},
        {"read", 2610, 1110}}},
  };
  for (const Case& c : cases) {
    platform::posix::StopClock clock;
    for (const Step& s : c.steps) {
      const std::string what = s.what;
      if (what == "read") {
        EXPECT_EQ(platform::posix::stop_clock_ticks(clock, s.at_ms * MS), s.ticks) << c.name << " at " << s.at_ms;
      } else if (what == "stop") {
        platform::posix::stop_clock_stopping(clock, s.at_ms * MS);
      } else {
        platform::posix::stop_clock_continued(clock, s.at_ms * MS);
      }
    }
  }
}

TEST(StopClock, DeadlineMapsToTheStartOfItsMillisecond) {
  platform::posix::StopClock clock;
  platform::posix::stop_clock_stopping(clock, 500 * MS);
  platform::posix::stop_clock_continued(clock, 2500 * MS);  // 2 s stopped
  const std::int64_t now = 3000 * MS + 400'000;            // tick 1000, 0.4 ms in
  ASSERT_EQ(platform::posix::stop_clock_ticks(clock, now), 1000u);
  EXPECT_EQ(platform::posix::stop_clock_time_of(clock, 1024, now), 3024 * MS);
  EXPECT_EQ(platform::posix::stop_clock_time_of(clock, 1000, now), 3000 * MS);
  // A deadline past the 32-bit wrap of the tick count.
  platform::posix::StopClock late;
  const std::int64_t before_wrap = ((std::int64_t{1} << 32) - 10) * MS;
  ASSERT_EQ(platform::posix::stop_clock_ticks(late, before_wrap), 0xFFFFFFF6u);
  EXPECT_EQ(platform::posix::stop_clock_time_of(late, 14, before_wrap), before_wrap + 24 * MS);
}

// ---- how far ahead the position calls answer ---------------------------------

TEST(Presentation, CallsAfterFrameStepsAndPollsOfAWait) {
  using platform::PositionCall;
  struct Call {
    PositionCall call;
    double at_s;
    double ahead_s;
  };
  // The first sync wait polls a millisecond apart: a period ahead. Then the
  // scenes ask the order once a frame (two periods ahead) and the final
  // scene the row (a period ahead).
  const Call calls[] = {
      {PositionCall::order, 1.000, 0.048},  // the first call of all: taken as a frame step's
      {PositionCall::order, 1.001, 0.024}, {PositionCall::order, 1.002, 0.024}, {PositionCall::row, 1.003, 0.024},
      {PositionCall::row, 1.004, 0.024},   {PositionCall::order, 1.030, 0.048}, {PositionCall::order, 1.054, 0.048},
      {PositionCall::row, 5.000, 0.024},   {PositionCall::row, 5.024, 0.024},
  };
  platform::PositionCalls state;
  for (const Call& c : calls) {
    EXPECT_DOUBLE_EQ(platform::answer_ahead_s(state, c.call, c.at_s), c.ahead_s) << "call at " << c.at_s;
  }
  EXPECT_DOUBLE_EQ(platform::level_ahead_s(state, 5.025), 0.024);
  EXPECT_DOUBLE_EQ(platform::level_ahead_s(state, 5.100), 0.048);
}

}  // namespace
