// musalib's binding of the sound library: the entry-point table, filled at
// program start from "fmod.dll" (the built-in player in the real program, a
// scripted library in tests) and released at program end.
#include "musalib/musalib.h"

#include "platform/sound_exports.h"

namespace musalib {

platform::LibraryHandle FMODLIBRARY = nullptr;
bool FMODINITIALIZED = false;
platform::FSOUND_Init_fn FSOUND_Init = nullptr;
platform::FSOUND_Close_fn FSOUND_Close = nullptr;
platform::FSOUND_GetError_fn FSOUND_GetError = nullptr;
platform::FMUSIC_LoadSong_fn FMUSIC_LoadSong = nullptr;
platform::FMUSIC_PlaySong_fn FMUSIC_PlaySong = nullptr;
platform::FMUSIC_FreeSong_fn FMUSIC_FreeSong = nullptr;
platform::FMUSIC_GetOrder_fn FMUSIC_GetOrder = nullptr;
platform::FMUSIC_GetRow_fn FMUSIC_GetRow = nullptr;
platform::FSOUND_GetCurrentVU_fn FSOUND_GetCurrentVU = nullptr;

void bind_sound_library() {
  FMODLIBRARY = platform::library_load("fmod.dll");
  if (FMODLIBRARY == nullptr) return;
  // Each by its decorated name; empty where the library lacks it.
  const platform::SoundEntries found = platform::sound_entries(FMODLIBRARY);
  FSOUND_Init = found.init;
  FSOUND_Close = found.close;
  FSOUND_GetError = found.get_error;
  FMUSIC_LoadSong = found.load_song;
  FMUSIC_PlaySong = found.play_song;
  FMUSIC_FreeSong = found.free_song;
  FMUSIC_GetOrder = found.get_order;
  FMUSIC_GetRow = found.get_row;
  FSOUND_GetCurrentVU = found.get_vu;
  FMODINITIALIZED = true;
}

// The entry points are emptied with the library, so nothing calls into a
// released library.
void release_sound_library() {
  if (FMODLIBRARY != nullptr) platform::library_free(FMODLIBRARY);
  FMODLIBRARY = nullptr;
  FMODINITIALIZED = false;
  FSOUND_Init = nullptr;
  FSOUND_Close = nullptr;
  FSOUND_GetError = nullptr;
  FMUSIC_LoadSong = nullptr;
  FMUSIC_PlaySong = nullptr;
  FMUSIC_FreeSong = nullptr;
  FMUSIC_GetOrder = nullptr;
  FMUSIC_GetRow = nullptr;
  FSOUND_GetCurrentVU = nullptr;
}

namespace {

constexpr const char* ERRORTEXTS[19] = {
    "No errors",
    "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first",
    "This command failed because FSOUND_Init was not called",
    "Error initializing output device",
    "The output device is already in use and cannot be reused",
    "Playing the sound failed",
    "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
    "Error setting cooperative level for hardware",
    "Error creating hardware sound buffer",
    "File not found",
    "Unknown file format",
    "Error loading file",
    "Not enough memory or resources",
    "The version number of this file format is not supported",
    "An invalid parameter was passed to this function",
    "Tried to use an EAX command on a non EAX enabled channel or output",
    "Failed to allocate a new channel",
    "Recording is not supported on this machine",
    "Required Mediaplayer codec is not installed",
};

}  // namespace

const char* FMOD_ERRORSTRING(std::int32_t code) {
  if (code < 0 || code > 18) return "Unknown error";
  return ERRORTEXTS[code];
}

}  // namespace musalib
