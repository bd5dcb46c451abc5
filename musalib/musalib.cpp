// musalib: the music module's operations over the sound library's entry
// points. Only INITMUSIC tests results; everything else passes the library's
// answers on unchanged.
#include "musalib/musalib.h"

#include <cmath>

#include "platform/console.h"

namespace musalib {

platform::FMUSIC_MODULE* MDL = nullptr;
const char* ERRSTR = "";

void reset_module_state() {
  release_sound_library();
  MDL = nullptr;
  ERRSTR = "";
}

namespace {

// Writes the two failure lines (the message, then the library's error text),
// closes the sound system and waits for a key. MDL stays as it is (empty).
void report_failure(const char* message) {
  platform::console_write_line(message);
  const std::int32_t code = FSOUND_GetError != nullptr ? FSOUND_GetError() : platform::FMOD_ERR_INIT;
  ERRSTR = FMOD_ERRORSTRING(code);
  platform::console_write_line(ERRSTR);
  if (FSOUND_Close != nullptr) FSOUND_Close();
  platform::key_wait();
}

}  // namespace

// A library that did not load leaves FSOUND_Init empty; that is told to the
// user as a failed start instead of calling through an empty entry point.
void INITMUSIC(const char* name) {
  if (FSOUND_Init == nullptr || FSOUND_Init(platform::MIX_RATE, 32, 0) == 0) {
    report_failure("Error: Failed Initializing...");
    return;
  }
  MDL = FMUSIC_LoadSong != nullptr ? FMUSIC_LoadSong(name) : nullptr;
  if (MDL != nullptr) return;
  report_failure("Error: Failed Song Loading...");
}

void STARTMUSIC() {
  if (FMUSIC_PlaySong != nullptr) FMUSIC_PlaySong(MDL);
}

void ENDMUSIC() {
  if (FMUSIC_FreeSong != nullptr) FMUSIC_FreeSong(MDL);
  if (FSOUND_Close != nullptr) FSOUND_Close();
}

std::int32_t SYNCORDER() { return FMUSIC_GetOrder != nullptr ? FMUSIC_GetOrder(MDL) : 0; }

std::int32_t SYNCROW() { return FMUSIC_GetRow != nullptr ? FMUSIC_GetRow(MDL) : 0; }

// The product is exact (a power of two); nearbyint rounds it half to even in
// the default rounding mode.
std::int32_t BOPBAR(std::int32_t channel) {
  const double level = FSOUND_GetCurrentVU != nullptr ? FSOUND_GetCurrentVU(channel) : 0.0f;
  return static_cast<std::int32_t>(std::nearbyint(level * 16.0));
}

}  // namespace musalib
