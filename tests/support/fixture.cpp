#include "tests/support/fixture.h"

#include <cstring>

#include "demo/sines.h"
#include "harness/show.h"
#include "textlib/textlib.h"

namespace support {
namespace {
platform::CharInfo test_cells[platform::SCREEN_CELLS];
}

// The program's reset, with a cell array to present into before any
// INITSCREEN and the sine tables built, as most units need them.
void reset_program_state() {
  harness::reset_program();
  std::memset(test_cells, 0, sizeof test_cells);
  textlib::CI = test_cells;
  newdemo::INITSINES();
}

}  // namespace support
