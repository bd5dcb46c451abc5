#include "tests/support/fixture.h"

#include <cstring>

#include "demo/sines.h"
#include "lib3d/lib3d.h"
#include "platform/fake/fake.h"
#include "textlib/textlib.h"

namespace support {
namespace {
platform::CharInfo test_cells[platform::SCREEN_CELLS];
}

void reset_program_state() {
  fake::reset();
  std::memset(textlib::SCRBUFF, 0, sizeof textlib::SCRBUFF);
  std::memset(test_cells, 0, sizeof test_cells);
  std::memset(textlib::ANSIPICS, 0, sizeof textlib::ANSIPICS);
  textlib::CI = test_cells;
  textlib::GSCREENBUFFER = platform::INVALID_SCREEN;
  textlib::OLDTICKS = textlib::STARTTICKS = textlib::SYNCTICKS = 0;
  textlib::COUNTER = textlib::COUNTER2 = textlib::COUNTER3 = textlib::COUNTER4 = 0;
  textlib::SYNCCOUNTER = 0;
  std::memset(lib3d::MX, 0, sizeof lib3d::MX);
  std::memset(lib3d::MY, 0, sizeof lib3d::MY);
  std::memset(lib3d::MZ, 0, sizeof lib3d::MZ);
  std::memset(lib3d::PX, 0, sizeof lib3d::PX);
  std::memset(lib3d::PY, 0, sizeof lib3d::PY);
  std::memset(lib3d::PZ, 0, sizeof lib3d::PZ);
  std::memset(lib3d::FACES, 0, sizeof lib3d::FACES);
  std::memset(lib3d::SFACES, 0, sizeof lib3d::SFACES);
  std::memset(lib3d::FACEZ, 0, sizeof lib3d::FACEZ);
  newdemo::INITSINES();
}

}  // namespace support
