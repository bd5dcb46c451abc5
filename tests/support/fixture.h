// The shared test fixture: every test starts from the state of a fresh
// program (zero buffer and clock, the sine tables built, the fake platform
// reset, a cell array to present into).
#pragma once

#include <gtest/gtest.h>

namespace support {

// Puts textlib's buffer, cells and clock, lib3d's arrays and the fake
// platform back to program start, and builds the sine tables.
void reset_program_state();

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override { reset_program_state(); }
};

}  // namespace support
