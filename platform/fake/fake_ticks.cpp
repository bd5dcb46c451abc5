// The fake clock: time moves when a test moves it, a little on every
// reading, and to the deadline in a wait.
#include "platform/fake/fake.h"
#include "platform/ticks.h"

namespace fake {
namespace {
std::uint64_t now_us = 0;
std::uint32_t read_cost_us = 1;
std::uint64_t reads = 0;
std::uint64_t slept = 0;
std::uint64_t waits = 0;
}  // namespace

void reset_clock() {
  now_us = 0;
  read_cost_us = 1;
  reads = 0;
  slept = 0;
  waits = 0;
}

void set_time_us(std::uint64_t us) { now_us = us; }
std::uint64_t time_us() { return now_us; }
void advance_us(std::uint64_t us) { now_us += us; }
void set_read_cost_us(std::uint32_t us) { read_cost_us = us; }
std::uint64_t tick_reads() { return reads; }
std::uint64_t slept_ms() { return slept; }
std::uint64_t clock_waits() { return waits; }

}  // namespace fake

namespace platform {

std::uint32_t tick_ms() {
  const auto ms = static_cast<std::uint32_t>(fake::now_us / 1000);
  fake::now_us += fake::read_cost_us;
  ++fake::reads;
  return ms;
}

// The sleep ends exactly where the deadline's millisecond begins.
void wait_until_ms(std::uint32_t deadline) {
  const auto now_ms = static_cast<std::uint32_t>(fake::now_us / 1000);
  const auto ahead = static_cast<std::int32_t>(deadline - now_ms);
  if (ahead > 0) fake::now_us = (fake::now_us / 1000 + static_cast<std::uint64_t>(ahead)) * 1000;
  ++fake::waits;
}

void sleep_ms(std::uint32_t ms) {
  fake::now_us += static_cast<std::uint64_t>(ms) * 1000;
  fake::slept += ms;
}

}  // namespace platform
