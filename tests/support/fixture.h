// The shared test fixture: every test starts from the state of a fresh
// program (zero buffer and clock, the sine tables built, the fake platform
// reset, a cell array to present into).
#pragma once

#include <gtest/gtest.h>

namespace support {

// Puts every module's state and the fake platform back to program start
// (harness::reset_program), points textlib::CI at a zeroed cell array of the
// fixture's own, and builds the sine tables.
void reset_program_state();

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override { reset_program_state(); }
};

}  // namespace support
