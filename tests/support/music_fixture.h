// The fixture of tests that run the music module over the scripted sound
// library: the program's state at start, the library bound as at program
// start, and released at the end. Only for binaries that link musalib.
#pragma once

#include "musalib/musalib.h"
#include "tests/support/fixture.h"

namespace support {

class MusicFixture : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    bind_music();
  }
  void TearDown() override { musalib::release_sound_library(); }

  // The library bound as at program start (the module's state is reset
  // with the rest of the program).
  static void bind_music() { musalib::bind_sound_library(); }
};

}  // namespace support
